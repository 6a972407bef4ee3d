/*
 * Turns fixed time constants and the cell table's component values into filter coefficients for
 * the rate F, which must be positive.
 */
#include "StageDesign.h"

#include "ModelTables.h"

#include <algorithm>
#include <cmath>

namespace ORV
{

StageDesign designStages (double F) noexcept
{
    StageDesign d{};
    d.gainStage1HighPass = firstOrderSection (3.3862753849339433, 21.27659574468085, F, FirstOrderKind::highPass);
    d.gainStage2HighPass = firstOrderSection (16.931376924669717, 106.38297872340425, F, FirstOrderKind::highPass);
    d.outputStageHighPass = firstOrderSection (3.183098861837906, 19.999999999999996, F, FirstOrderKind::highPass);

    // 2.9999999999999997e-05 is the double just below 30 us.
    d.sidechainStage1BiasCoefficient = 1.0 - std::exp (-1.0 / (2.9999999999999997e-05 * F));
    // At 176400 Hz, 47 ms is 8290.8 steps, so each step closes about 0.00012 of the remaining
    // distance.
    d.sidechainStage2BiasCoefficient = 1.0 - std::exp (-1.0 / (0.047 * F));
    return d;
}

BiquadCoefficients designCellFilter (int cellType, double F) noexcept
{
    // An out-of-range type takes the nearest cell; the zero fourth column would make the cutoff
    // divide by zero.
    const int type = std::clamp (cellType, 0, 2);
    const double highPassHz = 1.0 / (cellTable[hpfResistance][type] * 6.283185307179586 * cellTable[hpfCapacitance][type]);
    const auto lp = firstOrderSection (10610.32953945969, 66666.66666666667, F, FirstOrderKind::lowPass);
    const auto hp = firstOrderSection (highPassHz, F, FirstOrderKind::highPass);

    BiquadCoefficients section;
    section.b0 = lp.b0 * hp.b0;
    section.b1 = lp.b0 * hp.b1 + hp.b0 * lp.b1;
    // Both leading denominator coefficients are 1, so the cross terms reduce to a plain sum.
    section.a1 = lp.a1 + hp.a1;
    section.b2 = hp.b1 * lp.b0;
    section.a2 = hp.a1 * lp.a1;
    return section;
}

} // namespace ORV
