/*
 * Checks the DSP model by stepping a plainly written reference beside it and by testing properties
 * of its output, such as latency, independence of block size, silence, finite results and freedom
 * from subnormals. The reference works on a copy of the model's state: the copy is taken, advanced
 * by one sample in ordinary arithmetic and compared with the state the model reaches for that
 * sample. Other helpers render a repeatable program, walk the signal states or fill the rings.
 * Tests build their own models, prepare them and then set parameters. What they share is the flag
 * render::allowAvx2, which has to be set before a run and put back to true after it.
 */
#include "CurveLookup.h"
#include "KalvaneDsp.h"
#include "ModelLayout.h"
#include "render/Render.h"
#include "ModelTables.h"
#include "RingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ORV
{
namespace
{
using T = KalvaneDsp::TargetIndex;

constexpr double pi = 3.141592653589793;

//==============================================================================
/** Channel buffers for an in-place call, max (inputs, outputs) channels. */
template <typename Sample>
struct Buffers
{
    // Value-initialised, so a new buffer holds silence; several tests process it without filling
    // it first.
    std::vector<std::vector<Sample>> channels;
    // These point into the channel vectors of the same object. Resizing a channel would leave them
    // dangling, and a copied Buffers would still point at the samples of its source.
    std::vector<Sample*> pointers;

    Buffers (int numChannels, int numSamples)
        : channels ((size_t) numChannels, std::vector<Sample> ((size_t) numSamples)), pointers ((size_t) numChannels)
    {
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data();
    }

    // Passed as both the input and the output argument of process(), so the result overwrites the
    // input. Whoever needs the input afterwards has to copy channels first.
    Sample** data() { return pointers.data(); }
};

using test::applySettings;
using test::Layout;
using test::prepareModel;
using test::Settings;

/** A test program: a tone with a noise burst and a level step, per channel
    slightly different, at about -10 dBFS with peaks near 0 dBFS. */
double programSample (int channel, int i, double sampleRate)
{
    const double t = i / sampleRate;
    // Channel 0 plays 220 Hz, channel 1 250 Hz, with a start phase of one radian more per channel,
    // so swapped or mixed-up channels give different values.
    const double tone = std::sin (2.0 * pi * (220.0 + 30.0 * channel) * t + channel);
    // The burst fills the middle one of three stretches of 4096 samples: samples 4096 to 8191,
    // then 16384 to 20479. The 7 Hz factor shapes its envelope.
    const double burst = (i / 4096) % 3 == 1 ? 0.8 * std::sin (2.0 * pi * 3100.0 * t) * std::sin (2.0 * pi * 7.0 * t) : 0.0;
    // Level steps at multiples of 8192: samples 0 to 8191 are quiet, 8192 to 16383 loud. This
    // makes the gain control both attack and release.
    const double level = (i / 8192) % 2 == 0 ? 0.25 : 0.9;
    // Bounded by 0.9 * (0.6 + 0.4 * 0.8) = 0.828, so the program itself stays below full scale.
    return level * (0.6 * tone + 0.4 * burst);
}

template <typename Sample>
void fillProgram (Buffers<Sample>& buffers, int numInputs, int start, double sampleRate)
{
    // Channels from numInputs on are left as they were. Values are rounded to float before the
    // cast to Sample, so a float and a double buffer hold exactly equal numbers; the comparison of
    // the two precisions rests on that.
    for (int c = 0; c < numInputs; ++c)
        for (size_t i = 0; i < buffers.channels[(size_t) c].size(); ++i)
            buffers.channels[(size_t) c][i] = (Sample) (float) programSample (c, start + (int) i, sampleRate);
}

struct Change
{
    // Counted from the start of the whole run, not of a block. The value takes effect before this
    // sample is processed.
    int sample, index;
    float value;
};

/** Runs numSamples of the program through the model in blocks of blockSize
    (split where a parameter changes) and returns every output channel. */
std::vector<std::vector<float>> render (KalvaneDsp& dsp, int numChannels, int numInputs, int numSamples, int blockSize,
                                        const std::vector<Change>& changes = {})
{
    // Grows block by block, so the lengths of the blocks leave no trace in the result.
    std::vector<std::vector<float>> result ((size_t) numChannels);

    // No increment here: start advances by the length really processed, which may be less than
    // blockSize.
    for (int start = 0; start < numSamples;)
    {
        int length = std::min (blockSize, numSamples - start);

        // Applies the changes due at start and cuts the block at the nearest later one, whatever
        // the order of the list, since each cut narrows the range for the next test. With blocks
        // of 512 and a change at 9001, the block from 8704 shrinks to 297 samples and the next one
        // starts at 9001 with the new value. The cut length is at least 1, so the loop moves on.
        for (const auto& change : changes)
        {
            if (change.sample == start)
                dsp.setParameter (change.index, change.value);
            else if (change.sample > start && change.sample < start + length)
                length = change.sample - start;
        }

        // A fresh buffer per block, because the previous one now holds output. Channels without an
        // input start at zero.
        Buffers<float> buffers (numChannels, length);
        fillProgram (buffers, numInputs, start, dsp.sampleRate);
        dsp.process (length, buffers.data(), buffers.data());
        start += length;

        for (int c = 0; c < numChannels; ++c)
            result[(size_t) c].insert (result[(size_t) c].end(), buffers.channels[(size_t) c].begin(), buffers.channels[(size_t) c].end());
    }

    return result;
}

//==============================================================================
/*  The per-sample path in its plain form: each step written as the maths
    reads, in the circuit's order, with the divider solved resistor by
    resistor and every curve read through lookupCurve(). It runs one input
    sample from a copy of the model's state, so that the model's result for
    the same sample can be compared with it.

    A comparison over a whole run would not be fair to either: the emphasis
    filter's first section has poles within 1e-3 of z = 1 and the cell
    filter one within 2e-4, and in the side chain's feedback loop they
    amplify rounding differences of 1e-16 to 1e-10 within seconds.
*/
struct State
{
    // Held by value, so the plain form can advance it without touching the model. Coefficients,
    // filter taps, targets and the pending emphasis set are not copied but read from the model
    // while the plain step runs.
    double smoothed[T::count];
    double cellGain, sidechainFeedback, cellConductance, peakReductionState;
    double bias1, bias2, cellFilter[2];
    double emphasisPrevious[4], emphasisCurrent[4];
    // The two ends of the emphasis crossfade; ramp weighs them, 0 giving previousSet and 1
    // currentSet. Both run with their own filter state.
    EmphasisSections previousSet, currentSet;
    double ramp;
    bool swapPending;
    double inputFlux[8], inputHighPass[8], outputFlux[8], outputHighPass[8];
    double amplifier[8], stage1[8], stage2[8], outputStage[8], outputValue[8];
    // vuY1 and vuY2 are the fed-back values, clamped to 0..1, while vuOutput keeps the unclamped
    // result.
    double vuX1, vuX2, vuY1, vuY2, vuOutput;
    // Per channel the doubled storage of a ring, twice its length, laid out as ringData() and
    // push() agree on.
    std::vector<std::vector<double>> up, down, dry;
    std::vector<int> upWrite, downWrite, dryWrite;
};

/** A ring's doubled storage, rebuilt from its window: elements (w + j) mod L
    and (w + j) mod L + L hold window element j. */
std::vector<std::vector<double>> ringData (const RingBuffer& ring)
{
    const auto L = (size_t) ring.getLength();
    std::vector<std::vector<double>> data ((size_t) ring.getNumChannels(), std::vector<double> (2 * L));

    for (int c = 0; c < ring.getNumChannels(); ++c)
    {
        const auto w = (size_t) ring.getWritePosition (c);

        // With L = 33 and w = 5, window element 0 lands at 5 and 38, and element 28 wraps to 0 and
        // 33. Reading from w onwards then gives the window back without a wrap, oldest sample
        // first.
        for (size_t j = 0; j < L; ++j)
            data[(size_t) c][(w + j) % L] = data[(size_t) c][(w + j) % L + L] = ring.window (c)[j];
    }

    return data;
}

// Positions are kept per channel, because the channels are pushed one after the other.
std::vector<int> ringWrite (const RingBuffer& ring)
{
    std::vector<int> positions;

    for (int c = 0; c < ring.getNumChannels(); ++c)
        positions.push_back (ring.getWritePosition (c));

    return positions;
}

State captureState (const KalvaneDsp& dsp)
{
    // Value-initialised, so no member is left indeterminate before the copies below.
    State s{};
    std::copy (dsp.smoothedValues, dsp.smoothedValues + T::count, s.smoothed);
    s.cellGain = dsp.cellGain;
    s.sidechainFeedback = dsp.sidechainFeedback;
    s.cellConductance = dsp.cellConductance;
    s.peakReductionState = dsp.peakReductionState;
    s.bias1 = dsp.sidechainStage1Bias;
    s.bias2 = dsp.sidechainStage2Bias;
    s.cellFilter[0] = dsp.cellFilterState[0];
    s.cellFilter[1] = dsp.cellFilterState[1];

    const auto& e = dsp.emphasisFilter;

    for (size_t k = 0; k < 4; ++k)
    {
        s.emphasisPrevious[k] = e.previousState[k];
        s.emphasisCurrent[k] = e.currentState[k];
    }

    s.previousSet = e.previous;
    s.currentSet = e.current;
    s.ramp = e.ramp;
    // The pending set itself stays in the model; the plain step fetches it there if the swap falls
    // due in that sample.
    s.swapPending = e.swapPending;

    for (int c = 0; c < 8; ++c)
    {
        s.inputFlux[c] = dsp.inputFlux[c];
        s.inputHighPass[c] = dsp.inputHighPassState[c];
        s.outputFlux[c] = dsp.outputFlux[c];
        s.outputHighPass[c] = dsp.outputHighPassState[c];
        s.amplifier[c] = dsp.gainAmplifierState[c];
        s.stage1[c] = dsp.gainStage1HighPassState[c];
        s.stage2[c] = dsp.gainStage2HighPassState[c];
        s.outputStage[c] = dsp.outputStageHighPassState[c];
        s.outputValue[c] = dsp.outputStageValue[c];
    }

    s.vuX1 = dsp.vuMeter.x1;
    s.vuX2 = dsp.vuMeter.x2;
    s.vuY1 = dsp.vuMeter.y1;
    s.vuY2 = dsp.vuMeter.y2;
    s.vuOutput = dsp.vuMeter.output.load();
    s.up = ringData (*dsp.upsamplerRing);
    s.down = ringData (*dsp.downsamplerRing);
    s.dry = ringData (*dsp.dryDelayRing);
    s.upWrite = ringWrite (*dsp.upsamplerRing);
    s.downWrite = ringWrite (*dsp.downsamplerRing);
    s.dryWrite = ringWrite (*dsp.dryDelayRing);
    return s;
}

// First-order section with one state in transposed form, for the denominator 1 + a1 / z. An
// impulse returns b0 and then b1 - a1 * b0. The output has to be formed from the old state before
// the state is replaced.
double plainFirstOrder (const BiquadCoefficients& c, double x, double& s)
{
    const double y = c.b0 * x + s;
    s = c.b1 * x - c.a1 * y;
    return y;
}

double plainSecondOrder (const BiquadCoefficients& c, double x, double& s1, double& s2)
{
    const double y = c.b0 * x + s1;
    // Uses the old s2, so it has to come before the line that overwrites s2.
    s1 = c.b1 * x - c.a1 * y + s2;
    s2 = c.b2 * x - c.a2 * y;
    return y;
}

// A high-pass whose input shrinks as the flux approaches its limit, followed by the flux update
// that the next sample will see.
double plainTransformer (const KalvaneDsp& dsp, double x, double& state, double& flux, double fluxGain)
{
    const double phi = flux;
    // The eighth power keeps the loss small until the flux is large: at 0.5 it is 0.0039, so 99.6
    // % of the input passes, and at 1 nothing does.
    const double phi8 = ((phi * phi) * (phi * phi)) * ((phi * phi) * (phi * phi));
    const double y = plainFirstOrder (dsp.transformerHighPass, (1.0 - phi8) * x, state);
    // The flux integrates the filtered output and leaks back toward 0. It takes y and the old
    // flux, so it acts on the input one sample later.
    const double next = dsp.inverseSampleRate * y * fluxGain - dsp.fluxLeak * phi + phi;
    // Keeps the flux within -1..1, which keeps 1 - phi8 from going negative. The order of the
    // arguments of std::max matters for NaN: both comparisons fail and the result is -1.
    flux = next > 1.0 ? 1.0 : std::max (-1.0, next);
    return y;
}

// Writes both copies of an element, so that a full window starting at the write position is
// contiguous. With a length of 33 and w = 32 it fills 32 and 65, then w returns to 0.
void push (std::vector<double>& data, int& w, double x)
{
    const int length = (int) data.size() / 2;
    data[(size_t) w] = x;
    data[(size_t) (w + length)] = x;
    w = w + 1 == length ? 0 : w + 1;
}

/** The cell step in its plain form. */
double plainCellGain (const KalvaneDsp& dsp, State& s, double detector)
{
    // Smoothed values are used where a parameter glides; the cell's maximum conductance and
    // sensitivity are read from the targets and so change at once.
    const double* sv = s.smoothed;
    const double* tv = dsp.targetValues;

    const double b0 = s.peakReductionState;
    // The detector is scaled by the feedback ratio left by the previous oversampled step. That
    // one-step delay closes the loop without solving an equation. The one-pole low-pass then moves
    // from b0 toward the product.
    const double b = (detector * sv[T::peakReductionLevel] * s.sidechainFeedback - b0) * sv[T::peakReductionBandwidth] + b0;
    s.peakReductionState = b;

    const double a = s.bias1;
    // The 0.5 puts a zero difference between signal and bias at the middle of the curve's input
    // range. The lookup uses the bias from before this step.
    const double c = lookupCurve (sidechainStage1Curve.values, (b - a) * sidechainStage1Curve.inputScale + 0.5);
    // The bias follows the stage's output as another one-pole: it moves toward (275 - c) times the
    // scale, by the fraction given in the coefficient.
    s.bias1 = ((275.0 - c) * dsp.sidechainStage1BiasScale - a) * dsp.sidechainStage1BiasCoefficient + a;

    const auto& p = s.previousSet;
    const auto& q = s.currentSet;
    double* ep = s.emphasisPrevious;
    double* ec = s.emphasisCurrent;
    // Both emphasis sets filter the same signal, the inner call being section 0 and the outer one
    // section 1. They run even at the ends of the ramp, so their states stay current.
    const double yp = plainSecondOrder (p[1], plainSecondOrder (p[0], c, ep[0], ep[1]), ep[2], ep[3]);
    const double yc = plainSecondOrder (q[1], plainSecondOrder (q[0], c, ec[0], ec[1]), ec[2], ec[3]);
    // At ramp 0.25 this is three quarters of the previous set's output and one quarter of the
    // current set's.
    const double y = (yp + (yc - yp) * s.ramp) * dsp.emphasisFilter.gain;

    const double H = s.bias2;
    // The second stage repeats the scheme of the first with its own curve and bias, again reading
    // before updating.
    const double L = lookupCurve (sidechainStage2Curve.values, (y - H) * sidechainStage2Curve.inputScale + 0.5);
    s.bias2 = ((275.0 - L) * dsp.sidechainStage2BiasScale - H) * dsp.sidechainStage2BiasCoefficient + H;

    // The initialiser is positional, and a1 stands ahead of b2 in it. The coefficients come from
    // the smoothed values, so the filter glides between settings.
    const BiquadCoefficients cellFilter{sv[T::cellFilterB0], sv[T::cellFilterB1], sv[T::cellFilterA1], sv[T::cellFilterB2], sv[T::cellFilterA2]};
    const double M = plainSecondOrder (cellFilter, L, s.cellFilter[0], s.cellFilter[1]);

    // The share of the maximum conductance is exp(-sensitivity / |M|): where |M| equals the
    // sensitivity it is 1/e, about 0.37, and it nears 1 for a large signal. The tiny addend keeps
    // the division finite at M = 0.
    const double target = tv[T::cellMaxConductance] * std::exp (-tv[T::cellSensitivity] / (std::abs (M) + 2.220446049250313e-16));
    const double P = s.cellConductance;
    const double d = target - P;
    // Squaring d below drops its sign, so the direction of travel comes from the rate: for the
    // conductance to fall, the release rate has to be negative. At d = 0 the choice is irrelevant,
    // since the step is 0.
    const double rate = d > 0.0 ? sv[T::cellAttackRate] : sv[T::cellReleaseRate];
    const double next = P + d * d * rate;
    // Conductance cannot be negative, and a NaN is turned into 0 here so that it does not
    // circulate in the feedback loop.
    s.cellConductance = std::isnan (next) ? 0.0 : std::max (0.0, next);

    // Solves the divider from the cell outward. For a cell of 100000 and a limitResistance of 0,
    // leg and branch are 50000, node is 33333 and ratio is 33333 / 101333 = 0.329.
    const double cell = 1.0 / (s.cellConductance + sv[T::cellDarkConductance]);
    const double leg = cell * 100000.0 / (cell + 100000.0);
    const double branch = sv[T::limitResistance] + leg;
    const double node = branch * 100000.0 / (100000.0 + branch);
    const double ratio = node / (node + 68000.0);
    // Stored for the next step's detector, which takes the signal at the node. The audio gain
    // returned below is tapped further on, across the leg, so it is smaller by leg / branch when
    // limitResistance is above 0.
    s.sidechainFeedback = ratio;
    return ratio * (leg / branch);
}

/** One input sample of the whole path; the inputs are finite. Returns the
    outputs before their rounding to single precision. */
std::vector<double> plainSample (const KalvaneDsp& dsp, State& s, const std::vector<double>& input)
{
    const int M = dsp.numMainOutputs;
    const int f = dsp.oversamplingFactor;
    // Number of decimator taps. With a latency of 32, the figure the latency test expects, a
    // factor of 4 gives 129.
    const int L = KalvaneDsp::latency * f + 1;

    // Smoothing, with the model's snap to the target in the last ulps.
    const double snap = 2.0 * 2.220446049250313e-16 / dsp.smoothingCoefficient;

    // Runs before the rest, because the steps below read this sample's smoothed values. Indices
    // from numSmoothedValues up, if there are some, keep their captured value.
    for (size_t k = 0; k < dsp.numSmoothedValues; ++k)
    {
        const double t = dsp.targetValues[k];
        const double difference = t - s.smoothed[k];
        // Without the snap a glide would stall a few rounding steps short of its target, where the
        // increment no longer changes the sum. The term 1e-30 does the same for a target of 0,
        // whose relative threshold is 0.
        s.smoothed[k] = std::abs (difference) <= snap * std::abs (t) + 1e-30 ? t : difference * dsp.smoothingCoefficient + s.smoothed[k];
    }

    const double* sv = s.smoothed;
    // The index is the model's vuMeterSource: 0 is the input peak, 1 the smallest gain and 2 the
    // output peak.
    double meterSources[3] = {0.0, 1.0, 0.0};

    std::vector<double> dry ((size_t) M);
    double peak = 0.0;

    for (int c = 0; c < M; ++c)
    {
        const double x = input[(size_t) dsp.mainInputChannel[c]];
        auto& ring = s.dry[(size_t) c];
        // Read before the push below, which overwrites the oldest element and moves the write
        // position.
        dry[(size_t) c] = ring[(size_t) (s.dryWrite[(size_t) c] + KalvaneDsp::latency)];
        push (ring, s.dryWrite[(size_t) c], x);
        const double candidate = x * 5.623320761297995;
        // Keeps the sign of the value with the largest magnitude; the absolute value is taken
        // where the meter filter reads it.
        peak = std::abs (peak) < std::abs (candidate) ? candidate : peak;
    }

    meterSources[0] = peak;

    // With the external side chain off its inputs are left out, so their flux, filter and ring
    // stand still. For two main and two side-chain inputs that is 2 channels instead of 4.
    const int K = dsp.externalSidechain ? dsp.numMainInputs + dsp.numSidechainInputs : dsp.numMainInputs;
    std::vector<std::vector<double>> up ((size_t) K, std::vector<double> ((size_t) f));

    for (int ch = 0; ch < K; ++ch)
    {
        const double y = plainTransformer (dsp, input[(size_t) ch], s.inputHighPass[ch], s.inputFlux[ch], dsp.inputFluxGain);
        const double v = y * dsp.inputTrim * 8.70142984443495;
        auto& data = s.up[(size_t) ch];
        const int w = s.upWrite[(size_t) ch];
        // Written here instead of through push(), because the write position must stay put until
        // the phases below have read the window.
        data[(size_t) w] = v;
        data[(size_t) (w + 33)] = v;

        // One tap row per phase makes f samples out of the one input sample. Tap 0 meets the
        // newest value at w + 33, tap 32 the oldest at w + 1.
        for (int p = 0; p < f; ++p)
        {
            double sum = 0.0;

            for (int k = 0; k <= 32; ++k)
                sum += dsp.upsamplerTaps[p][k] * data[(size_t) (w + 33 - k)];

            up[(size_t) ch][(size_t) p] = sum;
        }

        s.upWrite[(size_t) ch] = w + 1 == 33 ? 0 : w + 1;
    }

    std::vector<double> detector ((size_t) f, 0.0);

    // One detector signal serves all outputs: the mean over the main outputs of the inputs that
    // feed them. Without a main output the inner loop does not run, so the division by M is not
    // reached.
    for (int j = 0; j < f; ++j)
    {
        for (int c = 0; c < M; ++c)
        {
            const double main = up[(size_t) dsp.mainInputChannel[c]][(size_t) j];
            // If the external side chain is on but the layout has no side-chain inputs, detection
            // stays with the main inputs.
            const bool external = dsp.externalSidechain && dsp.numSidechainInputs > 0;
            const double sc = external ? up[(size_t) dsp.sidechainInputChannel[c]][(size_t) j] : main;
            // The blend glides from the main signal at 0 to the side-chain signal at 1, so
            // switching does not jump.
            detector[(size_t) j] += (external ? main + (sc - main) * sv[T::sidechainBlend] : main) * (1.0 / M);
        }
    }

    std::vector<double> decimatedSum ((size_t) M);

    // Decimation comes before the oversampled loop, which pushes this sample's f results into the
    // same rings. Done afterwards it would read f positions later and change the latency.
    for (int c = 0; c < M; ++c)
    {
        const auto& data = s.down[(size_t) c];
        const int w = s.downWrite[(size_t) c];
        double sum = 0.0;

        for (int k = 0; k < L; ++k)
            sum += dsp.downsamplerTaps[k] * data[(size_t) (w + L - k)];

        decimatedSum[(size_t) c] = sum;
    }

    // Starting at 1 caps the gain reading: a gain of 0.6 scales to 1.02 and leaves 1, a gain of
    // 0.5 gives 0.853.
    double smallest = 1.0;

    for (int j = 0; j < f; ++j)
    {
        // Advances once per oversampled step and stops at 1, where the current set alone is heard.
        s.ramp = std::min (s.ramp + dsp.emphasisFilter.rampStep, 1.0);

        // A pending set waits until the running fade has ended. The old current set moves to the
        // previous side together with its state, so at ramp 0 the output carries on unbroken while
        // the new set starts from an empty state with no weight.
        if (s.ramp >= 1.0 && s.swapPending)
        {
            s.swapPending = false;
            s.ramp = 0.0;
            s.previousSet = s.currentSet;
            s.currentSet = dsp.emphasisFilter.pending;
            std::copy (s.emphasisCurrent, s.emphasisCurrent + 4, s.emphasisPrevious);
            std::fill (s.emphasisCurrent, s.emphasisCurrent + 4, 0.0);
        }

        // Computed once per oversampled step and applied to the channels below, which therefore
        // share one gain.
        const double g = plainCellGain (dsp, s, detector[(size_t) j]);
        s.cellGain = g;

        for (int c = 0; c < M; ++c)
        {
            double& a = s.amplifier[c];
            // The gain stage input is low-passed toward the scaled product by gainBandwidth; the
            // state is also what the first curve reads.
            a = (up[(size_t) dsp.mainInputChannel[c]][(size_t) j] * g * sv[T::gainLevel] - a) * sv[T::gainBandwidth] + a;

            // The factor is 1/18, so together with the 0.5 an input from -9 to 9 spans 0 to 1 on
            // the curve.
            const double y1 = lookupCurve (gainStage1Curve.values, a * 0.0555555556 + 0.5);
            const double z1 = plainFirstOrder (dsp.gainStage1HighPass, y1, s.stage1[c]);
            // The output stage's value from the previous step. It has to be read before it is
            // overwritten below, since both the second stage and the output stage use the old one.
            const double O = s.outputValue[c];
            const double y2 = lookupCurve (gainStage2Curve.values, z1 * 0.0555555556 + 0.5) - O;
            const double z2 = plainFirstOrder (dsp.gainStage2HighPass, y2, s.stage2[c]);
            // The factor is 1/275 and there is no offset here: a sum of 0 to 275 spans 0 to 1, and
            // 137.5 lands in the middle.
            s.outputValue[c] = lookupCurve (outputStageCurve.values, (z2 + O) * 0.0036363636);
            const double z3 = plainFirstOrder (dsp.outputStageHighPass, s.outputValue[c], s.outputStage[c]);
            push (s.down[(size_t) c], s.downWrite[(size_t) c], z3);
        }

        smallest = std::min (smallest, g * 1.70595);
    }

    meterSources[1] = smallest;

    std::vector<double> out ((size_t) M);
    // Reused for the output, so the input peak must have been stored before.
    peak = 0.0;

    for (int c = 0; c < M; ++c)
    {
        // Takes back the factor applied ahead of the upsampler, so the output transformer works at
        // the scale of the input.
        const double decimated = decimatedSum[(size_t) c] / 8.70142984443495;
        const double y = plainTransformer (dsp, decimated, s.outputHighPass[c], s.outputFlux[c], dsp.outputFluxGain);
        const double t = y * dsp.outputTrim * sv[T::makeupGain];
        const double mixed = (t - dry[(size_t) c]) * sv[T::mix] + dry[(size_t) c];
        // The meter reads the signal after the mix but before the power blend, so it does not fall
        // to the dry level when power goes to 0.
        const double candidate = mixed * 5.623320761297995;
        peak = std::abs (peak) < std::abs (candidate) ? candidate : peak;
        // At power 0 the product vanishes and the delayed input remains; at 1 the result is the
        // mixed signal.
        out[(size_t) c] = (mixed - dry[(size_t) c]) * sv[T::power] + dry[(size_t) c];
    }

    meterSources[2] = peak;

    const auto& v = dsp.vuMeter.coefficients;
    const double x = std::abs (meterSources[dsp.vuMeterSource]);
    // Direct form with the last two inputs and outputs. The shifts below go from older to newer,
    // as the reverse order would lose a value. Feeding back clamped outputs while keeping y
    // unclamped lets the reading pass 1 without winding up the filter.
    const double y = v.b0 * x + v.b1 * s.vuX1 + v.b2 * s.vuX2 - v.a1 * s.vuY1 - v.a2 * s.vuY2;
    s.vuY2 = s.vuY1;
    s.vuY1 = std::clamp (y, 0.0, 1.0);
    s.vuX2 = s.vuX1;
    s.vuX1 = x;
    s.vuOutput = y;
    return out;
}

/** Compares a model state with the plain form's, quantity by quantity:
    within 1e-12 relative, or 1e-12 of the quantity's scale near 0. */
void expectCloseStates (const State& model, const State& plain, int numMainOutputs, double& worst)
{
    // The allowed difference is 1e-12 times the larger of |b| and scale: with a scale of 1, a
    // value of 1e-6 may differ by 1e-12, and a value of 200 with a scale of 100 by 2e-10. A NaN
    // fails the check but leaves worst unchanged.
    const auto close = [&worst] (double a, double b, double scale, const char* name, int index)
    {
        const double deviation = std::abs (a - b) / std::max (std::abs (b), scale);
        worst = std::max (worst, deviation);
        EXPECT_LE (deviation, 1e-12) << name << "[" << index << "] " << a << " vs " << b;
    };

    for (int k = 0; k < T::count; ++k)
        close (model.smoothed[k], plain.smoothed[k], 1e-9, "smoothed", k);

    close (model.cellGain, plain.cellGain, 1.0, "cellGain", 0);
    close (model.sidechainFeedback, plain.sidechainFeedback, 1.0, "sidechainFeedback", 0);
    close (model.cellConductance, plain.cellConductance, 1e-3, "cellConductance", 0);
    close (model.peakReductionState, plain.peakReductionState, 1.0, "peakReductionState", 0);
    close (model.bias1, plain.bias1, 1.0, "bias1", 0);
    close (model.bias2, plain.bias2, 1.0, "bias2", 0);
    close (model.ramp, plain.ramp, 1.0, "ramp", 0);
    EXPECT_EQ (model.swapPending, plain.swapPending);

    for (int k = 0; k < 4; ++k)
    {
        close (model.emphasisPrevious[k], plain.emphasisPrevious[k], 100.0, "emphasisPrevious", k);
        close (model.emphasisCurrent[k], plain.emphasisCurrent[k], 100.0, "emphasisCurrent", k);
    }

    close (model.cellFilter[0], plain.cellFilter[0], 100.0, "cellFilter", 0);
    close (model.cellFilter[1], plain.cellFilter[1], 100.0, "cellFilter", 1);

    // Compares eight input channels even if the layout has fewer. Both sides come from one
    // capture, so a channel that should have stood still shows up if the model moved it.
    for (int c = 0; c < 8; ++c)
    {
        close (model.inputFlux[c], plain.inputFlux[c], 1.0, "inputFlux", c);
        close (model.inputHighPass[c], plain.inputHighPass[c], 1.0, "inputHighPass", c);
    }

    for (int c = 0; c < numMainOutputs; ++c)
    {
        close (model.outputFlux[c], plain.outputFlux[c], 1.0, "outputFlux", c);
        close (model.outputHighPass[c], plain.outputHighPass[c], 1.0, "outputHighPass", c);
        close (model.amplifier[c], plain.amplifier[c], 1.0, "amplifier", c);
        close (model.stage1[c], plain.stage1[c], 100.0, "stage1", c);
        close (model.stage2[c], plain.stage2[c], 100.0, "stage2", c);
        close (model.outputStage[c], plain.outputStage[c], 100.0, "outputStage", c);
        close (model.outputValue[c], plain.outputValue[c], 100.0, "outputValue", c);
    }

    close (model.vuX1, plain.vuX1, 1.0, "vuX1", 0);
    close (model.vuY1, plain.vuY1, 1.0, "vuY1", 0);
    close (model.vuOutput, plain.vuOutput, 1.0, "vuOutput", 0);

    const auto closeRing = [&] (const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b, double scale, const char* name)
    {
        // Leaves the lambda alone when the sizes differ, so the other rings are still compared and
        // no index runs past an end.
        ASSERT_EQ (a.size(), b.size());

        for (size_t c = 0; c < a.size(); ++c)
            for (size_t i = 0; i < a[c].size(); ++i)
                close (a[c][i], b[c][i], scale, name, (int) i);
    };

    closeRing (model.up, plain.up, 1.0, "upsamplerRing");
    closeRing (model.down, plain.down, 100.0, "downsamplerRing");
    closeRing (model.dry, plain.dry, 1.0, "dryDelayRing");
    EXPECT_EQ (model.upWrite, plain.upWrite);
    EXPECT_EQ (model.downWrite, plain.downWrite);
    EXPECT_EQ (model.dryWrite, plain.dryWrite);
}

// For one sample the order is: parameter moves, capture, plain step on the copy, model step,
// comparison. Starting from the model's state again for the next sample keeps rounding differences
// from adding up.
TEST (Process, EachSampleMatchesThePlainFormOfTheMaths)
{
    struct Case
    {
        const char* name;
        Layout layout;
        Settings settings; // before the run
        bool externalHalfway;
    };

    const Case cases[] = {
        {"44.1 kHz stereo, Peak Rec high", {44100.0, 2, 2}, {{1, 0.8f}, {2, 0.5f}}, false},
        {"96 kHz mono into stereo, Limit, Cell C", {96000.0, 1, 2, 1, 2}, {{1, 0.7f}, {3, 1.0f}, {7, 2.0f}, {8, 0.7f}, {9, 0.6f}}, false},
        {"192 kHz with the side chain, Cell B", {192000.0, 4, 2, 2, 2}, {{1, 0.9f}, {7, 1.0f}, {4, 2.0f}}, true},
    };

    constexpr int numSamples = 12000;

    // Both compilations of the block loop: the AVX2 one fuses multiply-adds.
    for (const bool wideVectors : {true, false})
        for (const auto& c : cases)
        {
            // The wide run needs a processor that has the instructions; elsewhere the baseline run
            // is left.
            if (wideVectors && !render::processorHasAvx2())
                continue;

            SCOPED_TRACE (c.name);
            SCOPED_TRACE (wideVectors ? "AVX2 with FMA" : "baseline instructions");
            render::allowAvx2 = wideVectors;
            KalvaneDsp dsp;
            prepareModel (dsp, c.layout);
            applySettings (dsp, c.settings);

            const int numChannels = std::max (c.layout.numInputs, c.layout.numOutputs);
            double worstState = 0.0;
            int neighbouringFloats = 0;

            // HasFailure() covers the whole test, so the first failing sample ends this run and
            // later cases process nothing, instead of reporting thousands of consequences.
            for (int i = 0; i < numSamples && !HasFailure(); ++i)
            {
                // Changes while running: a new emphasis (a crossfade), Power and Mix moves.
                if (i == 3000)
                    dsp.setParameter (6, 0.3f);
                if (i == 6000)
                    dsp.setParameter (9, 0.5f);
                if (i == 7000)
                    dsp.setParameter (0, 0.0f);
                if (i == 7500)
                    dsp.setParameter (0, 1.0f);
                // Falls on sample 6000, the same sample as the move of parameter 9 above, so both
                // reach the model together.
                if (c.externalHalfway && i == numSamples / 2)
                    dsp.setParameter (5, 1.0f);

                Buffers<float> buffers (numChannels, 1);
                std::vector<double> input ((size_t) c.layout.numInputs);

                for (int ch = 0; ch < c.layout.numInputs; ++ch)
                {
                    buffers.channels[(size_t) ch][0] = (float) programSample (ch, i, c.layout.sampleRate);
                    // Taken back from the float buffer, so the plain form starts from the rounded
                    // number the model receives.
                    input[(size_t) ch] = (double) buffers.channels[(size_t) ch][0];
                }

                // Captured after the parameter moves, so that what they changed is in the copy,
                // and before process(), which overwrites the state.
                State plain = captureState (dsp);
                const auto expected = plainSample (dsp, plain, input);
                dsp.process (1, buffers.data(), buffers.data());

                for (int ch = 0; ch < dsp.numMainOutputs; ++ch)
                {
                    // The output is rounded to single precision: within 1e-12 of
                    // a rounding boundary the two may fall on neighbouring floats.
                    const double e = expected[(size_t) ch];
                    const double got = buffers.channels[(size_t) ch][0];
                    neighbouringFloats += got != (double) (float) e ? 1 : 0;
                    // Half the distance to the next float is the rounding error allowed, and the
                    // second term covers the difference in the maths before it. Around 0.5 the
                    // first is about 3e-8.
                    EXPECT_LE (std::abs (got - e), 0.5 * std::abs (std::nextafter ((float) e, 1e30f) - (float) e) + 1e-12 * std::abs (e)) << "sample " << i;
                }

                // plain has been advanced in place by plainSample(), so both states now stand
                // after this sample.
                expectCloseStates (captureState (dsp), plain, dsp.numMainOutputs, worstState);
            }

            // The flag outlives the test and has to be restored for the others. This function uses
            // non-fatal checks, so a failure does not skip the line; an ASSERT placed above it
            // would.
            render::allowAvx2 = true;
            std::printf ("    %-42s %-8s largest state deviation %.2g, outputs on a neighbouring float: %d\n", c.name, wideVectors ? "AVX2" : "baseline", worstState, neighbouringFloats);
        }
}

//==============================================================================
TEST (Process, ResultsDoNotDependOnBlockSizeOrCodePath)
{
    const Layout layouts[] = {{44100.0, 2, 2}, {48000.0, 1, 2, 1, 2}, {88200.0, 4, 2, 2, 2}, {176400.0, 1, 1}};

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.sampleRate);
        const int numChannels = std::max (layout.numInputs, layout.numOutputs);
        // Filled by the first run, blocks of 512 with wide vectors allowed; the later runs are
        // measured against it.
        std::vector<std::vector<float>> reference;

        struct Run
        {
            int blockSize;
            bool wideVectors;
        };

        // Decides which comparison applies. On a processor with AVX2, block sizes 1, 37 and 4096
        // must match the reference bit for bit, and the run with the flag off takes the tolerant
        // branch.
        const bool processorHasWideVectors = render::processorHasAvx2();

        for (const Run run : {Run{512, true}, Run{1, true}, Run{37, true}, Run{4096, true}, Run{512, false}})
        {
            render::allowAvx2 = run.wideVectors;
            KalvaneDsp dsp;
            prepareModel (dsp, layout, run.blockSize);
            dsp.setParameter (1, 0.8f);
            // The three change positions are not multiples of 37, 512 or 4096, so they fall inside
            // blocks and render() has to split them.
            const auto out = render (dsp, numChannels, layout.numInputs, 20000, run.blockSize, {{9001, 5, 1.0f}, {12345, 6, 0.2f}, {15000, 3, 1.0f}});
            render::allowAvx2 = true;

            if (reference.empty())
            {
                reference = out;
            }
            else if (run.wideVectors == processorHasWideVectors)
            {
                // The same compilation: identical, whatever the block size.
                EXPECT_TRUE (out == reference) << "block size " << run.blockSize;
            }
            else
            {
                // The other compilation rounds its fused multiply-adds once:
                // the same float or a neighbouring one, or (for the residues
                // of silence, where a float step is far below rounding of
                // the model's own scale) within 1e-12 of full scale.
                int differing = 0;
                double largest = 0.0;

                for (size_t ch = 0; ch < out.size(); ++ch)
                {
                    for (size_t i = 0; i < out[ch].size(); ++i)
                    {
                        // Two floats count as neighbours if one step from a toward b arrives at b.
                        const float a = out[ch][i], b = reference[ch][i];
                        differing += a != b ? 1 : 0;
                        largest = std::max (largest, std::abs ((double) a - (double) b));
                        EXPECT_TRUE (a == b || std::nextafter (a, b) == b || std::abs ((double) a - (double) b) <= 1e-12)
                            << "channel " << ch << " sample " << i << ": " << a << " vs " << b;
                    }
                }

                std::printf ("    %.0f Hz: baseline outputs that differ: %d of %zu, by at most %.2g\n", layout.sampleRate, differing, out.size() * out.front().size(), largest);
            }
        }
    }

    std::printf ("    AVX2 compilation in use on this machine: %s\n", render::processorHasAvx2() ? "yes" : "no");
}

TEST (Process, BothPrecisionsGiveTheSameSingleValues)
{
    constexpr int numSamples = 8192;
    // Two models, because process() advances the state and the second pass has to start from the
    // same one.
    KalvaneDsp single, twin;
    prepareModel (single, {44100.0, 2, 2});
    prepareModel (twin, {44100.0, 2, 2});

    for (auto* dsp : {&single, &twin})
    {
        dsp->setParameter (1, 0.9f);
        dsp->setParameter (8, 1.0f); // +30 dB make-up: outputs far beyond full scale
    }

    Buffers<float> floats (2, numSamples);
    Buffers<double> doubles (2, numSamples);
    fillProgram (floats, 2, 0, 44100.0);
    fillProgram (doubles, 2, 0, 44100.0);

    single.process (numSamples, floats.data(), floats.data());
    twin.process (numSamples, doubles.data(), doubles.data());

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double d = doubles.channels[(size_t) c][(size_t) i];
            // First that the double output is already rounded to float, then that it is the same
            // float. Without the first check a more precise double would be reported as a plain
            // mismatch.
            ASSERT_EQ (d, (double) (float) d) << "not a single-precision value at " << i;
            ASSERT_EQ (d, (double) floats.channels[(size_t) c][(size_t) i]) << "sample " << i;
        }
    }
}

//==============================================================================
/** Output minus a silent run's output for a single impulse at index at. */
std::vector<double> impulseResponse (const Layout& layout, int at, int length)
{
    std::vector<double> response ((size_t) length);

    // Two fresh models run, one on silence and one with the impulse. Subtracting the silent run
    // removes what the stages put out while settling, which would otherwise bury a small impulse.
    for (const double amplitude : {0.0, 0.05})
    {
        KalvaneDsp dsp;
        prepareModel (dsp, layout);
        Buffers<float> buffers (2, length);
        buffers.channels[0][(size_t) at] = buffers.channels[1][(size_t) at] = (float) amplitude;
        dsp.process (length, buffers.data(), buffers.data());

        for (int i = 0; i < length; ++i)
            response[(size_t) i] += (amplitude == 0.0 ? -1.0 : 1.0) * buffers.channels[0][(size_t) i];
    }

    return response;
}

TEST (Process, LatencyIs32SamplesAtEveryFactor)
{
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        KalvaneDsp dsp;
        EXPECT_EQ (dsp.latencySamples, 32);

        // After the stages have settled from their rest values.
        constexpr int at = 30000;
        // The response reaches 200 samples past the impulse, well beyond the expected peak.
        const auto response = impulseResponse ({rate, 2, 2}, at, at + 200);
        // Compares magnitudes, because the largest value may be negative, and starts at the
        // impulse so that the distance below is the delay.
        const auto peak = std::max_element (response.begin() + at, response.end(), [] (double a, double b)
                                            { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - response.begin() - at, 32);
        // The impulse has a height of 0.05, so at least a fifth of it must arrive; a position
        // found in rounding noise would not pass.
        EXPECT_GT (std::abs (*peak), 0.01);
    }
}

TEST (Process, PowerOffAndMixZeroGiveTheDelayedInput)
{
    struct Case
    {
        const char* name;
        int parameter;
        float value;
        bool exact; // Power off: exactly the dry delay; Mix 0: up to rounding
    };

    for (const Case c : {Case{"Power off", 0, 0.0f, true}, Case{"Mix 0", 9, 0.0f, false}})
    {
        for (const double rate : {44100.0, 96000.0, 192000.0})
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate);
            KalvaneDsp dsp;
            prepareModel (dsp, {rate, 2, 2});
            dsp.setParameter (1, 1.0f);
            dsp.setParameter (c.parameter, c.value);
            dsp.prepare (rate, 512, 2, 2); // snaps the smoothed values

            constexpr int numSamples = 4096;
            Buffers<float> floats (2, numSamples);
            Buffers<double> doubles (2, numSamples);
            fillProgram (floats, 2, 0, rate);

            // Replaces the program in the double buffer. These values lose digits when rounded to
            // float, which shows that the double path rounds its dry signal as well.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < numSamples; ++i)
                    doubles.channels[(size_t) ch][(size_t) i] = 0.1 + 1e-9 * i; // not single-precision values

            // Copies, because the processing below overwrites the buffers.
            const auto input = floats.channels;
            const auto inputD = doubles.channels;
            dsp.process (numSamples, floats.data(), floats.data());
            // A second model for the double pass, since the first has filled its delay with the
            // float signal.
            KalvaneDsp twin;
            prepareModel (twin, {rate, 2, 2});
            twin.setParameter (c.parameter, c.value);
            twin.prepare (rate, 512, 2, 2);
            twin.process (numSamples, doubles.data(), doubles.data());

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    // A prepared model starts with an empty delay, so 32 zeros precede the input;
                    // output sample 32 is input sample 0.
                    const float expected = i < 32 ? 0.0f : input[(size_t) ch][(size_t) (i - 32)];
                    const double expectedD = i < 32 ? 0.0 : (double) (float) inputD[(size_t) ch][(size_t) (i - 32)];

                    if (c.exact)
                    {
                        ASSERT_EQ (floats.channels[(size_t) ch][(size_t) i], expected) << i;
                        ASSERT_EQ (doubles.channels[(size_t) ch][(size_t) i], expectedD) << i;
                    }
                    else
                    {
                        ASSERT_NEAR (floats.channels[(size_t) ch][(size_t) i], expected, 1e-7) << i;
                        ASSERT_NEAR (doubles.channels[(size_t) ch][(size_t) i], expectedD, 1e-7) << i;
                    }
                }
            }
        }
    }
}

TEST (Process, SilenceInSilenceOutAfterSettling)
{
    // At the oversampled rate 176400 Hz the rest values are the stages' steady
    // state; elsewhere the stages start slightly off it and settle.
    struct Case
    {
        double rate;
        double settleSeconds;
        double bound;
    };

    // 44100, 88200 and 176400 Hz reach the oversampled rate of 176400 Hz by factors of 4, 2 and 1
    // and are checked from the first sample on.
    for (const Case c : {Case{44100.0, 0.0, 1e-6}, Case{88200.0, 0.0, 1e-6}, Case{176400.0, 0.0, 1e-6}, Case{48000.0, 1.5, 1e-6}, Case{96000.0, 1.5, 1e-6}})
    {
        SCOPED_TRACE (c.rate);
        KalvaneDsp dsp;
        prepareModel (dsp, {c.rate, 2, 2});
        // At 48000 Hz this is 72000 samples; the buffer adds half a second, 24000 samples, and the
        // search for the largest value covers that part.
        const int settle = (int) (c.settleSeconds * c.rate);
        const int numSamples = settle + (int) (0.5 * c.rate);
        Buffers<float> buffers (2, numSamples);
        dsp.process (numSamples, buffers.data(), buffers.data());

        float largest = 0.0f;

        for (int i = settle; i < numSamples; ++i)
            largest = std::max ({largest, std::abs (buffers.channels[0][(size_t) i]), std::abs (buffers.channels[1][(size_t) i])});

        std::printf ("    %6.0f Hz: largest output %.3g after %.1f s\n", c.rate, largest, c.settleSeconds);
        EXPECT_LT (largest, c.bound);
    }
}

//==============================================================================
TEST (Process, DetectionMovesToTheSideChainInputs)
{
    // Main inputs loud, side-chain inputs silent, and the reverse.
    struct Case
    {
        const char* name;
        double mainLevel, sidechainLevel;
    };

    for (const Case c : {Case{"loud main", 0.9, 0.0}, Case{"loud side chain", 0.0, 0.9}})
    {
        SCOPED_TRACE (c.name);
        KalvaneDsp dsp;
        prepareModel (dsp, {44100.0, 4, 2, 2, 2});
        dsp.setParameter (1, 1.0f);

        // Feeds the tone for the given time and returns the model's gain reduction reading. The
        // model keeps its state between calls; 1.5 s hold exactly 750 cycles of 500 Hz, so the
        // tone goes on without a jump into the next call.
        const auto reductionAfter = [&dsp, &c] (double seconds)
        {
            const int numSamples = (int) (seconds * 44100.0);
            Buffers<float> buffers (4, numSamples);

            for (int i = 0; i < numSamples; ++i)
            {
                const double tone = std::sin (2.0 * pi * 500.0 * i / 44100.0);
                buffers.channels[0][(size_t) i] = buffers.channels[1][(size_t) i] = (float) (c.mainLevel * tone);
                buffers.channels[2][(size_t) i] = buffers.channels[3][(size_t) i] = (float) (c.sidechainLevel * tone);
            }

            dsp.process (numSamples, buffers.data(), buffers.data());
            return dsp.getOutputParameterValue (0);
        };

        const double off = reductionAfter (1.5);
        const double frozen[] = {dsp.inputFlux[2], dsp.inputHighPassState[2], dsp.inputFlux[3], dsp.inputHighPassState[3]};
        // Channel 2 is the first side-chain input. Its ring has to be untouched, still full of
        // zeros, after 1.5 s of signal.
        const auto frozenRing = ringData (*dsp.upsamplerRing)[2];
        EXPECT_EQ (frozen[0], 0.0) << "the side-chain inputs are not run while the external side chain is off";
        EXPECT_EQ (frozenRing, std::vector<double> (frozenRing.size(), 0.0));

        dsp.setParameter (5, 1.0f);
        const double on = reductionAfter (3.0);
        std::printf ("    %-16s gain reduction: side chain off %.3f, on %.3f\n", c.name, off, on);

        // A reduction above 0.3 must follow the loud pair and stay below 0.1 for the silent one,
        // so the two cases expect opposite changes from the same switch.
        if (c.mainLevel > 0.0)
        {
            EXPECT_GT (off, 0.3);
            EXPECT_LT (on, 0.1);
        }
        else
        {
            EXPECT_LT (off, 0.1); // what is left of the transient after the state clear
            EXPECT_GT (on, 0.3);
        }

        // Switched off again, detection returns to the main inputs at once
        // and the side-chain inputs' states stand still.
        dsp.setParameter (5, 0.0f);
        // Taken after the switch but before more audio, so exact equality afterwards proves that
        // the channel was not run.
        const double state[] = {dsp.inputFlux[2], dsp.inputHighPassState[2]};
        reductionAfter (0.1);
        EXPECT_EQ (dsp.inputFlux[2], state[0]);
        EXPECT_EQ (dsp.inputHighPassState[2], state[1]);
        // The blend glides, so after 0.1 s it must have left 1.
        EXPECT_LT (dsp.smoothedValues[T::sidechainBlend], 1.0);
    }
}

TEST (Process, ChannelTableDecidesWhichOutputsAreWritten)
{
    struct Case
    {
        const char* name;
        Layout layout;
        // Number of leading channels whose content has to change; the channels after them must
        // come back exactly as passed in.
        int written;
    };

    const Case cases[] = {
        {"mono in, stereo out, both main", {44100.0, 1, 2, 1, 2}, 2},
        {"mono in, stereo out, default table", {44100.0, 1, 2}, 1},
        {"stereo in, mono out", {44100.0, 2, 1, 2, 1}, 1},
        {"no main output", {44100.0, 2, 0}, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KalvaneDsp dsp;
        prepareModel (dsp, c.layout);
        dsp.setParameter (1, 1.0f);
        const int numChannels = std::max (c.layout.numInputs, c.layout.numOutputs);
        constexpr int numSamples = 2048;
        Buffers<float> buffers (numChannels, numSamples);
        fillProgram (buffers, c.layout.numInputs, 0, 44100.0);

        // Channels without an input get a marker value. A channel that is not written still shows
        // 7 afterwards, which silence could not prove.
        for (int ch = c.layout.numInputs; ch < numChannels; ++ch)
            std::fill (buffers.channels[(size_t) ch].begin(), buffers.channels[(size_t) ch].end(), 7.0f);

        const auto before = buffers.channels;
        dsp.process (numSamples, buffers.data(), buffers.data());

        // The vectors differ if a single sample does, so this demands a change in the written
        // channels and none in the others.
        for (int ch = 0; ch < numChannels; ++ch)
            EXPECT_EQ (buffers.channels[(size_t) ch] != before[(size_t) ch], ch < c.written) << "channel " << ch;

        if (c.written == 2)
        {
            EXPECT_EQ (buffers.channels[0], buffers.channels[1]) << "both outputs come from the one input";
        }
    }
}

//==============================================================================
TEST (Process, VuNeedleBallistics)
{
    // The VU filter follows the meter source once per input sample with
    // unit gain at DC; a source above 1 drives the output above 1 while the
    // fed-back outputs stay within 0..1.
    for (const double level : {0.1, 0.5})
    {
        SCOPED_TRACE (level);
        KalvaneDsp dsp;
        prepareModel (dsp, {48000.0, 2, 2});
        dsp.setParameter (4, 0.0f); // input peak
        dsp.prepare (48000.0, 512, 2, 2);

        const auto c = dsp.vuMeter.coefficients;
        // Starts from the model's own history after the second prepare(), so the two filters can
        // be compared from the first block on.
        double x1 = dsp.vuMeter.x1, x2 = dsp.vuMeter.x2, y1 = dsp.vuMeter.y1, y2 = dsp.vuMeter.y2, y = 0.0;
        // A constant input gives a constant peak, so the filter's source is known: 0.562 for a
        // level of 0.1 and 2.81 for 0.5, one below and one above the clamp.
        const double source = (double) (float) level * 5.623320761297995;
        double largestDeviation = 0.0, at300ms = 0.0;

        for (int start = 0; start < 48000; start += 480)
        {
            Buffers<float> block (2, 480);

            for (auto& channel : block.channels)
                std::fill (channel.begin(), channel.end(), (float) level);

            dsp.process (480, block.data(), block.data());

            for (int i = 0; i < 480; ++i)
            {
                y = c.b0 * source + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
                y2 = y1;
                y1 = std::clamp (y, 0.0, 1.0);
                x2 = x1;
                x1 = source;
            }

            // The model's output is read once per block of 480 samples, that is every 10 ms.
            largestDeviation = std::max (largestDeviation, std::abs (dsp.vuMeter.output.load() - y));

            // 14400 samples are 300 ms at 48000 Hz.
            if (start + 480 == 14400)
                at300ms = y;
        }

        // The 2 Hz filter's poles lie close to 1, so the rounding of fused
        // multiply-adds (where the processor has them) grows to about 1e-9.
        EXPECT_LT (largestDeviation, 1e-8);
        EXPECT_LE (dsp.vuMeter.y1, 1.0);
        EXPECT_LE (dsp.vuMeter.y2, 1.0);
        std::printf ("    source %.3f: needle filter at 300 ms %.4f, after 1 s %.6f\n", source, at300ms, dsp.vuMeter.output.load());

        // Above 1 the fed-back outputs sit at 1, and unit gain at DC makes the output 1 + S *
        // (source - 1) with S = b0 + b1 + b2. It settles a little over 1 instead of reaching the
        // source.
        if (source < 1.0)
            EXPECT_NEAR (dsp.vuMeter.output.load(), source, 1e-3 * source); // unit gain at DC
        else
            EXPECT_GT (dsp.vuMeter.output.load(), 1.0);
    }
}

//==============================================================================
TEST (Process, NonFiniteInputReadsAsSilence)
{
    // A run with NaN, infinities and absurd values in its input against a
    // run with those samples replaced by what they read as: the outputs
    // are equal, so they are finite and nothing poisoned the state.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        // bad goes into the first run and readsAs into the second; equal outputs mean the model
        // took one for the other.
        float bad, readsAs;
    };

    // 3e38 is finite and is expected to be limited to 1e6. The subnormal stands for itself, so
    // that case checks that the results are finite and repeatable.
    for (const Case c : {Case{"NaN", nan, 0.0f}, Case{"+inf", inf, 0.0f}, Case{"-inf", -inf, 0.0f}, Case{"3e38", 3e38f, 1e6f}, Case{"subnormal", 1e-40f, 1e-40f}})
    {
        SCOPED_TRACE (c.name);
        constexpr int numSamples = 44100;
        std::vector<std::vector<float>> outputs[2];

        for (int run = 0; run < 2; ++run)
        {
            KalvaneDsp dsp;
            prepareModel (dsp, {44100.0, 4, 2, 2, 2});
            dsp.setParameter (1, 1.0f);
            dsp.setParameter (5, 1.0f);
            Buffers<float> buffers (4, numSamples);
            fillProgram (buffers, 4, 0, 44100.0);

            // 300 samples on a main input and a side-chain input. The range starts inside the
            // block of 441 that begins at 9702, so good and bad samples share a block.
            for (int i = 10000; i < 10300; ++i)
                for (int ch : {0, 3})
                    buffers.channels[(size_t) ch][(size_t) i] = run == 0 ? c.bad : c.readsAs;

            // 44100 is a multiple of 441, so the last block ends exactly at the end of the buffer.
            for (int start = 0; start < numSamples; start += 441)
            {
                float* block[4];

                for (int ch = 0; ch < 4; ++ch)
                    block[ch] = buffers.channels[(size_t) ch].data() + start;

                dsp.process (441, block, block);
            }

            outputs[run] = {buffers.channels[0], buffers.channels[1]};
            EXPECT_TRUE (std::isfinite (dsp.cellGain) && std::isfinite (dsp.peakReductionState) && std::isfinite (dsp.vuMeter.output.load()));
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            // Needed beside the equality below: two runs with the same infinities would compare
            // equal.
            EXPECT_TRUE (std::all_of (outputs[0][(size_t) ch].begin(), outputs[0][(size_t) ch].end(), [] (float x)
                                      { return std::isfinite (x); }));
            EXPECT_TRUE (outputs[0][(size_t) ch] == outputs[1][(size_t) ch]);
        }
    }

    // NaN left in the dry delay by the bypass path does not reach the output.
    KalvaneDsp dsp;
    prepareModel (dsp, {44100.0, 2, 2});
    Buffers<float> buffers (2, 64);
    std::fill (buffers.channels[0].begin(), buffers.channels[0].end(), nan);
    // Puts 64 NaN samples through the bypass path first, so that the following process() call
    // finds them in the dry delay.
    dsp.processBypassed (64, buffers.data(), buffers.data());
    std::fill (buffers.channels[0].begin(), buffers.channels[0].end(), 0.25f);
    dsp.process (64, buffers.data(), buffers.data());
    EXPECT_TRUE (std::all_of (buffers.channels[0].begin(), buffers.channels[0].end(), [] (float x)
                              { return std::isfinite (x); }));
}

//==============================================================================
/** Every double of the signal state. */
void forEachState (KalvaneDsp& dsp, const std::function<void (double&, const char*)>& visit)
{
    // The visitor gets references, so the same walk serves for reading and for seeding. The string
    // names the group in a failure message. A state added to the model has to be added here too,
    // or the subnormal test will not see it.
    for (auto& v : dsp.smoothedValues)
        visit (v, "smoothedValues");

    for (double* v : {&dsp.cellGain, &dsp.sidechainFeedback, &dsp.cellConductance, &dsp.peakReductionState,
                      &dsp.sidechainStage1Bias, &dsp.sidechainStage2Bias, &dsp.cellFilterState[0], &dsp.cellFilterState[1],
                      &dsp.emphasisFilter.ramp, &dsp.vuMeter.x1, &dsp.vuMeter.x2, &dsp.vuMeter.y1, &dsp.vuMeter.y2})
        visit (*v, "side chain or meter");

    for (auto& v : dsp.emphasisFilter.previousState)
        visit (v, "emphasis previousState");

    for (auto& v : dsp.emphasisFilter.currentState)
        visit (v, "emphasis currentState");

    for (int c = 0; c < KalvaneDsp::maxChannels; ++c)
        for (double* v : {&dsp.inputFlux[c], &dsp.outputFlux[c], &dsp.inputHighPassState[c], &dsp.outputHighPassState[c],
                          &dsp.gainAmplifierState[c], &dsp.gainStage1HighPassState[c], &dsp.gainStage2HighPassState[c],
                          &dsp.outputStageHighPassState[c], &dsp.outputStageValue[c]})
            visit (*v, "channel state");
}

/** Every sample the rings hold, read through their windows. */
void forEachRingSample (const KalvaneDsp& dsp, const std::function<void (double)>& visit)
{
    // Going through the window visits a stored sample once, although the storage holds it twice.
    for (const RingBuffer* ring : {dsp.upsamplerRing, dsp.downsamplerRing, dsp.dryDelayRing})
        for (int c = 0; c < ring->getNumChannels(); ++c)
            for (int i = 0; i < ring->getLength(); ++i)
                visit (ring->window (c)[i]);
}

/** Fills every ring with a value. */
void seedRings (KalvaneDsp& dsp, double seed)
{
    // As many pushes as the ring is long replace its whole content.
    for (RingBuffer* ring : {dsp.upsamplerRing, dsp.downsamplerRing, dsp.dryDelayRing})
        for (int c = 0; c < ring->getNumChannels(); ++c)
            for (int i = 0; i < ring->getLength(); ++i)
                ring->push (c, seed);
}

int countSubnormals (KalvaneDsp& dsp, std::string& where)
{
    // where ends up naming the last group found, not the first.
    int count = 0;
    forEachState (dsp, [&] (double& v, const char* name)
                  {
                      if (std::fpclassify (v) == FP_SUBNORMAL)
                      {
                          ++count;
                          where = name;
                      } });
    forEachRingSample (dsp, [&] (double v)
                       {
                           if (std::fpclassify (v) == FP_SUBNORMAL)
                           {
                               ++count;
                               where = "ring";
                           } });
    // The meter's output is read through load() and cannot be passed to the visitor as a double
    // reference, so it is counted separately.
    const double meter = dsp.vuMeter.output.load();
    return count + (std::fpclassify (meter) == FP_SUBNORMAL ? 1 : 0);
}

// Mean time per block, with the refill included. Some callers use it just to let silence pass and
// drop the result; numBlocks must be above 0.
double secondsPerBlock (KalvaneDsp& dsp, Buffers<float>& silence, int numBlocks)
{
    const auto start = std::chrono::steady_clock::now();

    for (int b = 0; b < numBlocks; ++b)
    {
        // Processing is in place, so the buffer holds output after a block and has to be cleared
        // again to be silence.
        for (auto& channel : silence.channels)
            std::fill (channel.begin(), channel.end(), 0.0f);

        dsp.process ((int) silence.channels[0].size(), silence.data(), silence.data());
    }

    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / numBlocks;
}

TEST (Process, NoStateStaysSubnormalAfterALongSilence)
{
    // The moves that leave states decaying toward 0, followed by 40 s of
    // silence; the tests run without flush-to-zero.
    struct Case
    {
        const char* name;
        // before is active while the program plays and after when the silence begins, so the
        // states that the move cuts off decay from a real signal.
        Settings before, after;
    };

    const Case cases[] = {
        {"Limit to Compress", {{3, 1.0f}}, {{3, 0.0f}}},
        {"Ext Sidechain on to off", {{5, 1.0f}}, {{5, 0.0f}}},
        {"Mix to 0", {}, {{9, 0.0f}}},
        {"Gain to 0", {}, {{2, 0.0f}}},
        {"Power off", {}, {{0, 0.0f}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KalvaneDsp dsp;
        prepareModel (dsp, {44100.0, 4, 2, 2, 2});
        applySettings (dsp, c.before);
        // One second of program charges the states; its output is not needed.
        render (dsp, 4, 4, 44100, 512);
        applySettings (dsp, c.after);

        Buffers<float> silence (4, 512);
        const double early = secondsPerBlock (dsp, silence, 200);
        // 3445 blocks, just under 40 s of audio at 44100 Hz.
        secondsPerBlock (dsp, silence, 40 * 44100 / 512);
        const double late = secondsPerBlock (dsp, silence, 200);

        std::string where;
        // The count decides the test. The two timings are printed without a limit, since they
        // depend on the machine.
        EXPECT_EQ (countSubnormals (dsp, where), 0) << where;
        std::printf ("    %-24s per block of 512: %.1f us after the move, %.1f us 40 s later\n", c.name, early * 1e6, late * 1e6);
    }

    // Every state in use seeded with a subnormal (or with a value about to
    // decay into one) is clear of the range after two blocks of silence
    // (the first flushes the recursive states, the second refills the rings).
    for (const double seed : {4e-320, 2e-308, -3e-310})
    {
        SCOPED_TRACE (seed);
        KalvaneDsp dsp;
        prepareModel (dsp, {48000.0, 4, 2, 2, 2});
        dsp.setParameter (5, 1.0f);
        dsp.setParameter (3, 1.0f);
        // States at 0 get the seed and the others keep their rest values, so the stages stay at a
        // working point.
        forEachState (dsp, [seed] (double& v, const char*)
                      { v = v == 0.0 ? seed : v; });
        seedRings (dsp, seed);

        // Processing does not reach these channels, so a seed left in them would stay and be
        // counted.
        for (int c = 4; c < KalvaneDsp::maxChannels; ++c)
            dsp.inputFlux[c] = dsp.inputHighPassState[c] = 0.0; // channels the layout has not

        // The layout has two outputs; the states of the channels after them are cleared for the
        // same reason.
        for (int c = 2; c < KalvaneDsp::maxChannels; ++c)
            dsp.outputFlux[c] = dsp.outputHighPassState[c] = dsp.gainAmplifierState[c] = dsp.gainStage1HighPassState[c] = dsp.gainStage2HighPassState[c] = dsp.outputStageHighPassState[c] = dsp.outputStageValue[c] = 0.0;

        Buffers<float> silence (4, 512);
        dsp.process (512, silence.data(), silence.data());
        dsp.process (512, silence.data(), silence.data());
        std::string where;
        EXPECT_EQ (countSubnormals (dsp, where), 0) << where;
    }
}

//==============================================================================
TEST (Process, EmphasisChangesCrossfadeOneAfterTheOther)
{
    // The clear leaves a crossfade between equal sets pending; let it run out.
    KalvaneDsp dsp;
    // Three seconds of silence outlast the two-second fade, so the checks below can start from a
    // finished ramp with nothing pending.
    prepareModel (dsp, {44100.0, 2, 2});
    Buffers<float> buffers (2, 3 * 44100);
    dsp.process (3 * 44100, buffers.data(), buffers.data());
    ASSERT_EQ (dsp.emphasisFilter.ramp, 1.0);
    ASSERT_FALSE (dsp.emphasisFilter.swapPending);

    // A second model that processes no audio. It shows which coefficient sets the two settings
    // lead to, since setParameter() leaves the new set in pending.
    KalvaneDsp designs;
    designs.prepare (44100.0, 512, 2, 2);
    designs.setParameter (6, 0.3f);
    const auto first = designs.emphasisFilter.pending;
    designs.setParameter (6, 1.0f);
    const auto second = designs.emphasisFilter.pending;
    const auto before = dsp.emphasisFilter.current;

    // Bitwise equality is wanted: the sets are either moved unchanged or come from the same
    // calculation with the same arguments.
    const auto sameSet = [] (const EmphasisSections& a, const EmphasisSections& b)
    { return std::memcmp (&a, &b, sizeof (a)) == 0; };

    dsp.setParameter (6, 0.3f);
    Buffers<float> one (2, 1);
    dsp.process (1, one.data(), one.data());
    EXPECT_TRUE (sameSet (dsp.emphasisFilter.previous, before));
    EXPECT_TRUE (sameSet (dsp.emphasisFilter.current, first));
    const double rampStep = dsp.emphasisFilter.rampStep;
    // The ramp stood at 1, so the first of the four steps swaps and sets it to 0, and the other
    // three raise it to 3 * rampStep.
    EXPECT_NEAR (dsp.emphasisFilter.ramp, 3 * rampStep, 1e-15); // swapped at the first of four steps

    // Half a second later the second change waits for the first fade's end.
    Buffers<float> half (2, 22050);
    dsp.process (22050, half.data(), half.data());
    // Set at about a quarter of the fade: 22050 samples are 88200 of its 352800 steps. The new set
    // must wait, so current stays on the first one.
    dsp.setParameter (6, 1.0f);
    EXPECT_TRUE (dsp.emphasisFilter.swapPending);
    // Input samples until the ramp reaches 1. From step 88203, 264597 steps are left, a quarter of
    // that is 66149.25, and rounding up gives 66150. One sample fewer must not swap yet, and the
    // next one must.
    const int remaining = (int) std::ceil ((1.0 - dsp.emphasisFilter.ramp) / rampStep / 4.0);
    Buffers<float> rest (2, remaining - 1);
    dsp.process (remaining - 1, rest.data(), rest.data());
    EXPECT_TRUE (sameSet (dsp.emphasisFilter.current, first));
    EXPECT_LT (dsp.emphasisFilter.ramp, 1.0);
    dsp.process (1, one.data(), one.data());
    EXPECT_TRUE (sameSet (dsp.emphasisFilter.previous, first));
    EXPECT_TRUE (sameSet (dsp.emphasisFilter.current, second));
    EXPECT_FALSE (dsp.emphasisFilter.swapPending);
    // After the swap at most three more steps fit into the same input sample, so the ramp has just
    // restarted.
    EXPECT_LT (dsp.emphasisFilter.ramp, 4 * rampStep);

    // The full fade takes two seconds of input (four steps per sample at 44.1 kHz).
    EXPECT_NEAR (1.0 / rampStep / 4.0 / 44100.0, 2.0, 1e-12);
}

} // namespace
} // namespace ORV
