/*
 * Turns sample rate, channel counts and parameter values into the coefficients, filter taps,
 * targets and resting states of a compressor model, and serves its meters and its delayed bypass
 * path. A prepare() that finds a changed configuration runs reconfigure(), which derives
 * everything that depends on the rate and then sends each parameter's default through
 * applyParameter(). Parameters mostly end up in targetValues, and clearState() copies those into
 * smoothedValues so that a reset starts without a glide. The factor and the rate must be set
 * before any parameter is translated, because several targets depend on their product F. What the
 * message thread reads for the meter, the power flag and the needle value, is held in atomics.
 */
#include "KalvaneDsp.h"

#include "CurveLookup.h"
#include "ModelTables.h"
#include "ParameterIndex.h"
#include "StageDesign.h"

#include <algorithm>
#include <cmath>

namespace ORV
{

// The editor polls the meter while the audio thread writes it: the shared
// values must be atomics that never take a lock, in both builds.
static_assert (std::atomic<double>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

namespace
{
constexpr double pi = 3.141592653589793;

// 1.70595 x restCellGain: what the gain-reduction meter source reads for a cell at rest.
constexpr double restGainReductionMeter = 0.7189515744274809;

// Peak Rec and Gain: a level of -60 dB ... 0 dB, and an amplifier whose
// bandwidth narrows as its gain rises (a fixed gain-bandwidth product).
double decibelLevel (double v) noexcept { return std::pow (10.0, (60.0 * v - 60.0) * 0.05); }

// One-pole coefficient at the oversampled rate. Level must not exceed 1: there the time constant
// is 0, the exponent becomes minus infinity and the result is exactly 1. At level 0 the time
// constant is 4.95e-7 s, which at 176400 Hz still gives about 0.99999.
double amplifierBandwidth (double level, double oversampledRate) noexcept
{
    const double timeConstant = (1.0 - level) * 100000.0 * 5e-14 * 99.0;
    return 1.0 - std::exp (-1.0 / (oversampledRate * timeConstant));
}

// A NaN passes through std::clamp unchanged, so this relies on setParameter() having refused it.
float clampUnit (float v) noexcept { return std::clamp (v, 0.0f, 1.0f); }

// Choice values arrive as floats; anything outside the list reads as its nearest end.
int choiceIndex (float v, int numChoices) noexcept { return (int) std::clamp (v, 0.0f, (float) (numChoices - 1)); }

// Dolph-Chebyshev window of numTaps taps at a 72 dB side-lobe level, 1 at the centre tap.
void dolphChebyshevWindow (int numTaps, double* window) noexcept
{
    const double order = numTaps - 1;
    // The Chebyshev polynomial of this order reaches cosh (8.98) = 3981 at x0, which is
    // 10^(72/20). That is the ratio of main lobe to side lobes, and ripple is twice its
    // reciprocal.
    const double x0 = std::cosh (8.982453499564576 / order);
    const double centre = order / 2.0;
    constexpr double ripple = 0.0005023772863019159; // 2 / 10^(72 / 20)

    // Sized for the largest factor. Entry 0 stays unused, as the zero-frequency term is the 1.0 in
    // the normalisation below.
    double chebyshev[KalvaneDsp::latency * KalvaneDsp::maxOversampling / 2 + 1]{};
    double chebyshevSum = 0.0;
    int numTerms = 0;

    // numTaps is odd, so centre is a whole number and the terms pair up around zero frequency: 129
    // taps give 64 terms.
    for (int m = 1; m <= centre; ++m)
    {
        // The angle stays below pi / 2 for every m in this loop, so a is positive. Only values
        // above 1 take the second branch, where acos would return NaN and the logarithm form of
        // acosh stands in for it.
        const double a = x0 * std::cos (pi * m / numTaps);
        chebyshev[m] = std::abs (a) <= 1.0 ? std::cos (order * std::acos (a))
                                           : std::cosh (order * std::log (a + std::sqrt (a * a - 1.0)));
        chebyshevSum += chebyshev[m];
        numTerms = m;
    }

    for (int k = 0; k < numTaps; ++k)
    {
        double sum = 0.0;

        for (int m = 1; m <= numTerms; ++m)
            sum += chebyshev[m] * std::cos (2.0 * pi * m * (k - centre) / numTaps);

        // At the centre tap every cosine is 1, so sum equals chebyshevSum and the quotient is
        // exactly 1. The cosines are even in k - centre, which makes the window symmetric and
        // keeps the filters linear in phase.
        window[k] = (1.0 + sum * ripple) / (1.0 + chebyshevSum * ripple);
    }
}
} // namespace

//==============================================================================
KalvaneDsp::KalvaneDsp (BaseProcessor* owner)
{
    latencySamples = latency;
    blockSize = 0;
    sampleRate = 41000.0; // a placeholder that, with the zero counts, makes the first prepare() reconfigure
    numInputs = 0;
    numOutputs = 0;
    processor = owner;

    // The model owns the three rings through raw pointers. reconfigure() stores replacements in
    // the same members, so the destructor deletes whichever rings are current.
    upsamplerRing = new RingBuffer();
    downsamplerRing = new RingBuffer();
    dryDelayRing = new RingBuffer();

    // Gives every target a value before the first prepare(). It has to follow the sampleRate
    // assignment, since the translation divides by a rate derived from it.
    setDefaultParameters();
}

KalvaneDsp::~KalvaneDsp()
{
    delete upsamplerRing;
    delete downsamplerRing;
    delete dryDelayRing;
}

void KalvaneDsp::setMainChannelCounts (int mainInputs, int mainOutputs) noexcept
{
    // Only recorded here; the next prepare() applies it. A negative count becomes 0 and therefore
    // still counts as a request, because prepare() takes a negative member to mean that none was
    // made.
    requestedMainInputs = std::max (0, mainInputs);
    requestedMainOutputs = std::max (0, mainOutputs);
}

void KalvaneDsp::release() {}

//==============================================================================
void KalvaneDsp::prepare (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs)
{
    const int inputs = std::clamp (newNumInputs, 0, maxChannels);
    const int outputs = std::clamp (newNumOutputs, 0, maxChannels);
    const bool requested = requestedMainInputs >= 0 && requestedMainOutputs >= 0;

    // Without a request, the main bus gets as many channels as both sides have, and the remaining
    // inputs feed the side chain: 2 inputs and 1 output give one main channel and one side-chain
    // input. A request is limited to the channels that exist.
    int mainInputs = requested ? std::min (requestedMainInputs, inputs) : std::min (inputs, outputs);
    int mainOutputs = requested ? std::min (requestedMainOutputs, outputs) : std::min (inputs, outputs);

    // Without a main input the channel map below would still point at channel 0, which is then a
    // side-chain channel or absent. Zero outputs keep the bypass loop from reading it.
    if (mainInputs == 0)
        mainOutputs = 0;

    const int sidechainInputs = inputs - mainInputs;

    // Compares the unclamped counts, because reconfigure() stores them unclamped as well.
    // Comparing clamped ones would report a change on every call with more than maxChannels
    // channels.
    const bool changed = !sampleRatesMatch (newSampleRate, sampleRate) || newBlockSize != blockSize || newNumInputs != numInputs || newNumOutputs != numOutputs || mainInputs != numMainInputs || mainOutputs != numMainOutputs || sidechainInputs != numSidechainInputs;

    if (changed)
    {
        numMainInputs = mainInputs;
        numMainOutputs = mainOutputs;
        numSidechainInputs = sidechainInputs;

        for (int c = 0; c < maxChannels; ++c)
        {
            // Channels beyond the last one repeat it, so a mono input feeds both stereo outputs.
            // With 1 main and 2 side-chain inputs, the main map reads 0, 0 and the side-chain map
            // 1, 2. Without a side-chain bus the detector map points at the main input.
            mainInputChannel[c] = std::max (0, std::min (c, numMainInputs - 1));
            sidechainInputChannel[c] = numSidechainInputs > 0 ? numMainInputs + std::min (c, numSidechainInputs - 1)
                                                              : mainInputChannel[c];
        }

        reconfigure (newSampleRate, newBlockSize, newNumInputs, newNumOutputs);
    }

    // While the host plays and nothing has changed, a repeated prepare() keeps the filter and
    // delay contents, so the sound carries on. reconfigure() sets resetPending, which forces the
    // reset even during playback.
    if (resetPending || !hostIsPlaying.load (std::memory_order_relaxed))
        clearState();

    resetPending = false;
}

void KalvaneDsp::reconfigure (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs)
{
    blockSize = newBlockSize;
    numInputs = newNumInputs;
    numOutputs = newNumOutputs;

    // A rate no host can mean would turn every coefficient into NaN; design
    // for a common one instead. It still counts as a change next time.
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 44100.0;

    // A smoothing time constant of 50 ms at the input rate: at 48000 Hz that is 2400 samples and a
    // coefficient of about 0.000417.
    smoothingCoefficient = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));
    numSmoothedValues = TargetIndex::count;
    resetPending = true;

    // Keeps F near 200 kHz at the common rates: 44100 gives 176400, while 48000, 96000 and 192000
    // all give 192000. The limits are exclusive, so exactly 50000 Hz already uses factor 2. The
    // resampler, the ring lengths and F all need this value first.
    oversamplingFactor = sampleRate < 50000.0 ? 4 : (sampleRate < 100000.0 ? 2 : 1);
    designResampler();

    const int mainChannels = numMainOutputs;
    upsamplerRing = RingBuffer::replace (*upsamplerRing, numMainInputs + numSidechainInputs, upsamplerLength);
    downsamplerRing = RingBuffer::replace (*downsamplerRing, mainChannels, latency * oversamplingFactor + 1);
    dryDelayRing = RingBuffer::replace (*dryDelayRing, mainChannels, latency);

    const double F = oversamplingFactor * sampleRate;

    inverseSampleRate = 1.0 / sampleRate;
    // Takes 2 F steps to add up to 1, for example 384000 at F = 192000.
    emphasisFilter.rampStep = 1.0 / (F + F);
    inputTrim = 1.0;
    outputTrim = 0.25118864315095796; // -12 dB
    fluxLeak = 1.0 - std::exp (-1.0 / sampleRate);

    // Designed at F although the transformers run once per input sample: at
    // the input rate the corner lies at 0.53 f Hz.
    transformerHighPass = firstOrderSection (0.53, 3.330088212805181, F, FirstOrderKind::highPass);
    inputFluxGain = 48.3412769135275;
    outputFluxGain = 2.122299962057305;

    const StageDesign stages = designStages (F);
    sidechainStage1BiasCoefficient = stages.sidechainStage1BiasCoefficient;
    sidechainStage1BiasScale = StageDesign::sidechainStage1BiasScale;
    sidechainStage2BiasCoefficient = stages.sidechainStage2BiasCoefficient;
    sidechainStage2BiasScale = StageDesign::sidechainStage2BiasScale;
    gainStage1HighPass = stages.gainStage1HighPass;
    gainStage2HighPass = stages.gainStage2HighPass;
    outputStageHighPass = stages.outputStageHighPass;

    // Needle ballistics: a 2 Hz second-order low-pass with a quality factor of
    // 0.45 at the input rate.
    {
        // The clamp matters only for input rates below about 4 Hz, where 2 Hz would come too close
        // to the Nyquist frequency.
        const double highestCornerHz = 0.995 * sampleRate * 0.5;
        const double w = 2.0 < highestCornerHz ? 12.566370614359172 / sampleRate
                                               : 2.0 * pi * highestCornerHz / sampleRate;
        const double c = std::cos (w);
        const double alpha = std::sin (w) / 0.9;
        const double a0 = alpha + 1.0;

        auto& vu = vuMeter.coefficients;
        // The numerator and denominator sums are both 2 (1 - c) / a0, so the gain for a constant
        // input is 1. clearState() depends on this when it fills the whole history with one
        // resting value.
        vu.b0 = 0.5 * (1.0 - c) / a0;
        vu.b1 = (1.0 - c) / a0;
        vu.a1 = -2.0 * c / a0;
        vu.b2 = 0.5 * (1.0 - c) / a0;
        vu.a2 = (1.0 - alpha) / a0;
    }

    // Must come last, as the translation uses F and steps the needle filter with its new
    // coefficients. It also puts values set earlier back to their defaults, so they have to be
    // sent again after a changed configuration.
    setDefaultParameters();
}

void KalvaneDsp::designResampler()
{
    // A windowed-sinc polyphase interpolator and a decimator from the same
    // prototype of 32 f + 1 taps, cut off at 0.95 of the input Nyquist
    // frequency. Each filter's centre tap delays by 16 input samples, so the
    // pair matches the 32-sample dry delay at every factor.
    const int f = oversamplingFactor;
    const int numTaps = latency * f + 1;
    const int centre = latency / 2 * f;
    // At factor 1 the sinc falls on its zeros everywhere but at the centre, so each filter is
    // practically a plain delay of 16 samples.
    const double cutoff = f == 1 ? pi : 2.9845130209103035 / f; // radians per oversampled sample
    // The factor f makes up for the f - 1 zeros that interpolation puts between input samples. The
    // decimator taps below go without it.
    const double interpolatorGain = f * cutoff / pi;

    double window[latency * maxOversampling + 1]{};
    dolphChebyshevWindow (numTaps, window);

    const auto sinc = [cutoff, centre] (int k)
    {
        const double x = (k - centre) * cutoff;
        return std::abs (x) > 2.220446049250313e-16 ? std::sin (x) / x : 1.0;
    };

    for (int p = 0; p < maxOversampling; ++p)
    {
        for (int j = 0; j < upsamplerLength; ++j)
        {
            // Phase p takes every f-th prototype tap starting at p. The test of k comes before
            // window[k] is read: with f = 4, p = 3 and j = 32, k would be 131, past the 129 window
            // entries. Unused phases are zeroed, which removes taps of a former, larger factor.
            const int k = j * f + p;
            upsamplerTaps[p][j] = p < f && k < numTaps ? sinc (k) * interpolatorGain * window[k] : 0.0;
        }
    }

    for (int k = 0; k < latency * maxOversampling + 1; ++k)
        downsamplerTaps[k] = k < numTaps ? sinc (k) * (cutoff / pi) * window[k] : 0.0;
}

void KalvaneDsp::clearState()
{
    // Jumps straight to the targets, so that no parameter glides in from a value that belonged to
    // the sound before the reset.
    std::copy (targetValues, targetValues + numSmoothedValues, smoothedValues);

    upsamplerRing->clear();
    downsamplerRing->clear();
    dryDelayRing->clear();

    cellFilterState[0] = RestState::cellFilterState1;
    cellFilterState[1] = RestState::cellFilterState2;
    cellConductance = 0.0;
    cellGain = restCellGain;
    sidechainFeedback = restCellGain;
    peakReductionState = 0.0;
    sidechainStage1Bias = RestState::sidechainStage1Bias;

    auto& emphasis = emphasisFilter;
    emphasis.previousState.fill (0.0);
    emphasis.currentState.fill (0.0);
    // Both sides of the crossfade get the newest design and the ramp stands at its end, so no
    // older filter can be heard after a reset.
    emphasis.previous = emphasis.pending;
    emphasis.current = emphasis.pending;
    emphasis.ramp = 1.0;
    emphasis.swapPending = true;

    sidechainStage2Bias = RestState::sidechainStage2Bias;

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        inputHighPassState[ch] = 0.0;
        inputFlux[ch] = 0.0;
        outputHighPassState[ch] = 0.0;
        outputFlux[ch] = 0.0;

        gainAmplifierState[ch] = 0.0;
        gainStage1HighPassState[ch] = RestState::gainStage1HighPassState;
        gainStage2HighPassState[ch] = RestState::gainStage2HighPassState;
        outputStageValue[ch] = RestState::outputStageValue;
        outputStageHighPassState[ch] = RestState::outputStageHighPassState;
    }

    // Source 1 rests at a value above zero. Starting the history there keeps the needle from
    // swinging up after each reset.
    const double meterRest = vuMeterSource == 1 ? restGainReductionMeter : 0.0;
    vuMeter.x1 = vuMeter.x2 = vuMeter.y1 = vuMeter.y2 = meterRest;
    vuMeter.output.store (meterRest, std::memory_order_relaxed);
}

//==============================================================================
void KalvaneDsp::setParameter (int index, float value)
{
    // A refused value leaves the previous target in place. Infinite values may pass, because the
    // translations clamp them or compare them with a threshold.
    if (index < 0 || index >= numProductParameters || std::isnan (value))
        return;

    applyParameter (index, value);
}

void KalvaneDsp::applyParameter (int index, float value)
{
    const double F = oversamplingFactor * sampleRate;
    auto* target = targetValues;

    switch (index)
    {
    case powerIndex:
    {
        const bool on = value > 0.5f;
        powerOn.store (on, std::memory_order_relaxed);
        target[TargetIndex::power] = on ? 1.0 : 0.0;
        break;
    }

    case peakReductionIndex:
    {
        // Spans 0.001 at 0 to 1 at full scale, with 0.5 giving -30 dB or about 0.032, so this
        // level never reaches zero.
        const double level = decibelLevel ((double) clampUnit (value));
        target[TargetIndex::peakReductionLevel] = level;
        target[TargetIndex::peakReductionBandwidth] = amplifierBandwidth (level, F);
        break;
    }

    case gainIndex:
    {
        const double v = (double) clampUnit (value);
        // Unlike Peak Rec, a value of 0 mutes completely instead of stopping at -60 dB.
        const double level = v > 0.0 ? decibelLevel (v) : 0.0;
        target[TargetIndex::gainLevel] = level;
        target[TargetIndex::gainBandwidth] = amplifierBandwidth (level, F);
        break;
    }

    case modeIndex:
        target[TargetIndex::limitResistance] = value > 0.5f ? 2700.0 : 0.0;
        break;

    case vuLevelIndex:
        vuMeterSource = choiceIndex (value, parameterDefaults[vuLevelIndex].numChoices);
        // Advances the needle by one sample with the new source's resting input, so every call
        // moves the meter slightly. The source must be stored first, since it selects that input.
        stepVuMeter (vuRestInput[vuMeterSource]);
        break;

    case externalSidechainIndex:
        externalSidechain = value > 0.5f;
        target[TargetIndex::sidechainBlend] = externalSidechain ? 1.0 : 0.0;
        break;

    case emphasisIndex:
        setEmphasis (value);
        break;

    case cellSelectIndex:
        setCellType (choiceIndex (value, parameterDefaults[cellSelectIndex].numChoices));
        break;

    case makeupIndex:
        // The curve yields decibels: 0 dB becomes a gain of 1 and 6 dB about 1.995. lookupCurve()
        // limits the input, so no clamp is needed here.
        target[TargetIndex::makeupGain] = std::pow (10.0, lookupCurve (makeupCurve, (double) value) / 20.0);
        break;

    case mixIndex:
        target[TargetIndex::mix] = (double) clampUnit (value);
        break;

    default:
        break;
    }
}

void KalvaneDsp::setDefaultParameters()
{
    // The same translation as setParameter() at each parameter's default, so
    // that a parameter the processor never sends (it sends only changes from
    // the default) leaves the model exactly where that value would.
    for (int index = 0; index < numProductParameters; ++index)
        applyParameter (index, parameterDefaults[index].value);
}

void KalvaneDsp::setCellType (int type)
{
    // Selects the column of cellTable, so it must stay within 0..2 whatever the caller passes.
    cellType = std::clamp (type, 0, 2);

    const double F = oversamplingFactor * sampleRate;
    const auto cell = [this] (CellTableRow row)
    { return cellTable[row][cellType]; };

    const BiquadCoefficients filter = designCellFilter (cellType, F);
    auto* target = targetValues;
    // Stored as targets like the other values, so a change of cell reaches the filter by way of
    // the smoothed values.
    target[TargetIndex::cellFilterB0] = filter.b0;
    target[TargetIndex::cellFilterB1] = filter.b1;
    target[TargetIndex::cellFilterA1] = filter.a1;
    target[TargetIndex::cellFilterB2] = filter.b2;
    target[TargetIndex::cellFilterA2] = filter.a2;

    target[TargetIndex::cellSensitivity] = cell (sensitivity);
    target[TargetIndex::cellMaxConductance] = cell (maxConductance);
    target[TargetIndex::cellDarkConductance] = 1.0 / cell (darkResistance);
    // The table's rates are divided by F to give the change per oversampled step. They are valid
    // for one F only and must be computed again when it changes.
    target[TargetIndex::cellAttackRate] = cell (attackRate) * (1.0 / F);
    target[TargetIndex::cellReleaseRate] = cell (releaseRate) * (1.0 / F);
}

void KalvaneDsp::setEmphasis (float emphasis)
{
    const double F = oversamplingFactor * sampleRate;
    const auto design = designEmphasis (emphasisPolynomials (emphasisResistance (emphasis)), F);

    // Only the pending design is replaced. The sections in current and previous stay as they are,
    // and the flag announces the new ones.
    emphasisFilter.pending = design.sections;
    emphasisFilter.swapPending = true;
    emphasisFilter.gain = 0.35;
}

//==============================================================================
void KalvaneDsp::stepVuMeter (double x) noexcept
{
    const double y = vuMeter.step (x);
    // Clears decayed history and output, because after the input falls to zero the recursion would
    // otherwise linger in subnormals.
    vuMeter.flushSubnormals();
    vuMeter.output.store (flushSubnormal (y), std::memory_order_relaxed);
}

double KalvaneDsp::getMeterValue (int)
{
    // Runs on the message thread and reads nothing but the two atomics. The index is ignored, so
    // every key returns the same needle.
    if (!powerOn.load (std::memory_order_relaxed))
        return 0.0;

    return lookupCurve (vuNeedleCurve, vuMeter.output.load (std::memory_order_relaxed));
}

double KalvaneDsp::getOutputParameterValue (int index)
{
    if (index != 0 || !powerOn.load (std::memory_order_relaxed))
        return 0.0;

    // Single precision, as the host's meter parameter holds it.
    const auto ratio = (float) (cellGain / -restCellGain);
    return (double) (1.0f + ratio);
}

//==============================================================================
template <typename Sample>
void KalvaneDsp::processBypassedSamples (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    const int numChannels = std::min (dryDelayRing->getNumChannels(), numMainOutputs);

    // Returns without writing to the outputs, which keep whatever the caller left in them.
    if (numChannels < 1 || numSamples < 1)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        // Read the whole sample first: in place, an output may share its
        // buffer with an input that another output reads.
        double x[maxChannels];

        for (int c = 0; c < numChannels; ++c)
            x[c] = (double) inputs[mainInputChannel[c]][i];

        for (int c = 0; c < numChannels; ++c)
            outputs[c][i] = (Sample) dryDelayRing->pushAndReadOldest (c, x[c]);
    }
}

void KalvaneDsp::processBypassed (int numSamples, const float* const* inputs, float* const* outputs)
{
    processBypassedSamples (numSamples, inputs, outputs);
}

void KalvaneDsp::processBypassed (int numSamples, const double* const* inputs, double* const* outputs)
{
    processBypassedSamples (numSamples, inputs, outputs);
}

} // namespace ORV
