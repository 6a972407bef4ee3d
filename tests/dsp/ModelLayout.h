#pragma once

#include "KalvaneDsp.h"

#include <utility>
#include <vector>

namespace ORV::test
{

/** A model's configuration for a test case: the rate, the channel totals
    prepare() receives and, where given, the main bus widths. */
struct Layout
{
    double sampleRate;
    int numInputs, numOutputs;
    int mainInputs = -1, mainOutputs = -1; // setMainChannelCounts, when given
};

/** Prepares a model for a layout as the processor does: the main bus widths
    first, then prepare(). A stopped model (the default) clears on every prepare. */
inline void prepareModel (KalvaneDsp& dsp, const Layout& layout, int blockSize = 512)
{
    if (layout.mainInputs >= 0)
        dsp.setMainChannelCounts (layout.mainInputs, layout.mainOutputs);

    dsp.prepare (layout.sampleRate, blockSize, layout.numInputs, layout.numOutputs);
}

/** Parameter changes for a test case: (index, value), made in this order. */
using Settings = std::vector<std::pair<int, float>>;

inline void applySettings (KalvaneDsp& dsp, const Settings& settings)
{
    for (const auto& [index, value] : settings)
        dsp.setParameter (index, value);
}

} // namespace ORV::test
