/*
 * Runs a whole signal through a plug-in in blocks whose sizes repeat as the plan lists them, and
 * returns the joined output. render does not call prepare, so the caller must first have set a
 * matching precision and a block size of at least getMaxSize.
 */
#include "vsthost/Render.h"

#include <algorithm>
#include <stdexcept>

namespace vsthost
{

int BlockPlan::getMaxSize() const
{
    if (sizes.empty())
        throw std::invalid_argument ("BlockPlan has no block sizes");

    // A zero size would keep render's loop from ever advancing, and a negative one would become
    // huge as std::size_t.
    for (int size : sizes)
        if (size <= 0)
            throw std::invalid_argument ("BlockPlan block sizes must be positive");

    return *std::max_element (sizes.begin(), sizes.end());
}

template <typename Sample>
Channels<Sample> render (Plugin& plugin, const Channels<Sample>& input, const BlockPlan& plan)
{
    const auto numInputs = (std::size_t) std::max (0, plugin.getNumInputs());
    const auto numOutputs = (std::size_t) std::max (0, plugin.getNumOutputs());
    const auto length = input.empty() ? std::size_t (0) : input.front().size();
    const auto maxBlock = (std::size_t) plan.getMaxSize();

    for (const auto& channel : input)
        if (channel.size() != length)
            throw std::invalid_argument ("render: input channels differ in length");

    Channels<Sample> output (numOutputs, std::vector<Sample> (length));
    Channels<Sample> inBlock (numInputs, std::vector<Sample> (maxBlock));
    Channels<Sample> outBlock (numOutputs, std::vector<Sample> (maxBlock));

    // At least one entry, so the plug-in gets a valid array pointer even without channels.
    std::vector<Sample*> inPointers (std::max<std::size_t> (numInputs, 1), nullptr);
    std::vector<Sample*> outPointers (std::max<std::size_t> (numOutputs, 1), nullptr);

    for (std::size_t c = 0; c < numInputs; ++c)
        inPointers[c] = inBlock[c].data();

    for (std::size_t c = 0; c < numOutputs; ++c)
        outPointers[c] = (plan.inPlace && c < numInputs) ? inBlock[c].data() : outBlock[c].data();

    std::size_t position = 0;
    std::size_t planIndex = 0;

    while (position < length)
    {
        // Sizes {64, 100} over 200 samples give blocks of 64, 100 and 36.
        const auto blockSize = std::min ((std::size_t) plan.sizes[planIndex++ % plan.sizes.size()], length - position);

        for (std::size_t c = 0; c < numInputs; ++c)
        {
            // Inputs that the caller did not supply are fed silence, and surplus ones are ignored.
            if (c < input.size())
                std::copy_n (input[c].begin() + (std::ptrdiff_t) position, blockSize, inBlock[c].begin());
            else
                std::fill_n (inBlock[c].begin(), blockSize, Sample (0));
        }

        for (std::size_t c = 0; c < numOutputs; ++c)
            if (outPointers[c] == outBlock[c].data())
                std::fill_n (outBlock[c].begin(), blockSize, Sample (0));

        plugin.process (inPointers.data(), outPointers.data(), (int) blockSize);

        for (std::size_t c = 0; c < numOutputs; ++c)
            std::copy_n (outPointers[c], blockSize, output[c].begin() + (std::ptrdiff_t) position);

        position += blockSize;
    }

    return output;
}

// The template is defined here, so other source files can link only against these two
// instantiations.
template Channels<float> render (Plugin&, const Channels<float>&, const BlockPlan&);
template Channels<double> render (Plugin&, const Channels<double>&, const BlockPlan&);

} // namespace vsthost
