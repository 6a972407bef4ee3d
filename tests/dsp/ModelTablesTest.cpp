// The model's constant tables and the curve lookup that reads them.

#include "ModelTables.h"
#include "CurveLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

namespace ORV
{
namespace
{

constexpr int lastEntry = 2047;
constexpr int designEntries[17] = {0, 128, 256, 384, 512, 640, 768, 896, 1024, 1152, 1280, 1408, 1536, 1664, 1792, 1920, 2047};

/** What a stage curve is designed to look like. */
struct StageCase
{
    const char* name;
    const StageCurve& curve;
    double inputScale;
    double design[17]; // the entries of designEntries
    bool rising;
    int steepestEntry; // the largest step runs from here to the next entry
    double steepestStep;
    int halfwayEntry;                                                  // the half-way value lies between here and the next entry
    double firstStep, firstStepTolerance, lastStep, lastStepTolerance; // tolerance 0: not designed
    int flatSteps;                                                     // of the first 104 steps, this many are exactly 0 (the rest fall)
};

const StageCase stageCases[] = {
    {"sidechainStage1Curve", sidechainStage1Curve, 0.0714285714, {274.9992063088, 274.9885821495, 274.8375639343, 272.9236573523, 259.6758290922, 225.2901836356, 174.4353062964, 111.6670817122, 39.8029010634, 7.9257379653, 4.1451159587, 2.8265476692, 2.1533455239, 1.7519467691, 1.500215278, 1.3449380477, 1.2504367753}, false, 988, -0.5770599823, 844, -1.67e-05, 0.005e-05, -0.000587, 0.0000005, 0},
    {"sidechainStage2Curve", sidechainStage2Curve, 0.025, {274.9998738601, 274.9984581059, 274.981161297, 274.770649042, 272.2801804127, 247.7388833731, 128.1490935629, 22.8189451785, 10.3746173359, 6.6444940703, 4.8336152353, 3.764934771, 3.0623637713, 2.567206145, 2.2006987372, 1.9193032396, 1.698570036}, false, 775, -1.3772065366, 760, -2.49e-06, 0.005e-06, -0.00156, 0.000005, 0},
    {"gainStage1Curve", gainStage1Curve, 0.0555555556, {204.9999999999, 204.9999999947, 204.9999994771, 204.9999483249, 204.9948993368, 204.5268365352, 191.6858577686, 153.2086786939, 102.3988553545, 46.4074176436, 11.6117199821, 6.2124288555, 4.5965307023, 3.8832520068, 3.5411031551, 3.3617107925, 3.254668874}, false, 1108, -0.4429294784, 1019, 0.0, 0.0, 0.0, 0.0, 83},
    {"gainStage2Curve", gainStage2Curve, 0.0555555556, {204.9999999999, 204.9999999947, 204.9999994771, 204.999948325, 204.9948999269, 204.5315645063, 193.2407275049, 162.5824261577, 123.6200883857, 80.7194069107, 36.957787501, 11.8499515131, 7.11718627, 5.5532750172, 4.7791775887, 4.3172346501, 4.0122625588}, false, 1193, -0.3467004918, 1082, 0.0, 0.0, 0.0, 0.0, 83},
    {"outputStageCurve", outputStageCurve, 0.0036363636, {10.2434849184, 26.4660846593, 42.7097376951, 58.9696072893, 75.2455753889, 91.5384194105, 107.8492099223, 124.1791495057, 140.5294796681, 156.9013366442, 173.2954193737, 189.7111398721, 206.1442357191, 222.5789599574, 238.954842143, 254.9447926755, 267.8108308309}, true, 1556, 0.1284270592, -1, 0.1266, 0.00005, 0.0694, 0.00005, 0},
};

double step (const StageCurve& c, int k) { return c.values[k + 1] - c.values[k]; }

//==============================================================================
TEST (StageCurves, StoreTheirDesignValuesAndScales)
{
    for (const auto& c : stageCases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.curve.inputScale, c.inputScale);
        EXPECT_EQ (std::size (c.curve.values), 2048u);

        for (int a = 0; a < 17; ++a)
            EXPECT_NEAR (c.curve.values[designEntries[a]], c.design[a], 1e-10) << "entry " << designEntries[a];
    }
}

TEST (StageCurves, KeepTheirDirectionWithOneBendAtTheLargestStep)
{
    for (const auto& c : stageCases)
    {
        SCOPED_TRACE (c.name);
        const double sign = c.rising ? 1.0 : -1.0;
        int zeroSteps = 0;
        int largest = 0;

        for (int k = 0; k < lastEntry; ++k)
        {
            const double s = sign * step (c.curve, k);

            if (c.flatSteps > 0 && k < 104)
            {
                // Just below the supply the stored values only change once per 1e-10.
                ASSERT_GE (s, 0.0) << k;
                zeroSteps += s == 0.0 ? 1 : 0;
            }
            else
            {
                ASSERT_GT (s, 0.0) << k;
            }

            if (s > sign * step (c.curve, largest))
                largest = k;
        }

        EXPECT_EQ (zeroSteps, c.flatSteps);

        EXPECT_EQ (largest, c.steepestEntry);
        EXPECT_NEAR (step (c.curve, c.steepestEntry), c.steepestStep, 1e-9);

        // The steps grow up to the largest and shrink after it; changes below
        // the stored precision of 1e-10 don't count.
        for (int k = 1; k < lastEntry; ++k)
        {
            const double change = sign * (step (c.curve, k) - step (c.curve, k - 1));

            if (std::abs (change) >= 5e-10)
            {
                ASSERT_EQ (change > 0.0, k <= c.steepestEntry) << "entry " << k;
            }
        }
    }
}

TEST (StageCurves, CrossHalfWayAndEndWithTheDesignedSteps)
{
    for (const auto& c : stageCases)
    {
        SCOPED_TRACE (c.name);
        const double* v = c.curve.values;

        if (c.halfwayEntry >= 0)
        {
            const double half = 0.5 * (v[0] + v[lastEntry]);
            EXPECT_GT (v[c.halfwayEntry], half);
            EXPECT_LT (v[c.halfwayEntry + 1], half);
        }

        if (c.firstStepTolerance > 0.0)
        {
            EXPECT_NEAR (step (c.curve, 0), c.firstStep, c.firstStepTolerance);
        }

        if (c.lastStepTolerance > 0.0)
        {
            EXPECT_NEAR (step (c.curve, lastEntry - 1), c.lastStep, c.lastStepTolerance);
        }
    }
}

TEST (StageCurves, GainStagesAgreeBelowCutOffAndTheOutputStageStaysSteepTo1865)
{
    // Far below cut-off the two gain stages draw the same tiny current.
    for (int k = 0; k <= 424; ++k)
        ASSERT_LE (std::abs (gainStage1Curve.values[k] - gainStage2Curve.values[k]), 1e-9 + 1e-13) << k;

    EXPECT_GT (std::abs (gainStage1Curve.values[512] - gainStage2Curve.values[512]), 1e-7);

    for (int k = 0; k < 1865; ++k)
        ASSERT_GE (step (outputStageCurve, k), 0.125) << k;

    EXPECT_LT (step (outputStageCurve, 1865), 0.125);
}

/** b0 of first-order sections by the prewarped bilinear transform:
    (c + 1) / (s + 1 + c) for a high-pass, s / (s + 1 + c) for a low-pass. */
double highPassB0 (double cornerRadiansPerSecond, double rate)
{
    const double w = cornerRadiansPerSecond / rate;
    return (std::cos (w) + 1.0) / (std::sin (w) + 1.0 + std::cos (w));
}

double lowPassB0 (double cornerRadiansPerSecond, double rate)
{
    const double w = cornerRadiansPerSecond / rate;
    return std::sin (w) / (std::sin (w) + 1.0 + std::cos (w));
}

TEST (StageCurves, HoldTheSilentRestStateStill)
{
    // A silent model at 176400 Hz reads each curve at one position. There the
    // slow biases must stand still ((275 - value) x scale = bias), and each
    // stage high-pass must see minus its state / b0 so that it outputs 0.
    constexpr double rate = 176400.0;
    const double stage1Bias = 0.7764993257808589, stage2Bias = 5.449111552911088;
    const double stage1 = lookupCurve (sidechainStage1Curve.values, (0.0 - stage1Bias) * 0.0714285714 + 0.5);
    const double stage2 = lookupCurve (sidechainStage2Curve.values, (0.0 - stage2Bias) * 0.025 + 0.5);
    EXPECT_NEAR ((275.0 - stage1) / 220.0, stage1Bias, 1e-14);
    EXPECT_NEAR ((275.0 - stage2) * 0.047, stage2Bias, 1e-14);

    // The cell filter (Cell A) rests with its first state at -b0 x the second stage's value.
    const double cellFilterB0 = lowPassB0 (66666.66666666667, rate) * highPassB0 (35.714285714285715, rate);
    EXPECT_NEAR (stage2 * cellFilterB0, 25.533616199715926, 1e-9);

    // The audio stages, chained as the model runs them, with the second
    // stage's output fed back through the output stage's value.
    constexpr double outputStageValue = 201.6684667897521;
    const double z1 = highPassB0 (21.27659574468085, rate) * lookupCurve (gainStage1Curve.values, 0.0 * 0.0555555556 + 0.5) - 102.60524771880743;
    const double y2 = lookupCurve (gainStage2Curve.values, z1 * 0.0555555556 + 0.5) - outputStageValue;
    const double z2 = highPassB0 (106.38297872340425, rate) * y2 + 77.86349271577741;
    const double output = lookupCurve (outputStageCurve.values, (z2 + outputStageValue) * 0.0036363636);
    EXPECT_NEAR (z1, 0.0, 1e-10);
    EXPECT_NEAR (z2, 0.0, 1e-10);
    EXPECT_NEAR (output, outputStageValue, 1e-12);
    EXPECT_NEAR (highPassB0 (19.999999999999996, rate) * output - 201.65703498491013, 0.0, 1e-9);
}

//==============================================================================
TEST (CurveLookup, ClampsInterpolatesAndTakesNaNAsTheFirstEntry)
{
    const double table[3] = {2.0, 10.0, 30.0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    const struct
    {
        double x, expected;
    } cases[] = {
        {0.0, 2.0},
        {-0.5, 2.0},
        {-inf, 2.0},
        {nan, 2.0},
        {0.25, 6.0},
        {0.5, 10.0},
        {0.75, 20.0},
        {1.0, 30.0},
        {1.5, 30.0},
        {inf, 30.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (lookupCurve (table, c.x), c.expected);
    }

    for (const auto& c : stageCases)
    {
        SCOPED_TRACE (c.name);
        const double* v = c.curve.values;
        EXPECT_EQ (lookupCurve (c.curve.values, 1.0), v[lastEntry]);
        EXPECT_EQ (lookupCurve (c.curve.values, 1.0 + 1e-9), v[lastEntry]);
        EXPECT_EQ (lookupCurve (c.curve.values, 0.0), v[0]);
        EXPECT_EQ (lookupCurve (c.curve.values, -3.0), v[0]);
        EXPECT_EQ (lookupCurve (c.curve.values, nan), v[0]);

        for (int k : {1, 512, 1023, 2046})
            EXPECT_NEAR (lookupCurve (c.curve.values, k / 2047.0), v[k], 1e-12 * std::abs (v[k])) << k;

        EXPECT_NEAR (lookupCurve (c.curve.values, 1023.5 / 2047.0), 0.5 * (v[1023] + v[1024]), 1e-12 * v[1024]);
    }
}

TEST (ModelTables, ParameterCurvesAtTheirEdges)
{
    // The parameter tables are read with the parameter's single-precision value.
    auto ohms = [] (float emphasis)
    { return 1000000.0 * lookupCurve (emphasisTaper, (double) emphasis); };
    EXPECT_NEAR (ohms (0.0f), 1.0, 1e-12);
    EXPECT_EQ (ohms (1.0f), 1000000.0);
    EXPECT_NEAR (ohms (0.8f), 500000.0238418579, 1e-9);
    EXPECT_NEAR (ohms (0.45f), 93316.9968249798, 1e-9);

    const struct
    {
        float makeup;
        double decibels;
    } makeups[] = {{0.5f, 0.0}, {0.25f, -15.0}, {1.0f, 30.0}, {1.5f, 30.0}, {0.0f, -50.0}, {-0.2f, -50.0}};

    for (const auto& m : makeups)
        EXPECT_EQ (lookupCurve (makeupCurve, (double) m.makeup), m.decibels) << m.makeup;

    EXPECT_EQ (lookupCurve (vuNeedleCurve, 0.0), 0.052);
    EXPECT_EQ (lookupCurve (vuNeedleCurve, 0.5), 0.522);
    EXPECT_EQ (lookupCurve (vuNeedleCurve, 1.0), 0.965);
    EXPECT_EQ (lookupCurve (vuNeedleCurve, 7.0), 0.965);
}

TEST (ModelTables, ShapesAndCellQuantities)
{
    EXPECT_EQ (std::size (emphasisTaper), 11u);
    EXPECT_EQ (std::size (makeupCurve), 11u);
    EXPECT_EQ (std::size (vuNeedleCurve), 15u);
    EXPECT_EQ (std::size (vuRestInput), 3u);
    EXPECT_EQ (vuRestInput[0], 0.0);
    EXPECT_EQ (vuRestInput[1], 1.0);
    EXPECT_EQ (vuRestInput[2], 0.0);

    for (size_t k = 1; k < std::size (emphasisTaper); ++k)
        EXPECT_GT (emphasisTaper[k], emphasisTaper[k - 1]) << k;

    for (size_t k = 1; k < std::size (vuNeedleCurve); ++k)
        EXPECT_GT (vuNeedleCurve[k], vuNeedleCurve[k - 1]) << k;

    // The cell filter's high-pass corners and the light law's ceilings.
    const double cornersHz[3] = {5.6841051104248335, 4.530195543578696, 0.31830988618379064};
    const double squaredMaxConductance[3] = {3.5e-05, 0.0473, 0.0945};

    for (int cell = 0; cell < 3; ++cell)
    {
        SCOPED_TRACE (cell);
        const double corner = 1.0 / (cellTable[hpfResistance][cell] * 2.0 * 3.141592653589793 * cellTable[hpfCapacitance][cell]);
        EXPECT_NEAR (corner, cornersHz[cell], 1e-13 * cornersHz[cell]);
        EXPECT_NEAR (cellTable[maxConductance][cell], std::sqrt (squaredMaxConductance[cell]), 1e-17);
        EXPECT_GT (cellTable[attackRate][cell], 0.0);
        EXPECT_LT (cellTable[releaseRate][cell], 0.0);
    }

    for (int row = 0; row < numCellTableRows; ++row)
        EXPECT_EQ (cellTable[row][3], 0.0) << row;
}

} // namespace
} // namespace ORV
