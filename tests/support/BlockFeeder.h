#pragma once

// Feeds a whole signal through a prepared plug-in block by block under the
// test's control, so that a test can act between blocks (automation) or around
// the process call alone (allocation counts), which vsthost::render can't.

#include "TestSignals.h"

#include <vsthost/Plugin.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kalvane::test
{

/** A plug-in's input and output blocks, allocated once, with the pointer
    arrays its process call takes (one entry at least, for a plug-in without
    inputs or outputs). */
template <typename Sample>
struct ProcessBuffers
{
    ProcessBuffers (const vsthost::Plugin& plugin, int maxBlockSize)
        : inputs ((std::size_t) std::max (0, plugin.getNumInputs()), std::vector<Sample> ((std::size_t) maxBlockSize)),
          outputs ((std::size_t) std::max (0, plugin.getNumOutputs()), std::vector<Sample> ((std::size_t) maxBlockSize)),
          inPointers (std::max<std::size_t> (inputs.size(), 1)),
          outPointers (std::max<std::size_t> (outputs.size(), 1))
    {
        for (std::size_t c = 0; c < inputs.size(); ++c)
            inPointers[c] = inputs[c].data();

        for (std::size_t c = 0; c < outputs.size(); ++c)
            outPointers[c] = outputs[c].data();
    }

    ProcessBuffers (const ProcessBuffers&) = delete;
    ProcessBuffers& operator= (const ProcessBuffers&) = delete;

    /** The plug-in's process call on the first n samples of the blocks. */
    void process (vsthost::Plugin& plugin, int n) { plugin.process (inPointers.data(), outPointers.data(), n); }

    Signal<Sample> inputs, outputs;
    std::vector<Sample*> inPointers, outPointers;
};

template <typename Sample>
class BlockFeeder
{
public:
    /** Input channels map to the plug-in's inputs in order; missing ones get
        silence. All buffers are allocated here, none later. */
    BlockFeeder (vsthost::Plugin& pluginToFeed, const Signal<Sample>& inputSignal, int maxBlockSize)
        : plugin (pluginToFeed),
          input (inputSignal),
          length (inputSignal.empty() ? 0 : inputSignal.front().size()),
          blocks (pluginToFeed, maxBlockSize),
          output (blocks.outputs.size(), std::vector<Sample> (length))
    {
    }

    bool isDone() const noexcept { return position >= length; }
    std::size_t getPosition() const noexcept { return position; }

    /** Copies the next min(size, remaining) input samples into the block
        buffers; returns that count. */
    int stage (int size)
    {
        staged = std::min ((std::size_t) size, length - position);

        for (std::size_t c = 0; c < blocks.inputs.size(); ++c)
        {
            if (c < input.size())
                std::copy_n (input[c].begin() + (std::ptrdiff_t) position, staged, blocks.inputs[c].begin());
            else
                std::fill_n (blocks.inputs[c].begin(), staged, Sample (0));
        }

        return (int) staged;
    }

    /** The plug-in's process call on the staged block, and nothing else. */
    void run() { blocks.process (plugin, (int) staged); }

    /** Stores the processed block in the output and moves on. */
    void collect()
    {
        for (std::size_t c = 0; c < blocks.outputs.size(); ++c)
            std::copy_n (blocks.outputs[c].begin(), staged, output[c].begin() + (std::ptrdiff_t) position);

        position += staged;
        staged = 0;
    }

    void processNext (int size)
    {
        stage (size);
        run();
        collect();
    }

    const Signal<Sample>& getOutput() const noexcept { return output; }

private:
    vsthost::Plugin& plugin;
    const Signal<Sample>& input;
    std::size_t length;
    ProcessBuffers<Sample> blocks;
    Signal<Sample> output;
    std::size_t position = 0, staged = 0;
};

} // namespace kalvane::test
