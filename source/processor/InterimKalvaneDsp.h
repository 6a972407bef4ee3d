/*
 * Fills in the BaseDsp interface without touching any audio: prepare() records the stream format,
 * and the other overrides are empty or return 0.0.
 */
#pragma once

// Stand-in signal model until the optical model lands: the interface frame
// with a 32-sample latency and a pass-through process.

#include "BaseDsp.h"

#include <algorithm>
#include <atomic>

namespace ORV
{

class KalvaneDsp : public BaseDsp
{
public:
    explicit KalvaneDsp (BaseProcessor* owner)
    {
        latencySamples = 32;
        sampleRate = 41000.0;
        processor = owner;
    }

    void setMainChannelCounts (int, int) {}

    void prepare (double rate, int block, int inputs, int outputs) override
    {
        sampleRate = rate;
        blockSize = block;
        numInputs = inputs;
        numOutputs = outputs;
    }

    void release() override {}
    void setParameter (int, float) override {}
    // Writes nothing to the output pointers, so audio passes through only when the caller gives
    // the same buffers for input and output.
    void process (int, const float* const*, float* const*) override {}
    void process (int, const double* const*, double* const*) override {}
    void processBypassed (int, const float* const*, float* const*) override {}
    void processBypassed (int, const double* const*, double* const*) override {}
    double getMeterValue (int) override { return 0.0; }
    double getOutputParameterValue (int) override { return 0.0; }

    // Atomic, so one thread can store it while another reads; false until the first store.
    std::atomic<bool> hostIsPlaying { false };
};

} // namespace ORV
