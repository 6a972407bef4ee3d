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
          inBlock ((std::size_t) std::max (0, plugin.getNumInputs()), std::vector<Sample> ((std::size_t) maxBlockSize)),
          outBlock ((std::size_t) std::max (0, plugin.getNumOutputs()), std::vector<Sample> ((std::size_t) maxBlockSize)),
          output (outBlock.size(), std::vector<Sample> (length)),
          inPointers (std::max<std::size_t> (inBlock.size(), 1)),
          outPointers (std::max<std::size_t> (outBlock.size(), 1))
    {
        for (std::size_t c = 0; c < inBlock.size(); ++c)
            inPointers[c] = inBlock[c].data();

        for (std::size_t c = 0; c < outBlock.size(); ++c)
            outPointers[c] = outBlock[c].data();
    }

    bool isDone() const noexcept { return position >= length; }
    std::size_t getPosition() const noexcept { return position; }

    /** Copies the next min(size, remaining) input samples into the block
        buffers; returns that count. */
    int stage (int size)
    {
        staged = std::min ((std::size_t) size, length - position);

        for (std::size_t c = 0; c < inBlock.size(); ++c)
        {
            if (c < input.size())
                std::copy_n (input[c].begin() + (std::ptrdiff_t) position, staged, inBlock[c].begin());
            else
                std::fill_n (inBlock[c].begin(), staged, Sample (0));
        }

        return (int) staged;
    }

    /** The plug-in's process call on the staged block, and nothing else. */
    void run() { plugin.process (inPointers.data(), outPointers.data(), (int) staged); }

    /** Stores the processed block in the output and moves on. */
    void collect()
    {
        for (std::size_t c = 0; c < outBlock.size(); ++c)
            std::copy_n (outBlock[c].begin(), staged, output[c].begin() + (std::ptrdiff_t) position);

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
    Signal<Sample> inBlock, outBlock, output;
    std::vector<Sample*> inPointers, outPointers;
    std::size_t position = 0, staged = 0;
};

} // namespace kalvane::test
