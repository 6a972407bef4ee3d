#pragma once

#include "BaseDsp.h"
#include "BiquadCoefficients.h"
#include "EmphasisDesign.h"
#include "RingBuffer.h"
#include "VuFilter.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace ORV
{

/**
    Oversampled model of an optical leveling amplifier: input transformer,
    gain amplifier and tube stages, an optical gain cell driven by a side chain
    with an emphasis filter, output transformer, make-up, wet/dry mix, power
    switch and a needle VU meter.

    Everything is computed in double precision in the units of the modelled
    circuit (volts, ohms, farads, siemens). F below stands for the oversampled
    rate, oversamplingFactor x sampleRate; every per-step coefficient is
    designed for it.

    Threads: construction, prepare() and destruction never overlap a block.
    setParameter(), process(), processBypassed() and getOutputParameterValue()
    run on the audio thread; getMeterValue() runs on the message thread and
    reads only atomics (powerOn and vuMeter.output). The processor writes
    hostIsPlaying before each double-precision block.

    The fields are public so that the processor can set hostIsPlaying and the
    tests can inspect the state; nothing else writes them from outside.
*/
class KalvaneDsp : public BaseDsp
{
public:
    /** Most channels per direction that the model handles; more are ignored. */
    static constexpr int maxChannels = 8;

    /** Highest oversampling factor. */
    static constexpr int maxOversampling = 4;

    /** Latency of the resampling pair and of the dry delay, in input samples. */
    static constexpr int latency = 32;

    /** Interpolator taps per phase, and the length of upsamplerRing. */
    static constexpr int upsamplerLength = 33;

    /** Gain of the cell network with a dark Cell A in Compress mode: the rest
        value of cellGain and the reference of the gain-reduction output. */
    static constexpr double restCellGain = 0.4214376590330789;

    /** Creates the model at the parameter defaults; prepare() must run before processing. */
    explicit KalvaneDsp (BaseProcessor* owner = nullptr);
    ~KalvaneDsp() override;

    /**
        Tells the model the widths of the main input and main output buses, so
        that it can tell main from side-chain channels in the totals that
        prepare() receives. Call it before prepare(); a change of these counts
        makes the next prepare() reconfigure. Without a call the model takes
        min (numInputs, numOutputs) main channels with the side chain after them.
    */
    void setMainChannelCounts (int mainInputs, int mainOutputs) noexcept;

    /** Chooses the oversampling factor, designs the filters and rings when the
        configuration changed (and returns the targets to the defaults), and
        clears the signal state when it changed or the host is not playing.
        Allocates; never called on the audio thread. */
    void prepare (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs) override;

    /** Does nothing. */
    void release() override;

    /** Translates a parameter's raw value (normalised float, or choice index)
        into targets and flags; index is a ParameterIndex. Other indices and
        values that are not numbers are ignored; allocates nothing. Audio thread. */
    void setParameter (int index, float value) override;

    /** Processes a block in place (defined in KalvaneDspProcess.cpp). */
    void process (int numSamples, const float* const* inputs, float* const* outputs) override;
    void process (int numSamples, const double* const* inputs, double* const* outputs) override;

    /** Passes the main inputs through the 32-sample dry delay only. Output
        channels beyond the main outputs are left alone. Audio thread. */
    void processBypassed (int numSamples, const float* const* inputs, float* const* outputs) override;
    void processBypassed (int numSamples, const double* const* inputs, double* const* outputs) override;

    /** The VU needle position 0..1 (every meter key gets the same value); 0 with Power off. Any thread. */
    double getMeterValue (int index) override;

    /** Index 0: the gain reduction 0..1 of the latest oversampled step (0 at
        rest or with Power off); every other index 0. Audio thread. */
    double getOutputParameterValue (int index) override;

    //==============================================================================
    /** Indices of targetValues and smoothedValues. */
    struct TargetIndex
    {
        enum : int
        {
            power = 0,              // 1 on, 0 off: crossfade dry -> processed
            gainLevel,              // linear input level of the gain amplifier
            gainBandwidth,          // per-step coefficient of its one-pole low-pass
            peakReductionLevel,     // linear level of the peak-reduction amplifier
            peakReductionBandwidth, // per-step coefficient of its one-pole low-pass
            limitResistance,        // ohm in series with the cell: 2700 Limit, 0 Compress
            mix,                    // wet share 0..1
            makeupGain,             // linear make-up gain
            sidechainBlend,         // share of the external side chain in the detector
            cellFilterB0,           // cell filter section (fixed low-pass x cell high-pass)
            cellFilterB1,
            cellFilterA1,
            cellFilterB2,
            cellFilterA2,
            cellSensitivity,     // volts; read from targetValues (unsmoothed)
            cellMaxConductance,  // siemens; read from targetValues (unsmoothed)
            cellDarkConductance, // siemens
            cellAttackRate,      // attackRate / F
            cellReleaseRate,     // releaseRate / F (negative)
            count
        };
    };

    /** The side chain's emphasis filter: three coefficient sets (two sections
        each) and the crossfade from previous to current. */
    struct EmphasisFilter
    {
        EmphasisSections previous{};
        EmphasisSections current{};
        EmphasisSections pending{};            // written by setEmphasis
        std::array<double, 4> previousState{}; // s1, s2 of section 0, then of section 1
        std::array<double, 4> currentState{};
        double gain = 0.0;     // 0.35 once designed
        double ramp = 0.0;     // crossfade position 0..1
        double rampStep = 0.0; // 1 / (2 F): a 2 s fade
        bool swapPending = false;
    };

    /** The VU meter: its filter and the latest unclamped output, which the editor reads. */
    struct VuMeter : VuFilter
    {
        std::atomic<double> output{0.0};
    };

    /** One step of the VU filter with input x, its states flushed (process()
        runs the same step once per input sample). */
    void stepVuMeter (double x) noexcept;

    //==============================================================================
    // Parameter state.

    bool resetPending = false;
    std::atomic<bool> hostIsPlaying{false};
    std::size_t numSmoothedValues = 0;
    double smoothingCoefficient = 0.0; // per input sample, 50 ms
    // Smoothing toward a target of 0 would end in subnormals that never reach
    // 0: the block loop snaps the last rounding steps to the target, and
    // flushes every other recursive state at the end of each block.
    double smoothedValues[TargetIndex::count]{};
    double targetValues[TargetIndex::count]{};
    std::atomic<bool> powerOn{false};
    double inverseSampleRate = 0.0;
    bool externalSidechain = false;

    // Cell and transformers.

    double cellGain = 0.0;          // audio-path gain of the latest oversampled step
    double sidechainFeedback = 0.0; // node ratio fed back into the side chain
    double cellConductance = 0.0;   // siemens, never negative
    double inputTrim = 0.0;
    double outputTrim = 0.0;
    double inputFluxGain = 0.0;
    double outputFluxGain = 0.0;
    double fluxLeak = 0.0;
    double inputFlux[maxChannels]{};          // per input channel, -1..1
    double outputFlux[maxChannels]{};         // per main channel, -1..1
    BiquadCoefficients transformerHighPass{}; // shared by both transformers
    double inputHighPassState[maxChannels]{};
    double outputHighPassState[maxChannels]{};
    double cellFilterState[2]{};

    // Resampling.

    int oversamplingFactor = 0;
    double upsamplerTaps[maxOversampling][upsamplerLength]{}; // by phase, then tap
    double downsamplerTaps[latency * maxOversampling + 1]{};  // 32 f + 1 in use
    RingBuffer* upsamplerRing = nullptr;                      // input channels x 33
    RingBuffer* downsamplerRing = nullptr;                    // main channels x (32 f + 1), oversampled
    RingBuffer* dryDelayRing = nullptr;                       // main channels x 32

    // Side chain.

    double sidechainStage1BiasCoefficient = 0.0;
    double peakReductionState = 0.0;
    double sidechainStage1Bias = 0.0;
    double sidechainStage1BiasScale = 0.0;
    EmphasisFilter emphasisFilter;
    double sidechainStage2BiasCoefficient = 0.0;
    double sidechainStage2Bias = 0.0;
    double sidechainStage2BiasScale = 0.0;

    // Audio stages, per main channel.

    double gainAmplifierState[maxChannels]{};
    BiquadCoefficients gainStage1HighPass{};
    double gainStage1HighPassState[maxChannels]{};
    BiquadCoefficients gainStage2HighPass{};
    double gainStage2HighPassState[maxChannels]{};
    BiquadCoefficients outputStageHighPass{};
    double outputStageHighPassState[maxChannels]{};
    double outputStageValue[maxChannels]{};

    // Meter and choices.

    VuMeter vuMeter;
    int vuMeterSource = 0; // always 0..2: input, gain reduction, output
    int cellType = 0;      // always 0..2: the cellTable column in use

    //==============================================================================
    /*  Channel table, computed by prepare(). process() and processBypassed()
        use these counts and never numInputs / numOutputs directly; together
        they keep every channel index inside the caller's buffer, which in the
        processor's in-place call has max (numInputs, numOutputs) channels.

        - Main channels ("M" in the per-channel state): numMainOutputs. Output
          channels 0 .. numMainOutputs - 1 are written; outputs beyond are left
          as the caller handed them over. Every per-main-channel state
          (outputFlux, outputHighPassState, gainAmplifierState, the stage
          states, outputStageValue) and the channels of downsamplerRing and
          dryDelayRing are indexed by this output channel c.
        - Output channel c takes its audio from input channel
          mainInputChannel[c] (= min (c, numMainInputs - 1)): a mono main input
          feeds both outputs of a stereo main output. Its dry signal is that
          input, pushed into dryDelayRing channel c.
        - Input channels 0 .. numMainInputs - 1 are the main inputs; the side
          chain is input channels numMainInputs .. numMainInputs +
          numSidechainInputs - 1. upsamplerRing has numMainInputs +
          numSidechainInputs channels and inputFlux / inputHighPassState are
          indexed by input channel. The input stage runs for the main inputs
          always, and for the side-chain inputs only with externalSidechain on.
        - Detector: the mean over c = 0 .. numMainOutputs - 1 of
          main + (sc - main) x sidechainBlend, with main = up[mainInputChannel[c]]
          and sc = up[sidechainInputChannel[c]] when externalSidechain is on,
          else sc = main. sidechainInputChannel[c] is numMainInputs +
          min (c, numSidechainInputs - 1), or mainInputChannel[c] itself when
          there is no side-chain input.
        - In place, an output channel can share its buffer with an input
          channel that another output reads (mono in, stereo out) or with a
          side-chain input: read every input of sample i before writing any
          output of sample i.

        All counts are 0 .. maxChannels and numMainInputs + numSidechainInputs
        <= min (numInputs, maxChannels); numMainOutputs <= min (numOutputs,
        maxChannels), and it is 0 when there is no main input.
    */
    int numMainInputs = 0;
    int numMainOutputs = 0;
    int numSidechainInputs = 0;
    int mainInputChannel[maxChannels]{};
    int sidechainInputChannel[maxChannels]{};

    /** The counts given to setMainChannelCounts(), or -1 before any call. */
    int requestedMainInputs = -1;
    int requestedMainOutputs = -1;

private:
    /** Puts every target, flag and the emphasis design at the parameter
        defaults, designed for the current F, with one VU step of input 1. */
    void setDefaultParameters();

    /** Designs the emphasis filter for an Emphasis value into emphasisFilter.pending,
        sets its gain and arms the crossfade. Allocates nothing. */
    void setEmphasis (float emphasis);

    /** Designs the cell filter and the light-law targets of a cellTable column. */
    void setCellType (int type);

    void applyParameter (int index, float value);
    void reconfigure (double newSampleRate, int newBlockSize, int newNumInputs, int newNumOutputs);
    void designResampler();
    void clearState();

    template <typename Sample>
    void processBypassedSamples (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    /** One oversampled step of the side chain and the cell network for a
        detector value; returns the audio-path gain and updates the side-chain
        states and sidechainFeedback (defined in KalvaneDspProcess.cpp). */
    double computeCellGain (double detector);

    /** The per-sample path shared by both precisions (defined in KalvaneDspProcess.cpp). */
    template <typename Sample>
    void processSamples (int numSamples, const Sample* const* inputs, Sample* const* outputs);

    friend struct KalvaneDspTestAccess;
};

} // namespace ORV
