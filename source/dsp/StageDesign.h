#pragma once

#include "BiquadCoefficients.h"

namespace ORV
{

/**
    The model's fixed designs at an oversampled rate F, and the rest state
    that the stage curves must make a standstill. prepare() designs with these
    functions and the curve generator (tools/curvegen) fits the curves to the
    same designs and rest state.
*/
struct StageDesign
{
    /** Coupling capacitors of the audio stages: time constants of 9.4, 47 and 50 ms. */
    BiquadCoefficients gainStage1HighPass, gainStage2HighPass, outputStageHighPass;

    /** Per-step coefficients of the side-chain stages' cathode-bias followers
        (30 us and 47 ms); each follows (275 V - stage output) x its scale. */
    double sidechainStage1BiasCoefficient, sidechainStage2BiasCoefficient;
    static constexpr double sidechainStage1BiasScale = 0.004545454545454545; // 1 / 220
    static constexpr double sidechainStage2BiasScale = 0.047;
};

/** The fixed designs at an oversampled rate in Hz. */
StageDesign designStages (double oversampledRate) noexcept;

/** The cell filter of a cellTable column (0..2) at an oversampled rate: a
    fixed 10.6 kHz low-pass times the cell's own coupling high-pass, as one
    second-order section. */
BiquadCoefficients designCellFilter (int cellType, double oversampledRate) noexcept;

/** The rest state of the signal state: the steady state of a silent input
    with Cell A at the oversampled rate RestState::rate. */
namespace RestState
{
inline constexpr double rate = 176400.0;
inline constexpr double cellFilterState1 = -25.533616199715926;
inline constexpr double cellFilterState2 = -25.533616200875137;
inline constexpr double sidechainStage1Bias = 0.7764993257808589;
inline constexpr double sidechainStage2Bias = 5.449111552911088;
inline constexpr double gainStage1HighPassState = -102.60524771880743;
inline constexpr double gainStage2HighPassState = 77.86349271577741;
inline constexpr double outputStageValue = 201.6684667897521;
inline constexpr double outputStageHighPassState = -201.65703498491013;
} // namespace RestState

} // namespace ORV
