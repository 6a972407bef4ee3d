#pragma once

// Deterministic test signals, generated at any sample rate: the same music in
// seconds whatever the rate, so renders at different rates can be compared.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalvane::test
{

template <typename Sample>
using Signal = std::vector<std::vector<Sample>>;

inline constexpr double twoPi = 6.283185307179586;

/** Number of whole samples in `seconds` at `sampleRate`. */
inline std::size_t samplesFor (double sampleRate, double seconds)
{
    return (std::size_t) std::llround (sampleRate * seconds);
}

/** A fixed-seed linear congruential generator, uniform in -1..1. */
struct Noise
{
    std::uint32_t state = 0x1234567u;

    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / 8388608.0 - 1.0;
    }
};

/** Stereo drum-and-bass program material at 112 bpm: kick, snare, hats and a
    saturated bass line, in a four-bar loop whose second half plays 12 dB
    louder (peaks near 0.7), so that a leveling amplifier always has work.

    With `numChannels` 4 the channels 3 and 4 carry a side-chain variant: the
    same music with its sides swapped, 4 dB quieter and shifted by an eighth
    note, so that a detector fed from it moves differently from the main input.
    Samples are rounded to single precision, so a double render of this signal
    sees exactly the values a single-precision render does. */
template <typename Sample>
Signal<Sample> programMaterial (double sampleRate, double seconds, int numChannels = 2)
{
    constexpr double tempoBpm = 112.0;
    constexpr int barsPerLoop = 4;
    constexpr double bassNotes[] = {55.0, 55.0, 65.41, 49.0};

    const auto beat = 60.0 / tempoBpm;
    const auto loopSeconds = barsPerLoop * 4 * beat;
    const auto length = samplesFor (sampleRate, seconds);

    Noise noise;

    auto frame = [&] (double time, double& left, double& right)
    {
        const auto t = std::fmod (time, loopSeconds);
        const auto beatIndex = (int) (t / beat);
        const auto inBeat = t - beatIndex * beat;
        const auto eighth = std::fmod (t, beat * 0.5);
        const auto bar = beatIndex / 4;

        left = right = 0.0;

        if (beatIndex % 2 == 0)
        {
            const auto phase = twoPi * (45.0 * inBeat + 110.0 / 30.0 * (1.0 - std::exp (-inBeat * 30.0)));
            const auto kick = 0.9 * std::sin (phase) * std::exp (-inBeat * 7.0);
            left += kick;
            right += kick;
        }
        else
        {
            const auto body = 0.4 * std::sin (twoPi * 190.0 * inBeat) * std::exp (-inBeat * 25.0);
            left += 0.5 * (0.6 * noise.next() * std::exp (-inBeat * 18.0) + body);
            right += 0.45 * (0.6 * noise.next() * std::exp (-inBeat * 18.0) + body);
        }

        const auto hat = 0.12 * noise.next() * std::exp (-eighth * 90.0);
        left += 0.7 * hat;
        right += hat;

        const auto bass = 0.3 * std::tanh (2.0 * std::sin (twoPi * bassNotes[bar % 4] * t)) * (0.6 + 0.4 * std::exp (-inBeat * 4.0));
        left += bass;
        right += bass;

        const auto level = bar < barsPerLoop / 2 ? 0.25 : 1.0;
        left *= 0.5 * level;
        right *= 0.5 * level;
    };

    Signal<Sample> signal ((std::size_t) numChannels, std::vector<Sample> (length));

    for (std::size_t i = 0; i < length; ++i)
    {
        double left, right;
        frame ((double) i / sampleRate, left, right);
        signal[0][i] = (Sample) (float) left;

        if (numChannels > 1)
            signal[1][i] = (Sample) (float) right;
    }

    if (numChannels >= 4)
    {
        const auto shift = beat * 0.5;

        for (std::size_t i = 0; i < length; ++i)
        {
            double left, right;
            frame ((double) i / sampleRate + shift, left, right);
            signal[2][i] = (Sample) (float) (0.63 * right);
            signal[3][i] = (Sample) (float) (0.63 * left);
        }
    }

    return signal;
}

/** A sine of `frequencyHz` and `amplitude` on every channel, rounded to single precision. */
template <typename Sample>
Signal<Sample> sine (double sampleRate, double seconds, double frequencyHz, double amplitude, int numChannels = 2)
{
    const auto length = samplesFor (sampleRate, seconds);
    Signal<Sample> signal ((std::size_t) numChannels, std::vector<Sample> (length));

    for (std::size_t i = 0; i < length; ++i)
    {
        const auto x = (Sample) (float) (amplitude * std::sin (twoPi * frequencyHz * (double) i / sampleRate));

        for (auto& channel : signal)
            channel[i] = x;
    }

    return signal;
}

} // namespace kalvane::test
