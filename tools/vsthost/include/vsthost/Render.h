#pragma once

#include "Plugin.h"

#include <vector>

namespace vsthost
{

/** Multichannel audio as one vector per channel, all of one length. */
template <typename Sample>
using Channels = std::vector<std::vector<Sample>>;

/** Block sizes for a render: a fixed size, or a sequence that repeats (to
    change the block size from call to call). Sizes must be positive.

    With `inPlace` set, output channel c is processed in the buffer of input
    channel c (for every c below both channel counts), as hosts that process
    in place do; otherwise inputs and outputs are separate buffers.
*/
struct BlockPlan
{
    std::vector<int> sizes{512};
    bool inPlace = false;

    static BlockPlan fixed (int size, bool inPlace = false) { return {{size}, inPlace}; }
    int getMaxSize() const;
};

/** Runs a whole signal through a prepared plug-in, block by block, and returns
    getNumOutputs() channels of the same length.

    Input channels map to the plug-in's first inputs in order; inputs beyond
    the signal's channels (a side-chain) get silence, and signal channels beyond
    the plug-in's inputs are ignored. Buffers are allocated before the first
    block, never between blocks. The plug-in must be resumed.
*/
template <typename Sample>
Channels<Sample> render (Plugin& plugin, const Channels<Sample>& input, const BlockPlan& plan = {});

extern template Channels<float> render (Plugin&, const Channels<float>&, const BlockPlan&);
extern template Channels<double> render (Plugin&, const Channels<double>&, const BlockPlan&);

} // namespace vsthost
