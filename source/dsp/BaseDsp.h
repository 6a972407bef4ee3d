#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace ORV
{

class BaseProcessor;

/** True when two sample rates count as the same configuration: within the
    smallest normal double or within double epsilon of the larger magnitude;
    non-finite rates only when exactly equal. The processor and the model
    both decide with it whether a prepare changed the rate. */
inline bool sampleRatesMatch (double a, double b) noexcept
{
    if (!std::isfinite (a) || !std::isfinite (b))
        return a == b;

    const double difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::min()
        || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
}

/**
    The interface through which a processor drives its signal model and an
    editor reads the model's meters.

    The processor owns exactly one model for its whole life. prepare() is
    never called while a block is processed; setParameter(), process(),
    processBypassed() and getOutputParameterValue() run on the audio thread;
    getMeterValue() runs on the message thread while audio is processed and
    must therefore only read atomics.
*/
class BaseDsp
{
public:
    virtual ~BaseDsp() = default;

    /** Configures the model for a sample rate (Hz), a maximum block size and
        the total input and output channel counts of all enabled buses. */
    virtual void prepare (double sampleRate, int blockSize, int numInputs, int numOutputs) = 0;

    /** Releases what prepare() acquired. Called by nobody at present. */
    virtual void release() = 0;

    /** Hands the model a parameter's raw value: the normalised value of a float
        parameter, the choice index of a choice parameter. Audio thread. */
    virtual void setParameter (int index, float value) = 0;

    /** Processes numSamples samples. The processor calls these in place:
        inputs and outputs are the same channel array. */
    virtual void process (int numSamples, const float* const* inputs, float* const* outputs) = 0;
    virtual void process (int numSamples, const double* const* inputs, double* const* outputs) = 0;

    /** Passes the main input to the outputs delayed by the model's latency,
        while the host bypasses the plug-in. */
    virtual void processBypassed (int numSamples, const float* const* inputs, float* const* outputs) = 0;
    virtual void processBypassed (int numSamples, const double* const* inputs, double* const* outputs) = 0;

    /** The value of the meter registered under a meter key, 0..1. Message thread. */
    virtual double getMeterValue (int index) = 0;

    /** The value of an output (meter) parameter; index 0 is "Gain Reduction". */
    virtual double getOutputParameterValue (int index) = 0;

    /** Latency the model adds, in input samples. */
    int latencySamples = 0;

    /** The configuration of the last prepare(). */
    int blockSize = 0;
    double sampleRate = 0.0;
    int numInputs = 0;
    int numOutputs = 0;

    /** The owning processor; the model never reads it. */
    BaseProcessor* processor = nullptr;
};

} // namespace ORV
