#include "KalvaneDsp.h"
#include "KalvaneDspTestAccess.h"
#include "ModelLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace ORV
{
namespace
{
using T = KalvaneDsp::TargetIndex;

constexpr double pi = 3.141592653589793;
constexpr double oversampledRate = 176400.0; // 44100 Hz x 4

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

/** A model at 44.1 kHz (oversampled rate 176400 Hz), stopped, so that every
    prepare() clears the signal state and snaps the smoothed values. */
struct CellFixture : ::testing::Test
{
    KalvaneDsp dsp;

    CellFixture() { dsp.prepare (44100.0, 512, 2, 2); }

    void setAndClear (const test::Settings& settings)
    {
        test::applySettings (dsp, settings);
        dsp.prepare (44100.0, 512, 2, 2);
    }

    double step (double detector) { return KalvaneDspTestAccess::computeCellGain (dsp, detector); }

    /** Holds the conductance where it is: no attack, no release. */
    void freezeConductance (double siemens)
    {
        dsp.smoothedValues[T::cellAttackRate] = 0.0;
        dsp.smoothedValues[T::cellReleaseRate] = 0.0;
        dsp.cellConductance = siemens;
    }
};

/** The network in resistances, divider by divider: 68k into a node that has
    100k to ground in parallel with Rs + (cell || 100k). Returns {audio gain, node ratio}. */
std::pair<double, double> resistorNetwork (double cellConductance, double darkConductance, double seriesResistance)
{
    const double cell = 1.0 / (cellConductance + darkConductance);
    const double leg = cell * 100000.0 / (cell + 100000.0);
    const double branch = seriesResistance + leg;
    const double node = branch * 100000.0 / (100000.0 + branch);
    const double ratio = node / (node + 68000.0);
    return {ratio * (leg / branch), ratio};
}

//==============================================================================
TEST_F (CellFixture, DarkCellGainsByCellAndMode)
{
    struct Case
    {
        int cell;
        bool limit;
        double gain;
        double feedback;
    };

    const Case cases[] = {
        {0, false, 0.4214376590330789, 0.4214376590330789},
        {1, false, 0.42067943697745797, 0.42067943697745797},
        {2, false, 0.41917114837076874, 0.41917114837076874},
        {0, true, 0.4133860969987857, 0.42475811453509194},
        {1, true, 0.41260797094243395, 0.4240286481758783},
        {2, true, 0.41106047397599405, 0.42257792310532144},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "cell " << c.cell << (c.limit ? " Limit" : " Compress"));
        setAndClear ({{7, (float) c.cell}, {3, c.limit ? 1.0f : 0.0f}});

        // A cell that no light reaches: the light law's target is 0 at any drive.
        dsp.targetValues[T::cellMaxConductance] = 0.0;

        for (int n = 0; n < 1000; ++n)
        {
            const double gain = step (n % 7 == 0 ? 3.0 : 0.0);
            ASSERT_EQ (dsp.cellConductance, 0.0);
            ASSERT_NEAR (gain, c.gain, 2e-16);
        }

        EXPECT_NEAR (dsp.sidechainFeedback, c.feedback, 2e-16);

        const auto [gain, feedback] = resistorNetwork (0.0, dsp.smoothedValues[T::cellDarkConductance], c.limit ? 2700.0 : 0.0);
        EXPECT_NEAR (gain, c.gain, 2e-16);
        EXPECT_NEAR (feedback, c.feedback, 2e-16);
    }

    // The rest value is returned exactly, so the gain-reduction output reads 0 at rest.
    setAndClear ({{7, 0.0f}, {3, 0.0f}});
    dsp.targetValues[T::cellMaxConductance] = 0.0;
    EXPECT_EQ (step (0.0), KalvaneDsp::restCellGain);
    EXPECT_EQ (dsp.getOutputParameterValue (0), 0.0);
}

TEST_F (CellFixture, GainFollowsTheResistorNetworkAtAnyConductance)
{
    // Cell A in Compress mode at the listed conductances.
    const double listed[][2] = {{1e-05, 0.32756489493201485}, {1e-04, 0.10901760737205857}, {1e-03, 0.01421002959975977}};

    for (const auto& [siemens, gain] : listed)
    {
        SCOPED_TRACE (siemens);
        freezeConductance (siemens);
        const double returned = step (0.0);
        EXPECT_NEAR (returned, gain, 1e-15 * gain);
        EXPECT_EQ (dsp.sidechainFeedback, returned); // in Compress mode the audio taps the node
    }

    // Every cell and mode against the divider algebra over eight decades.
    for (int cell = 0; cell < 3; ++cell)
    {
        for (const bool limit : {false, true})
        {
            setAndClear ({{7, (float) cell}, {3, limit ? 1.0f : 0.0f}});

            for (double siemens = 1e-9; siemens < 2.0; siemens *= 3.7)
            {
                SCOPED_TRACE (testing::Message() << "cell " << cell << " limit " << limit << " G " << siemens);
                freezeConductance (siemens);
                const double gain = step (0.0);
                const auto [expectedGain, expectedFeedback] = resistorNetwork (siemens, dsp.smoothedValues[T::cellDarkConductance], limit ? 2700.0 : 0.0);
                EXPECT_NEAR (gain, expectedGain, 1e-14 * expectedGain);
                EXPECT_NEAR (dsp.sidechainFeedback, expectedFeedback, 1e-14 * expectedFeedback);
            }
        }
    }
}

TEST_F (CellFixture, LightLawAttackAndRelease)
{
    for (int cell = 0; cell < 3; ++cell)
    {
        SCOPED_TRACE (cell);
        setAndClear ({{7, (float) cell}});

        // A cell filter that outputs its state alone, held at the sensitivity:
        // the target is maxConductance / e and, from 0, the attack rate applies.
        const double sensitivity = dsp.targetValues[T::cellSensitivity];
        const double maxConductance = dsp.targetValues[T::cellMaxConductance];
        const double attack = dsp.smoothedValues[T::cellAttackRate];
        const double release = dsp.smoothedValues[T::cellReleaseRate];
        dsp.smoothedValues[T::cellFilterB0] = 0.0;
        dsp.smoothedValues[T::cellFilterB1] = 0.0;
        dsp.smoothedValues[T::cellFilterB2] = 0.0;
        dsp.smoothedValues[T::cellFilterA1] = 0.0;
        dsp.smoothedValues[T::cellFilterA2] = 0.0;

        const double target = maxConductance * std::exp (-sensitivity / (sensitivity + 2.220446049250313e-16));
        EXPECT_NEAR (target, maxConductance / std::exp (1.0), 1e-15 * maxConductance);

        dsp.cellFilterState[0] = sensitivity;
        dsp.cellConductance = 0.0;
        step (0.0);
        EXPECT_NEAR (dsp.cellConductance, target * target * attack, 1e-14 * target * target * attack);

        // Above the target the (negative) release rate applies ...
        const double above = target * 1.5;
        dsp.cellFilterState[0] = -sensitivity; // the law reads |M|
        dsp.cellConductance = above;
        step (0.0);
        const double released = above + (target - above) * (target - above) * release;
        EXPECT_NEAR (dsp.cellConductance, released, 1e-14 * above);

        // ... and equal to it, too: nothing moves.
        dsp.cellFilterState[0] = sensitivity;
        dsp.cellConductance = target;
        step (0.0);
        EXPECT_EQ (dsp.cellConductance, target);

        // Far above a target of 0 the release would overshoot below 0: it stops at 0.
        dsp.cellFilterState[0] = 0.0;
        dsp.cellConductance = 10.0;
        step (0.0);
        EXPECT_EQ (dsp.cellConductance, 0.0);
    }
}

TEST_F (CellFixture, DrivesBeyondTheCurvesStayFinite)
{
    for (const double drive : {1e3, -1e3, 1e12, -1e12, 1e300})
    {
        SCOPED_TRACE (drive);
        setAndClear ({{1, 1.0f}});

        for (int n = 0; n < 20000; ++n)
        {
            const double gain = step (n % 2 == 0 ? drive : -drive);
            ASSERT_TRUE (gain > 0.0 && gain <= KalvaneDsp::restCellGain) << n;
        }

        EXPECT_TRUE (std::isfinite (dsp.peakReductionState));
        EXPECT_TRUE (std::isfinite (dsp.sidechainStage1Bias));
        EXPECT_TRUE (std::isfinite (dsp.sidechainStage2Bias));
        EXPECT_TRUE (std::isfinite (dsp.cellFilterState[0]) && std::isfinite (dsp.cellFilterState[1]));
    }
}

//==============================================================================
// Figures of the side chain from a state clear. The stage curves between
// their listed entries are ours, so the figures are asserted within 0.5 dB
// and the deviation is printed.
constexpr double figureToleranceDb = 0.5;

void reportFigure (const char* name, double expectedDb, double actualDb)
{
    std::printf ("    %-34s expected %8.3f dB  got %8.3f dB  deviation %+.3f dB\n", name, expectedDb, actualDb, actualDb - expectedDb);
}

TEST_F (CellFixture, TransientAfterAStateClear)
{
    // Cell A, Compress, Emphasis 0.8 and Peak Rec 0 are the defaults. The
    // emphasis states start at 0 against a first stage at about 104 V: the
    // cell lights although the detector stays at 0.
    const int numSteps = (int) (3.0 * oversampledRate) + 1;
    std::vector<double> gainDb ((size_t) numSteps);

    for (int n = 0; n < numSteps; ++n)
        gainDb[(size_t) n] = decibels (step (0.0) / KalvaneDsp::restCellGain);

    int deepest = 0;

    for (int n = 1; n < numSteps; ++n)
        if (gainDb[(size_t) n] < gainDb[(size_t) deepest])
            deepest = n;

    const double deepestSeconds = (deepest + 1) / oversampledRate;
    std::printf ("    deepest point at %.4f s (expected about 0.115 s)\n", deepestSeconds);
    EXPECT_NEAR (deepestSeconds, 0.115, 0.02);
    reportFigure ("deepest gain", -32.2, gainDb[(size_t) deepest]);
    EXPECT_NEAR (gainDb[(size_t) deepest], -32.2, figureToleranceDb);

    const struct
    {
        double seconds, expectedDb;
    } recovery[] = {{0.2, -6.5}, {0.5, -1.6}, {1.0, -0.7}, {3.0, -0.2}};

    for (const auto& r : recovery)
    {
        char name[64];
        std::snprintf (name, sizeof (name), "gain after %.1f s", r.seconds);
        const double actual = gainDb[(size_t) std::lround (r.seconds * oversampledRate) - 1];
        reportFigure (name, r.expectedDb, actual);
        EXPECT_NEAR (actual, r.expectedDb, figureToleranceDb) << name;
    }
}

TEST_F (CellFixture, SteadyStateGainReductionOfATone)
{
    const struct
    {
        double amplitudeVolts, expectedDb;
    } tones[] = {{0.1, -5.27}, {0.3, -11.03}, {1.0, -17.17}, {3.0, -22.18}};

    const int window = (int) std::lround (0.05 * oversampledRate);

    for (const auto& tone : tones)
    {
        SCOPED_TRACE (tone.amplitudeVolts);
        setAndClear ({{1, 1.0f}}); // Peak Rec 1: level 1, bandwidth 1
        ASSERT_EQ (dsp.smoothedValues[T::peakReductionLevel], 1.0);
        ASSERT_EQ (dsp.smoothedValues[T::peakReductionBandwidth], 1.0);

        double meanDb[3]{};
        const double endSeconds[] = {1.0, 2.0, 4.0};
        double sum = 0.0;
        int next = 0;
        const int last = (int) std::lround (4.0 * oversampledRate);

        for (int n = 0; n < last; ++n)
        {
            const double gain = step (tone.amplitudeVolts * std::sin (2.0 * pi * 1000.0 * n / oversampledRate));
            const int end = (int) std::lround (endSeconds[next] * oversampledRate);

            if (n >= end - window)
                sum += gain;

            if (n == end - 1)
            {
                meanDb[next++] = decibels (sum / window / KalvaneDsp::restCellGain);
                sum = 0.0;
            }
        }

        char name[64];
        std::snprintf (name, sizeof (name), "tone of %.1f V, mean before 2 s", tone.amplitudeVolts);
        reportFigure (name, tone.expectedDb, meanDb[1]);
        std::printf ("      at 1 s %+.4f dB, at 4 s %+.4f dB from the 2 s figure\n", meanDb[0] - meanDb[1], meanDb[2] - meanDb[1]);
        EXPECT_NEAR (meanDb[1], tone.expectedDb, figureToleranceDb);
        EXPECT_NEAR (meanDb[0], meanDb[1], 0.05);
        EXPECT_NEAR (meanDb[2], meanDb[1], 0.05);
    }
}

} // namespace
} // namespace ORV
