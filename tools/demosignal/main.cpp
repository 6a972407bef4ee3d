// Writes the demo signal: a stereo drum-and-bass loop with a quiet and a loud
// half, so that a leveling amplifier has something audible to do. Fully
// deterministic (a fixed-seed noise generator), 48 kHz, 32-bit float WAV.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
// Each output frame is computed from its time alone, apart from the noise generator, whose state
// carries over from sample to sample. The main loop turns the time into a beat, a bar and an
// offset within the beat, and mixes kick or snare, hat and bass from them. The whole loop is held
// in memory before libsndfile writes it, so the output depends on the order of the noise draws.
constexpr double sampleRate = 48000.0;
constexpr double twoPi = 6.283185307179586;
constexpr double tempoBpm = 112.0;
constexpr int numBars = 4;

struct Noise
{
    std::uint32_t state = 0x1234567u;

    // Unsigned overflow wraps by definition; the top 24 bits map to [-1, 1).
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (double) (state >> 8) / 8388608.0 - 1.0;
    }
};

double kick (double t)
{
    // Integral of a frequency falling from 155 Hz (45 + 110) towards 45 Hz, so the sweep has no
    // phase jumps.
    const auto phase = twoPi * (45.0 * t + 110.0 / 30.0 * (1.0 - std::exp (-t * 30.0)));
    return std::sin (phase) * std::exp (-t * 7.0);
}

double snare (double t, Noise& noise)
{
    return (0.6 * noise.next() * std::exp (-t * 18.0) + 0.4 * std::sin (twoPi * 190.0 * t) * std::exp (-t * 25.0));
}

double hat (double t, Noise& noise)
{
    return noise.next() * std::exp (-t * 90.0);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUT.wav\n", argv[0]);
        return 2;
    }

    const auto beat = 60.0 / tempoBpm;
    // Counts frames: 16 beats of 0.5357 s give 411428, rounded down, so bar stays within 0 to 3.
    const auto numSamples = (int) (numBars * 4 * beat * sampleRate);
    std::vector<float> interleaved ((size_t) numSamples * 2);
    Noise noise;

    const double bassNotes[] = {55.0, 55.0, 65.41, 49.0};

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        const auto beatIndex = (int) (t / beat);
        const auto inBeat = t - beatIndex * beat;
        const auto eighth = std::fmod (t, beat * 0.5);
        const auto bar = beatIndex / 4;

        auto left = 0.0, right = 0.0;

        // Each channel draws its own snare noise, whereas the hat below shares one draw.
        if (beatIndex % 2 == 0)
            left += 0.9 * kick (inBeat), right += 0.9 * kick (inBeat);
        else
            left += 0.5 * snare (inBeat, noise), right += 0.45 * snare (inBeat, noise);

        const auto h = 0.12 * hat (eighth, noise);
        left += 0.7 * h;
        right += h;

        const auto bassFrequency = bassNotes[bar % 4];
        const auto bass = 0.3 * std::tanh (2.0 * std::sin (twoPi * bassFrequency * t)) * (0.6 + 0.4 * std::exp (-inBeat * 4.0));
        left += bass;
        right += bass;

        // The second half plays 12 dB louder.
        const auto level = bar < numBars / 2 ? 0.25 : 1.0;
        // Even if all peaks coincide, the sum stays below about 0.66.
        interleaved[(size_t) i * 2] = (float) (0.5 * level * left);
        interleaved[(size_t) i * 2 + 1] = (float) (0.5 * level * right);
    }

    SF_INFO info{};
    info.samplerate = (int) sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

    auto* file = sf_open (argv[1], SFM_WRITE, &info);

    if (file == nullptr)
    {
        std::fprintf (stderr, "cannot write %s: %s\n", argv[1], sf_strerror (nullptr));
        return 1;
    }

    // The count is in frames, two floats each.
    sf_writef_float (file, interleaved.data(), numSamples);
    sf_close (file);
    return 0;
}
