// Parameter translation, defaults, the VU filter and the meter values.

#include "AllocationCounter.h"
#include "KalvaneDsp.h"
#include "ModelTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace ORV
{
namespace
{

using T = KalvaneDsp::TargetIndex;
constexpr double pi = 3.141592653589793;
// Expected bandwidths and cell rates below divide by F, so they hold only for a model prepared at
// 44100 Hz, as the fixture does.
constexpr double F = 176400.0; // 44100 Hz x 4

// GoogleTest builds a new fixture for each TEST_F, so parameters moved in one test cannot leak
// into the next.
struct PreparedModel : testing::Test
{
    PreparedModel() { dsp.prepare (44100.0, 512, 2, 2); }
    KalvaneDsp dsp;
};

// Copies the array into a vector, so that == compares element by element and the snapshot outlives
// later setParameter() calls.
std::vector<double> targetsOf (const KalvaneDsp& dsp) { return {std::begin (dsp.targetValues), std::end (dsp.targetValues)}; }

// Everything setParameter() may write, for comparing whole states.
struct ParameterState
{
    // The emphasis design is sampled by one coefficient from each of its two sections, which keeps
    // the snapshot small. A new field that setParameter() writes has to be added here and in
    // operator== as well.
    explicit ParameterState (const KalvaneDsp& dsp)
        : targets (targetsOf (dsp)), powerOn (dsp.powerOn.load()), externalSidechain (dsp.externalSidechain),
          vuMeterSource (dsp.vuMeterSource), cellType (dsp.cellType), pendingB0 (dsp.emphasisFilter.pending[0].b0),
          pendingA1 (dsp.emphasisFilter.pending[1].a1), vuOutput (dsp.vuMeter.output.load()), vuX1 (dsp.vuMeter.x1)
    {
    }

    bool operator== (const ParameterState& o) const
    {
        // The comparison is exact. A NaN in any double makes it false even against itself, so a
        // poisoned state can never pass as unchanged.
        return targets == o.targets && powerOn == o.powerOn && externalSidechain == o.externalSidechain && vuMeterSource == o.vuMeterSource && cellType == o.cellType && pendingB0 == o.pendingB0 && pendingA1 == o.pendingA1 && vuOutput == o.vuOutput && vuX1 == o.vuX1;
    }

    std::vector<double> targets;
    bool powerOn, externalSidechain;
    int vuMeterSource, cellType;
    double pendingB0, pendingA1, vuOutput, vuX1;
};

//==============================================================================
TEST_F (PreparedModel, TranslationOfEachParameter)
{
    struct Case
    {
        int index;
        float value;
        // Pairs of target index and expected value. One parameter may drive several targets: the
        // cell choice, index 7, is checked on five.
        std::vector<std::pair<int, double>> targets; // expected target values
        double tolerance;
    };

    // One-pole smoothing coefficient for a time constant in seconds at rate F. For 4.95e-7 s, F
    // times the constant is 0.0873, and 1 - exp(-11.45) gives about 0.99999.
    const auto bandwidth = [] (double timeConstant)
    { return 1.0 - std::exp (-1.0 / (F * timeConstant)); };
    // Decibels to amplitude ratio: 30 dB gives about 31.6 and 0 dB gives 1.
    const auto dB = [] (double d)
    { return std::pow (10.0, d / 20.0); };

    // Levels for indices 1 and 2 fit 10^(3(v - 1)), so 0.5 gives 0.0316, and the time constant is
    // (1 - level) x 4.95e-7 s. At v = 0 they differ: peak reduction keeps 0.001, gain goes to a
    // true 0. Index 8 fits 60(v - 0.5) dB inside the range, with 30 dB as ceiling and -50 dB
    // expected at -1. Mix expects the float 0.3f widened, not the double 0.3. The cell rows run 1,
    // 2, 0, so each one really changes the cell.
    const Case cases[] = {
        {0, 0.0f, {{T::power, 0.0}}, 0.0},
        {0, 1.0f, {{T::power, 1.0}}, 0.0},
        {1, 0.0f, {{T::peakReductionLevel, 0.001}, {T::peakReductionBandwidth, bandwidth (4.94505e-07)}}, 1e-15},
        {1, 0.5f, {{T::peakReductionLevel, 0.03162277660168379}, {T::peakReductionBandwidth, bandwidth (0.9683772233983162 * 4.95e-7)}}, 1e-15},
        {1, 1.0f, {{T::peakReductionLevel, 1.0}, {T::peakReductionBandwidth, 1.0}}, 0.0},
        {2, 0.0f, {{T::gainLevel, 0.0}, {T::gainBandwidth, bandwidth (4.95e-7)}}, 1e-15},
        {2, -0.3f, {{T::gainLevel, 0.0}, {T::gainBandwidth, bandwidth (4.95e-7)}}, 1e-15},
        {2, 0.25f, {{T::gainLevel, 0.005623413251903491}, {T::gainBandwidth, bandwidth (4.922164104403078e-07)}}, 1e-15},
        {3, 1.0f, {{T::limitResistance, 2700.0}}, 0.0},
        {3, 0.0f, {{T::limitResistance, 0.0}}, 0.0},
        {5, 1.0f, {{T::sidechainBlend, 1.0}}, 0.0},
        {5, 0.0f, {{T::sidechainBlend, 0.0}}, 0.0},
        {8, 0.5f, {{T::makeupGain, 1.0}}, 1e-15},
        {8, 0.25f, {{T::makeupGain, dB (-15.0)}}, 1e-15},
        {8, 1.0f, {{T::makeupGain, dB (30.0)}}, 1e-13},
        {8, 3.0f, {{T::makeupGain, dB (30.0)}}, 1e-13},
        {8, -1.0f, {{T::makeupGain, dB (-50.0)}}, 1e-15},
        {9, 0.3f, {{T::mix, (double) 0.3f}}, 0.0},
        {9, 1.0f, {{T::mix, 1.0}}, 0.0},
        {7, 1.0f, {{T::cellSensitivity, 30.0}, {T::cellMaxConductance, 0.21748563170931545}, {T::cellDarkConductance, 1.0 / 3975000.0}, {T::cellAttackRate, 931.85 / F}, {T::cellReleaseRate, -233721.7304 / F}}, 1e-15},
        {7, 2.0f, {{T::cellSensitivity, 40.0}, {T::cellMaxConductance, 0.30740852297878796}, {T::cellDarkConductance, 1.0 / 2650000.0}, {T::cellAttackRate, 105.9 / F}, {T::cellReleaseRate, -82742.0 / F}}, 1e-15},
        {7, 0.0f, {{T::cellSensitivity, 20.0}, {T::cellMaxConductance, 0.005916079783099616}, {T::cellDarkConductance, 1.0 / 5300000.0}, {T::cellAttackRate, 1757.7999770641327 / F}, {T::cellReleaseRate, -384701.4608410001 / F}}, 1e-15},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "index " << c.index << ", value " << c.value);
        // All cases run on one model with no reset in between, so state carries over from row to
        // row and a row vouches just for the targets it lists.
        dsp.setParameter (c.index, c.value);

        // The tolerance is absolute up to 1 and relative above it: 30 dB is about 31.6, so 1e-13
        // becomes 3.2e-12. A tolerance of 0.0 demands the exact value.
        for (const auto& [target, expected] : c.targets)
            EXPECT_NEAR (dsp.targetValues[target], expected, c.tolerance * std::max (1.0, std::abs (expected))) << "target " << target;
    }

    // The switch point lies between 0.4 and 0.6. The table left power on, so the false result has
    // to come from this call.
    dsp.setParameter (0, 0.4f);
    EXPECT_FALSE (dsp.powerOn.load());
    dsp.setParameter (0, 0.6f);
    EXPECT_TRUE (dsp.powerOn.load());
    // The last row for index 5 sent 0, so the flag has to be raised by this call and not by an
    // earlier one.
    dsp.setParameter (5, 0.9f);
    EXPECT_TRUE (dsp.externalSidechain);
}

// The cell filter is a 10.6 kHz low-pass times the cell's high-pass: zeros
// at DC and at Nyquist, and at the high-pass corner (prewarped, so exact)
// the high-pass contributes 1 / sqrt 2.
TEST_F (PreparedModel, CellFilterIsLowPassTimesCellHighPass)
{
    // High-pass corners indexed by cell number, in the order of the choice values sent to index 7.
    const double cornersHz[3] = {5.6841051104248335, 4.530195543578696, 0.31830988618379064};

    for (int cell = 0; cell < 3; ++cell)
    {
        SCOPED_TRACE (cell);
        dsp.setParameter (7, (float) cell);
        EXPECT_EQ (dsp.cellType, cell);

        // Five consecutive targets starting at cellFilterB0 hold the filter. Their order is b0,
        // b1, a1, b2, a2, so a1 sits before b2; reordering the enumerators would break this read.
        const double* t = dsp.targetValues + T::cellFilterB0;
        const double b0 = t[0], b1 = t[1], a1 = t[2], b2 = t[3], a2 = t[4];
        // A low-pass zero at Nyquist times a high-pass zero at DC gives (1 + z^-1)(1 - z^-1) = 1 -
        // z^-2. The middle term cancels, so b1 is exactly 0 and b2 is -b0.
        EXPECT_EQ (b1, 0.0);
        // The numerator at z = 1, which is DC.
        EXPECT_NEAR (b0 + b1 + b2, 0.0, 1e-15);
        // The numerator at z = -1, which is Nyquist.
        EXPECT_NEAR (b0 - b1 + b2, 0.0, 1e-15);

        // Magnitude of the biquad at a frequency, found by putting z^-1 = exp(-j 2 pi hz / F) into
        // the transfer function.
        const auto response = [&] (double hz)
        {
            const auto z1 = std::polar (1.0, -2.0 * pi * hz / F);
            return std::abs ((b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1));
        };

        const double fc = cornersHz[cell];
        // Gain of the bilinear low-pass at the high-pass corner, both frequencies prewarped with
        // tan; 66666.67 rad/s is 10.6 kHz. At 5.68 Hz it falls short of 1 by about 1.4e-7, which
        // is more than the 1e-9 tolerance, so the factor cannot be dropped.
        const double lowPass = 1.0 / std::sqrt (1.0 + std::pow (std::tan (pi * fc / F) / std::tan (66666.66666666667 / (2.0 * F)), 2.0));
        EXPECT_NEAR (response (fc), lowPass / std::sqrt (2.0), 1e-9);
    }
}

TEST_F (PreparedModel, ChoiceValuesOutsideTheirListsStayInTheTables)
{
    struct Case
    {
        float value;
        int expected;
    };

    // Fractions are cut, not rounded: 1.5 picks entry 1. Values past the list stop at its ends.
    // The limit has to be applied before the conversion to int, because converting 1e30 or
    // infinity to int is undefined behaviour.
    const Case cases[] = {{0.0f, 0}, {1.5f, 1}, {2.7f, 2}, {3.0f, 2}, {1e30f, 2}, {INFINITY, 2}, {-1.0f, 0}, {-INFINITY, 0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        dsp.setParameter (7, c.value);
        EXPECT_EQ (dsp.cellType, c.expected);
        // The table is indexed by property first and cell second.
        EXPECT_EQ (dsp.targetValues[T::cellSensitivity], cellTable[sensitivity][c.expected]);

        dsp.setParameter (4, c.value);
        EXPECT_EQ (dsp.vuMeterSource, c.expected);
        // Choosing a source steps the meter once, and x1 keeps the newest input, so x1 shows which
        // rest entry was read.
        EXPECT_EQ (dsp.vuMeter.x1, vuRestInput[c.expected]);
    }
}

TEST_F (PreparedModel, IgnoredIndicesAndValuesChangeNothing)
{
    // Leaves the defaults first, so that an ignored call which fell back to a default would show
    // up as a change.
    dsp.setParameter (7, 1.0f);
    dsp.setParameter (9, 0.4f);
    const ParameterState before (dsp);

    // -1 and 10 are the nearest neighbours of the valid range 0 to 9; the other two lie far
    // outside it.
    for (const int index : {-1, 10, 63, 1000})
        dsp.setParameter (index, 1.0f);

    EXPECT_TRUE (ParameterState (dsp) == before);

    // A value that is not a number would poison the smoothed targets for good.
    for (int index = 0; index < 10; ++index)
    {
        // Every valid index is tried, the switches and choices included, where a NaN would
        // otherwise reach a comparison or a conversion to int.
        dsp.setParameter (index, std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE (ParameterState (dsp) == before) << "index " << index;
    }
}

// Float values beyond 0..1 (never sent by the processor) must not drive the
// amplifiers unstable: they translate like the nearest end.
TEST_F (PreparedModel, FloatValuesBeyondTheRangeActAsItsEnds)
{
    // Index 8 is not in this list; its values beyond the range are covered by the translation
    // table.
    for (const int index : {1, 2, 9})
    {
        for (const auto& [outside, end] : {std::pair{1.5f, 1.0f}, std::pair{INFINITY, 1.0f}, std::pair{-2.0f, 0.0f}})
        {
            SCOPED_TRACE (testing::Message() << index << " " << outside);
            // Unlimited, 1.5 on index 1 would give a level of 31.6 and a negative time constant,
            // hence a bandwidth of about -0.45, and a smoother with a negative coefficient does
            // not follow its input.
            dsp.setParameter (index, outside);
            const auto targets = targetsOf (dsp);
            dsp.setParameter (index, end);
            // Compares all targets exactly, not just those of the index that moved, so a side
            // effect on another target fails too.
            EXPECT_EQ (targets, targetsOf (dsp));

            for (double t : targets)
                EXPECT_TRUE (std::isfinite (t));
        }
    }
}

//==============================================================================
TEST (Defaults, EqualSetParameterAtEveryDefault)
{
    // One rate for each oversampling factor, 4, 2 and 1. Bandwidths and cell rates depend on the
    // factor, so the two ways of setting a default are compared at all three.
    for (const double rate : {44100.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        // This model gets its defaults from prepare() alone and is never sent a parameter.
        KalvaneDsp defaults;
        defaults.prepare (rate, 512, 2, 2);

        KalvaneDsp sent;
        sent.prepare (rate, 512, 2, 2);

        // Move every parameter away, then back to its default.
        const float away[10] = {0.0f, 0.7f, 0.9f, 1.0f, 2.0f, 1.0f, 0.1f, 2.0f, 0.9f, 0.2f};
        // The position in the array is the parameter index. This list and the defaults prepare()
        // applies have to be changed together.
        const float defaultValues[10] = {1.0f, 0.0f, 0.25f, 0.0f, 1.0f, 0.0f, 0.8f, 0.0f, 0.5f, 1.0f};

        // Two passes rather than one: all ten parameters are away at the same time before the
        // first goes back, so an effect of one on another would be left behind.
        for (int i = 0; i < 10; ++i)
            sent.setParameter (i, away[i]);

        for (int i = 0; i < 10; ++i)
            sent.setParameter (i, defaultValues[i]);

        // Exact equality requires prepare() and setParameter() to reach a default by the same
        // arithmetic. The meter state is not compared, because each move of index 4 steps its
        // filter and changes the history.
        EXPECT_EQ (targetsOf (sent), targetsOf (defaults));
        EXPECT_EQ (sent.powerOn.load(), defaults.powerOn.load());
        EXPECT_EQ (sent.externalSidechain, defaults.externalSidechain);
        EXPECT_EQ (sent.vuMeterSource, defaults.vuMeterSource);
        EXPECT_EQ (sent.cellType, defaults.cellType);

        // Every coefficient of both sections is compared here, while ParameterState samples only
        // two.
        for (size_t s = 0; s < 2; ++s)
        {
            EXPECT_EQ (sent.emphasisFilter.pending[s].b0, defaults.emphasisFilter.pending[s].b0);
            EXPECT_EQ (sent.emphasisFilter.pending[s].b1, defaults.emphasisFilter.pending[s].b1);
            EXPECT_EQ (sent.emphasisFilter.pending[s].a1, defaults.emphasisFilter.pending[s].a1);
            EXPECT_EQ (sent.emphasisFilter.pending[s].b2, defaults.emphasisFilter.pending[s].b2);
            EXPECT_EQ (sent.emphasisFilter.pending[s].a2, defaults.emphasisFilter.pending[s].a2);
        }

        // The default state itself.
        const double f = defaults.oversamplingFactor * rate;
        const double* t = defaults.targetValues;
        EXPECT_TRUE (defaults.powerOn.load());
        EXPECT_EQ (t[T::power], 1.0);
        // The default 0 for index 1 is not silence: the level bottoms out at 10^-3.
        EXPECT_NEAR (t[T::peakReductionLevel], 0.001, 1e-18);
        EXPECT_NEAR (t[T::peakReductionBandwidth], 1.0 - std::exp (-1.0 / (f * 4.94505e-07)), 1e-15);
        // The default 0.25 for index 2 gives 10^(3 x (0.25 - 1)) = 10^-2.25.
        EXPECT_NEAR (t[T::gainLevel], 0.005623413251903491, 1e-17);
        EXPECT_NEAR (t[T::gainBandwidth], 1.0 - std::exp (-1.0 / (f * 4.922164104403078e-07)), 1e-15);
        EXPECT_EQ (t[T::limitResistance], 0.0);
        EXPECT_EQ (t[T::sidechainBlend], 0.0);
        EXPECT_EQ (t[T::mix], 1.0);
        // The default 0.5 for index 8 is 0 dB, which has to come out as exactly 1.
        EXPECT_EQ (t[T::makeupGain], 1.0);
        EXPECT_EQ (t[T::cellSensitivity], 20.0);
        EXPECT_EQ (defaults.vuMeterSource, 1);
        EXPECT_EQ (defaults.emphasisFilter.gain, 0.35);
    }
}

//==============================================================================
TEST (MeterValue, BeforePrepareAndWithPowerOff)
{
    KalvaneDsp dsp;
    // The latency is known before prepare() and equals the length of 32 that the dry delay ring
    // gets in PrepareTest.
    EXPECT_EQ (dsp.latencySamples, 32);
    EXPECT_EQ (dsp.sampleRate, 41000.0);
    EXPECT_EQ (dsp.blockSize, 0);
    EXPECT_EQ (dsp.numInputs, 0);
    EXPECT_EQ (dsp.numOutputs, 0);
    EXPECT_TRUE (dsp.powerOn.load());

    // The VU coefficients are still zero: the needle rests at its bottom.
    EXPECT_EQ (dsp.getMeterValue (0), 0.052);

    dsp.prepare (44100.0, 512, 2, 2);
    const double rest = 0.7189515744274809;
    EXPECT_EQ (dsp.vuMeter.output.load(), rest);

    // The meter maps its output to position output x 14 on a scale and interpolates between
    // neighbouring points. Rest gives 10.065, so the result lies 6.5 % of the way from 0.709 to
    // 0.774, about 0.7132. The key makes no difference for the three tried.
    for (const int key : {0, 1, 7})
        EXPECT_NEAR (dsp.getMeterValue (key), 0.709 + (0.774 - 0.709) * (rest * 14.0 - 10.0), 1e-12);

    // Output 0 is 1 - cellGain / 0.42144, and a cleared model rests at exactly that gain, so it
    // reads 0.
    EXPECT_EQ (dsp.getOutputParameterValue (0), 0.0);
    EXPECT_EQ (dsp.getOutputParameterValue (1), 0.0);

    dsp.cellGain = 0.1;
    // The quotient is rounded to float before the sum, which is also done in float; without the
    // same casts the exact comparison could fail. A gain of 0.1 reads about 0.763.
    EXPECT_EQ (dsp.getOutputParameterValue (0), (double) (1.0f + (float) (0.1 / -0.4214376590330789)));
    EXPECT_EQ (dsp.getOutputParameterValue (1), 0.0);

    // With power off both readings are forced to 0, although cellGain still holds 0.1 and the
    // needle's powered bottom is 0.052.
    dsp.setParameter (0, 0.0f);
    EXPECT_EQ (dsp.getMeterValue (0), 0.0);
    EXPECT_EQ (dsp.getOutputParameterValue (0), 0.0);
}

// The needle's ballistics: a second-order low-pass at 2 Hz with Q 0.45 at the
// input rate. Its magnitude at the corner equals Q; at DC it is 1.
TEST (MeterValue, VuFilterResponseAndClamping)
{
    for (const double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        KalvaneDsp dsp;
        dsp.prepare (rate, 512, 2, 2);

        const auto& c = dsp.vuMeter.coefficients;
        // The point on the unit circle for the 2 Hz corner, at the input rate and not at the
        // oversampled one.
        const auto z1 = std::polar (1.0, -2.0 * pi * 2.0 / rate);
        EXPECT_NEAR (std::abs ((c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1)), 0.45, 1e-9);
        // 1 + a1 + a2 is tiny at a 2 Hz corner, so rounding shows at 1e-8.
        EXPECT_NEAR ((c.b0 + c.b1 + c.b2) / (1.0 + c.a1 + c.a2), 1.0, 1e-7);

        // Feeds a constant for five seconds. With Q below 0.5 the filter does not ring, and its
        // slower pole has a time constant of about 0.127 s, so some 39 of them pass and nothing of
        // the start is left.
        const auto settle = [&dsp, rate] (double x)
        {
            for (int n = 0; n < (int) (5.0 * rate); ++n)
                dsp.stepVuMeter (x);
        };

        settle (0.3);
        EXPECT_NEAR (dsp.vuMeter.output.load(), 0.3, 1e-7);

        settle (2.0);
        // The published output is not limited, but the y1 and y2 fed back are. With both held at 1
        // and an input of 2, the output settles at 1 + (1 + a1 + a2), about 1 + 8e-8 at 44100 Hz,
        // so it exceeds 1 by very little.
        EXPECT_GT (dsp.vuMeter.output.load(), 1.0);
        EXPECT_LE (dsp.vuMeter.y1, 1.0);
        EXPECT_LE (dsp.vuMeter.y2, 1.0);
        // An output of 1 or more reads the top point of the scale.
        EXPECT_EQ (dsp.getMeterValue (0), 0.965);

        // A decay to silence ends at 0, never on a subnormal, and a single
        // non-finite sample leaves no trace.
        dsp.stepVuMeter (std::numeric_limits<double>::quiet_NaN());
        // If either sample entered the recursion, y1 and y2 would feed it back and the final
        // comparison with 0 would fail.
        dsp.stepVuMeter (INFINITY);

        // The slower pole would take about 90 s to fall to the subnormal range and 95 s to pass
        // through it, so 120 s covers the whole stretch. A shorter run would not test this.
        for (int n = 0; n < (int) (120.0 * rate); ++n)
        {
            dsp.stepVuMeter (0.0);
            const auto& vu = dsp.vuMeter;

            // ASSERT rather than EXPECT ends the test at the first hit; the loop runs over five
            // million steps at 44100 Hz.
            for (const double state : {vu.x1, vu.x2, vu.y1, vu.y2, vu.output.load()})
                ASSERT_NE (std::fpclassify (state), FP_SUBNORMAL) << "step " << n;
        }

        EXPECT_EQ (dsp.vuMeter.output.load(), 0.0);
        EXPECT_EQ (dsp.vuMeter.y1, 0.0);
    }
}

TEST_F (PreparedModel, VuLevelRunsOneStepWithTheSourcesRestInput)
{
    // Begins with source 1, which prepare() leaves selected, so choosing the same source again has
    // to run a step too. The return to 1 at the end repeats it with a different history.
    for (const int source : {1, 0, 2, 1})
    {
        SCOPED_TRACE (source);
        const auto& vu = dsp.vuMeter;
        const auto& c = vu.coefficients;
        const double x = vuRestInput[source];
        // Copied by value before the call, because vu refers to the live state that setParameter()
        // is about to shift.
        const double x1 = vu.x1, x2 = vu.x2, y1 = vu.y1, y2 = vu.y2;

        dsp.setParameter (4, (float) source);

        // The terms are summed in this order because the result is compared exactly and
        // floating-point addition is not associative.
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        EXPECT_EQ (vu.output.load(), y);
        EXPECT_EQ (vu.x1, x);
        EXPECT_EQ (vu.x2, x1);
        // Only the value fed back is limited to 0..1; the output checked above is the raw y.
        EXPECT_EQ (vu.y1, std::clamp (y, 0.0, 1.0));
        EXPECT_EQ (vu.y2, y1);
    }
}

//==============================================================================
// The audio thread must not touch the heap: not for a parameter change (an
// Emphasis move redesigns the emphasis filter) and not for a block.
TEST_F (PreparedModel, SetParameterAndProcessAllocateNothing)
{
    {
        // Proves first that the counter works, since otherwise a count of 0 at the end would mean
        // nothing. operator new is called directly because a compiler may remove a new-expression
        // but not this call. The inner block ends this scope before the measured one begins.
        kalvane::test::AllocationScope allocations;
        ::operator delete (::operator new (16));
        ASSERT_GE (allocations.getCounts().allocations, 1) << "the counting operator new is not installed";
    }

    // The buffers are built before the measured scope opens, so their own allocations are not
    // counted.
    std::vector<float> left (256, 0.25f), right (256, -0.25f);
    std::vector<double> leftD (256, 0.25), rightD (256, -0.25);
    float* channels[] = {left.data(), right.data()};
    double* channelsD[] = {leftD.data(), rightD.data()};

    // Everything from here to the final check is counted, so nothing that allocates, such as a
    // SCOPED_TRACE, may be added in between.
    kalvane::test::AllocationScope allocations;

    for (int step = 0; step <= 20; ++step)
    {
        const float v = (float) step / 20.0f;

        // Indices 3, 4 and 7 cycle through 0, 1 and 2, while the others sweep from 0 to 1 in steps
        // of 0.05.
        for (int index = 0; index < 10; ++index)
            dsp.setParameter (index, index == 3 || index == 4 || index == 7 ? (float) (step % 3) : v);

        // The sweep has just sent low values to index 0 in the early steps, which turn power off.
        // Power is restored so that every block is processed with the model on.
        dsp.setParameter (0, 1.0f);
        // Input and output are the same buffers, so processing in place is covered, in float and
        // in double.
        dsp.process (256, channels, channels);
        dsp.process (256, channelsD, channelsD);
        dsp.processBypassed (256, channels, channels);
        dsp.processBypassed (256, channelsD, channelsD);
        (void) dsp.getMeterValue (0);
        (void) dsp.getOutputParameterValue (0);
    }

    EXPECT_EQ (allocations.getCounts().allocations, 0);
}

} // namespace
} // namespace ORV
