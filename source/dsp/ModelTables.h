#pragma once

namespace ORV
{

/** Resistance of the emphasis potentiometer in megohms for the Emphasis
    values 0, 0.1 ... 1 (rises strictly; the first point is 1e-6, not 0). */
extern const double emphasisTaper[11];

/** Rows of cellTable: one quantity of a photo-cell type each. */
enum CellTableRow
{
    hpfResistance = 0, // ohm
    hpfCapacitance,    // farad
    sensitivity,       // volt
    maxConductance,    // siemens
    darkResistance,    // ohm
    attackRate,        // 1 / (siemens * second)
    releaseRate,       // 1 / (siemens * second), negative
    numCellTableRows
};

/** The three photo-cell types by row (CellTableRow) and column (cell type 0..2);
    the fourth column is unused and holds zeros. */
extern const double cellTable[numCellTableRows][4];

/** Make-up gain in decibels for the Makeup values 0, 0.1 ... 1. Shared by the
    signal model and the Makeup parameter's text functions. */
extern const double makeupCurve[11];

/** Needle position 0..1 of the VU meter for the meter values 0, 1/14 ... 1. */
extern const double vuNeedleCurve[15];

/** Transfer curve of one nonlinear stage: output level in volts for the input
    positions i / 2047. A stage forms its input position as
    level * inputScale (+ 0.5 for the stages with signed inputs). */
struct StageCurve
{
    double inputScale;
    double values[2048];
};

extern const StageCurve sidechainStage1Curve;
extern const StageCurve sidechainStage2Curve;
extern const StageCurve gainStage1Curve;
extern const StageCurve gainStage2Curve;
extern const StageCurve outputStageCurve;

/** Input of the VU step that a change of the meter source runs, by source
    (0 input, 1 gain reduction, 2 output). */
extern const double vuRestInput[3];

} // namespace ORV
