#pragma once

#include "KalvaneDsp.h"

namespace ORV
{

/** Reaches the model's private design steps from the tests. One definition
    for the whole test binary: extend it here rather than defining another. */
struct KalvaneDspTestAccess
{
    static void setDefaultParameters (KalvaneDsp& dsp) { dsp.setDefaultParameters(); }
    static void setEmphasis (KalvaneDsp& dsp, float emphasis) { dsp.setEmphasis (emphasis); }
    static double computeCellGain (KalvaneDsp& dsp, double detector) { return dsp.computeCellGain (detector); }
};

} // namespace ORV
