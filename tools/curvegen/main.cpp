// Generates source/dsp/StageCurves.cpp: the transfer curves of the model's five
// tube stages, 2048 entries each.
//
// Each curve starts from a triode stage on its load line (Koren's equations),
// fitted to the curve's design values, and is then bent onto them exactly by
// the smoothest correction that meets every condition: the design entries,
// the largest step and where it lies, the half-way crossing, the end steps, and
// the points at which the model's rest state must be a standstill. Finally the
// entries are rounded to ten decimal places and every condition is checked
// again on the rounded table.
//
// Usage: curvegen [--verbose] [--force] [output file]
// Without a file it only prints the report; with one it writes the file when
// every check passes (or always, with --force).

#include "CurveData.h"
#include "LeastSquares.h"
#include "SmoothCorrection.h"
#include "TriodeStage.h"

#include "CurveLookup.h"
#include "StageDesign.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace curvegen
{
namespace
{
bool verbose = false; // --verbose: print every fit start and the fit residuals

//==============================================================================
// The rest state of the model and its designs at the rate the rest state is
// for. The curves must make it a standstill.
constexpr double restRate = ORV::RestState::rate;

// The two gain-stage curves agree within 1e-9 up to this entry.
constexpr int coupledEntries = 424;
constexpr double restSidechainStage1Bias = ORV::RestState::sidechainStage1Bias;
constexpr double restSidechainStage2Bias = ORV::RestState::sidechainStage2Bias;
constexpr double sidechainStage1BiasScale = ORV::StageDesign::sidechainStage1BiasScale;
constexpr double sidechainStage2BiasScale = ORV::StageDesign::sidechainStage2BiasScale;
constexpr double restCellFilterState1 = ORV::RestState::cellFilterState1;
constexpr double restCellFilterState2 = ORV::RestState::cellFilterState2;
constexpr double restGainStage1HighPassState = ORV::RestState::gainStage1HighPassState;
constexpr double restGainStage2HighPassState = ORV::RestState::gainStage2HighPassState;
constexpr double restOutputStageHighPassState = ORV::RestState::outputStageHighPassState;
constexpr double restOutputStageValue = ORV::RestState::outputStageValue;

using FirstOrder = ORV::BiquadCoefficients;

const ORV::StageDesign restDesign = ORV::designStages (restRate);
const FirstOrder gainStage1HighPass = restDesign.gainStage1HighPass;
const FirstOrder gainStage2HighPass = restDesign.gainStage2HighPass;
const FirstOrder outputStageHighPass = restDesign.outputStageHighPass;

// Input positions that the silent model reads, in the model's own arithmetic.
const double sidechainStage1RestPosition = (0.0 - restSidechainStage1Bias) * 0.0714285714 + 0.5;
const double sidechainStage2RestPosition = (0.0 - restSidechainStage2Bias) * 0.025 + 0.5;
const double gainStageRestPosition = 0.0 * 0.0555555556 + 0.5;
const double outputStageRestPosition = (0.0 + restOutputStageValue) * 0.0036363636;

// What the curves must give there: the biases stand still when
// (275 - value) x scale equals the bias, and the high-passes stand still
// when their input is minus state / b0.
const double sidechainStage1RestValue = 275.0 - restSidechainStage1Bias / sidechainStage1BiasScale;
const double sidechainStage2RestValue = 275.0 - restSidechainStage2Bias / sidechainStage2BiasScale;
const double gainStage1RestValue = -restGainStage1HighPassState / gainStage1HighPass.b0;
const double gainStage2RestValue = restOutputStageValue - restGainStage2HighPassState / gainStage2HighPass.b0;
const double outputStageRestValue = restOutputStageValue;

struct RestPoint
{
    double position; // input position 0..1
    double value;    // the curve value the standstill asks for
};

//==============================================================================
struct Table
{
    double values[numEntries];
};

/** One step of the silent model from its rest state, in the model's own
    arithmetic: how far each state moves. */
struct RestReport
{
    double stage1Value, stage1Mismatch, stage1BiasStep;
    double stage2Value, stage2Mismatch, stage2BiasStep;
    double cellFilterOutput, cellFilterState1Step, cellFilterState2Step;
    double gainStage1Output, gainStage1StateStep;
    double gainStage2Output, gainStage2StateStep;
    double outputStageValueStep, outputStageOutput, outputStageStateStep;
};

RestReport restReport (const Table& sc1, const Table& sc2, const Table& g1, const Table& g2, const Table& out)
{
    RestReport r{};
    const double stage1Coefficient = restDesign.sidechainStage1BiasCoefficient;
    const double stage2Coefficient = restDesign.sidechainStage2BiasCoefficient;

    const double a = restSidechainStage1Bias;
    r.stage1Value = ORV::lookupCurve (sc1.values, (0.0 - a) * 0.0714285714 + 0.5);
    r.stage1Mismatch = (275.0 - r.stage1Value) * sidechainStage1BiasScale - a;
    r.stage1BiasStep = (r.stage1Mismatch * stage1Coefficient + a) - a;

    const double h = restSidechainStage2Bias;
    r.stage2Value = ORV::lookupCurve (sc2.values, (0.0 - h) * 0.025 + 0.5);
    r.stage2Mismatch = (275.0 - r.stage2Value) * sidechainStage2BiasScale - h;
    r.stage2BiasStep = (r.stage2Mismatch * stage2Coefficient + h) - h;

    // The cell filter of Cell A.
    const FirstOrder cellFilter = ORV::designCellFilter (0, restRate);
    const double b0 = cellFilter.b0, b1 = cellFilter.b1, a1 = cellFilter.a1, b2 = cellFilter.b2, a2 = cellFilter.a2;
    const double m = b0 * r.stage2Value + restCellFilterState1;
    r.cellFilterOutput = m;
    r.cellFilterState1Step = (b1 * r.stage2Value - a1 * m + restCellFilterState2) - restCellFilterState1;
    r.cellFilterState2Step = (b2 * r.stage2Value - a2 * m) - restCellFilterState2;

    const double y1 = ORV::lookupCurve (g1.values, 0.0 * 0.0555555556 + 0.5);
    const double z1 = gainStage1HighPass.b0 * y1 + restGainStage1HighPassState;
    r.gainStage1Output = z1;
    r.gainStage1StateStep = (gainStage1HighPass.b1 * y1 - gainStage1HighPass.a1 * z1) - restGainStage1HighPassState;

    const double y2 = ORV::lookupCurve (g2.values, z1 * 0.0555555556 + 0.5) - restOutputStageValue;
    const double z2 = gainStage2HighPass.b0 * y2 + restGainStage2HighPassState;
    r.gainStage2Output = z2;
    r.gainStage2StateStep = (gainStage2HighPass.b1 * y2 - gainStage2HighPass.a1 * z2) - restGainStage2HighPassState;

    const double o = ORV::lookupCurve (out.values, (z2 + restOutputStageValue) * 0.0036363636);
    r.outputStageValueStep = o - restOutputStageValue;
    const double z3 = outputStageHighPass.b0 * o + restOutputStageHighPassState;
    r.outputStageOutput = z3;
    r.outputStageStateStep = (outputStageHighPass.b1 * o - outputStageHighPass.a1 * z3) - restOutputStageHighPassState;
    return r;
}

//==============================================================================
/** A warp of a curve's values in which its fit residuals are measured:
    t = forward (v), v = value (t), and dv / dt. */
struct Warp
{
    std::function<double (double)> forward;
    std::function<double (double)> value;
    std::function<double (double)> slope;
};

// Warps. A falling curve is fitted in t = log ((S - v) / v): both its
// cut-off tail (S - v down to 1e-10) and its saturated end (v down to 1.25)
// count in proportion to their own scale. The rising output curve is nearly
// straight and is fitted in volts.
Warp fallingWarp (double supply)
{
    return {[supply] (double v)
            { return std::log ((supply - v) / v); },
            [supply] (double t)
            { return supply / (1.0 + std::exp (t)); },
            [supply] (double t)
            {
                const double e = std::exp (t);
                return -supply * e / ((1.0 + e) * (1.0 + e));
            }};
}

Warp identityWarp()
{
    return {[] (double v)
            { return v; },
            [] (double t)
            { return t; },
            [] (double)
            { return 1.0; }};
}

/** Distance below the supply of a falling curve's value at t, without the
    cancellation of supply - value. */
double dropFromWarped (double supply, double t)
{
    const double e = std::exp (t);
    return supply * e / (1.0 + e);
}

//==============================================================================
/** A stage model: the warped curve value at an input position x in 0..1. */
using WarpedModel = std::function<double (double)>;

struct CurveJob
{
    const CurveData* data;
    double inputScale;
    Warp warp;
    RestPoint rest;
    double anchorTolerance;                          // in warped units: how closely the fit should follow the design values
    double stepTolerance;                            // relative: how closely the fit should follow the end steps
    const std::vector<double>* modelSteps = nullptr; // the fitted stage's steps, once there are some
};

double listedValue (const CurveData& data, int anchor) { return unitsToDouble (parseUnits (data.anchors[anchor])); }

double steepestStep (const CurveData& data) { return unitsToDouble (parseUnits (data.steepestStepText)); }

double halfwayValue (const CurveData& data)
{
    return 0.5 * (listedValue (data, 0) + listedValue (data, numAnchors - 1));
}

/** Appends the fit residuals of one curve: design values, largest step (value
    and place), half-way crossing, end steps and the rest point. */
void appendFitResiduals (std::vector<double>& r, const CurveJob& job, const WarpedModel& model)
{
    const CurveData& d = *job.data;
    auto valueAt = [&] (double entry)
    { return job.warp.value (model (entry / lastEntry)); };

    for (int a = 0; a < numAnchors; ++a)
    {
        const double listed = listedValue (d, a);
        const double t = job.warp.forward (listed);
        // A design value near the supply is only known to its rounding.
        const double rounding = 0.5e-10 / std::abs (job.warp.slope (t));
        const double sigma = std::sqrt (job.anchorTolerance * job.anchorTolerance + rounding * rounding);
        r.push_back ((model (anchorEntries[a] / (double) lastEntry) - t) / sigma);
    }

    const double s = steepestStep (d);
    const int k = d.steepestEntry;
    auto step = [&] (double entry)
    { return valueAt (entry + 1) - valueAt (entry); };
    r.push_back ((step (k) - s) / (2e-3 * std::abs (s)));

    // Where the steps peak: the vertex of a parabola through three steps 16 entries apart.
    const double h = 16.0;
    const double sm = step (k - h), s0 = step (k), sp = step (k + h);
    const double curvature = sm - 2.0 * s0 + sp;
    double vertex = std::abs (curvature) > 0.0 ? h * (sm - sp) / (2.0 * curvature) : 3.0 * h;
    vertex = std::clamp (vertex, -3.0 * h, 3.0 * h);
    r.push_back (vertex / 2.0);

    if (d.halfwayEntry >= 0)
    {
        const double half = halfwayValue (d);
        const double a = valueAt (d.halfwayEntry), b = valueAt (d.halfwayEntry + 1);
        const double offset = std::clamp ((half - a) / (b - a), -20.0, 20.0) - 0.5;
        r.push_back (offset / 2.0);
    }

    if (d.firstStepTolerance > 0.0)
        r.push_back ((step (0) / d.firstStep - 1.0) / job.stepTolerance);

    if (d.lastStepTolerance > 0.0)
        r.push_back ((step (lastEntry - 1) / d.lastStep - 1.0) / job.stepTolerance);

    r.push_back ((model (job.rest.position) - job.warp.forward (job.rest.value)) / (0.1 * job.anchorTolerance));
}

//==============================================================================
// Stage families: how a parameter vector becomes a stage. Tube constants are
// fitted as logarithms so that they stay positive.
KorenTriode tubeFrom (const Eigen::VectorXd& p)
{
    KorenTriode t;
    t.mu = std::exp (p[0]);
    t.ex = std::exp (p[1]);
    t.kg1 = std::exp (p[2]);
    t.kp = std::exp (p[3]);
    t.kvb = std::exp (p[4]);
    return t;
}

/** Soft pulls toward the constants of real triodes, so that a fit cannot buy
    a slightly closer match with a stage no tube could make. */
void appendTubePriors (std::vector<double>& r, const Eigen::VectorXd& p)
{
    r.push_back ((p[1] - std::log (1.4)) / 0.05);  // ex near Child's 3/2 law as real triodes show it
    r.push_back ((p[4] - std::log (300.0)) / 1.0); // kvb within a factor of e of 300 V^2
}

Eigen::VectorXd tubeStart (double mu, double ex, double kg1, double kp, double kvb, std::initializer_list<double> extra)
{
    Eigen::VectorXd p (5 + (Eigen::Index) extra.size());
    p << std::log (mu), std::log (ex), std::log (kg1), std::log (kp), std::log (kvb);
    Eigen::Index i = 5;

    for (double e : extra)
        p[i++] = e;

    return p;
}

/** Plate-loaded stage: the curve is the plate voltage against the grid
    voltage (x - 0.5) / inputScale. p = tube, grid offset, then at the given
    indices log cathode resistance, log grid load and log grid knee (an index
    < 0 leaves the part out). */
TriodeStage plateStage (const Eigen::VectorXd& p, double supply, double plateResistance, int cathodeParameter, int gridLoadParameter, int gridKneeParameter)
{
    TriodeStage s;
    s.tube = tubeFrom (p);
    s.supply = supply;
    s.plateResistance = plateResistance;
    s.gridOffset = p[5];
    s.cathodeResistance = cathodeParameter >= 0 ? std::exp (p[cathodeParameter]) : 0.0;
    s.gridLoad = gridLoadParameter >= 0 ? std::exp (p[gridLoadParameter]) : 0.0;
    s.gridKnee = gridKneeParameter >= 0 ? std::exp (p[gridKneeParameter]) : 5.0;
    return s;
}

WarpedModel plateModel (const TriodeStage& stage, double inputScale)
{
    return [stage, inputScale] (double x)
    {
        const double drop = stage.plateDrop ((x - 0.5) / inputScale);
        return std::log (drop) - std::log (stage.supply - drop);
    };
}

/** Cathode follower: the grid takes the input level x / inputScale directly;
    the curve is the cathode voltage. p = tube, grid offset, log Rk, log Ra. */
TriodeStage followerStage (const Eigen::VectorXd& p)
{
    TriodeStage s;
    s.tube = tubeFrom (p);
    s.supply = 275.0;
    s.gridOffset = p[5];
    s.cathodeResistance = std::exp (p[6]);
    s.plateResistance = std::exp (p[7]);
    s.cathodeReturn = p[8];
    return s;
}

WarpedModel followerModel (const TriodeStage& stage, double inputScale)
{
    return [stage, inputScale] (double x)
    { return stage.cathodeVoltage (x / inputScale); };
}

struct FitResult
{
    Eigen::VectorXd parameters;
    double cost = std::numeric_limits<double>::infinity();
};

FitResult fitFamily (const std::vector<Eigen::VectorXd>& starts, const Residuals& residuals)
{
    FitResult best;

    for (const auto& start : starts)
    {
        Eigen::VectorXd p = start;
        const double cost = levenbergMarquardt (residuals, p, 600);

        if (verbose)
            std::printf ("  fit from start %d: cost %.6g\n", (int) (&start - starts.data()), cost);

        if (cost < best.cost)
            best = {p, cost};
    }

    if (verbose)
    {
        const Eigen::VectorXd r = residuals (best.parameters);
        std::printf ("  weighted residuals of the best fit:");

        for (Eigen::Index i = 0; i < r.size(); ++i)
            std::printf (" %.3g", r[i]);

        std::printf ("\n");
    }

    return best;
}

Eigen::VectorXd toVector (const std::vector<double>& r)
{
    Eigen::VectorXd v ((Eigen::Index) r.size());

    for (size_t i = 0; i < r.size(); ++i)
        v[(Eigen::Index) i] = std::isfinite (r[i]) ? r[i] : 1e6;

    return v;
}

//==============================================================================
/** The conditions a curve must meet, as linear conditions on its table. */
std::vector<TableCondition> curveConditions (const CurveJob& job)
{
    const CurveData& d = *job.data;
    std::vector<TableCondition> conditions;
    const double sign = d.rising ? 1.0 : -1.0;

    {
        for (int a = 0; a < numAnchors; ++a)
        {
            const double listed = listedValue (d, a);
            const double drop = d.supply - listed;
            TableCondition c{std::string ("design value at ") + std::to_string (anchorEntries[a]), {{anchorEntries[a], 1.0}}, listed, listed};

            // Within 5e-8 of the supply a design value is only known to its
            // rounding; the tail's own shape decides within that.
            if (!d.rising && drop < 5e-8)
            {
                c.lo = listed - 0.45e-10;
                c.hi = listed + 0.45e-10;
                c.margin = 0.05e-10;
            }

            conditions.push_back (c);
        }
    }

    const int k = d.steepestEntry;
    const double s = steepestStep (d);
    conditions.push_back ({"largest step", {{k + 1, 1.0}, {k, -1.0}}, s, s});
    // The steps on either side of the largest are equal: the bend sits in its middle.
    conditions.push_back ({"bend centred", {{k, 1.0}, {k - 1, -1.0}, {k + 2, -1.0}, {k + 1, 1.0}}, 0.0, 0.0});

    if (d.halfwayEntry >= 0)
    {
        const double half = halfwayValue (d);
        const double big = 1e6;
        // Falling: entry k above half, entry k+1 below; rising the other way.
        TableCondition before{"half-way crossing (before)", {{d.halfwayEntry, -sign}}, -sign * half + 1e-6, big};
        TableCondition after{"half-way crossing (after)", {{d.halfwayEntry + 1, sign}}, sign * half + 1e-6, big};
        before.margin = after.margin = 1e-4;
        conditions.push_back (before);
        conditions.push_back (after);
    }

    if (d.firstStepTolerance > 0.0)
        conditions.push_back ({"first step", {{1, 1.0}, {0, -1.0}}, d.firstStep - d.firstStepTolerance, d.firstStep + d.firstStepTolerance});

    if (d.lastStepTolerance > 0.0)
        conditions.push_back ({"last step", {{lastEntry, 1.0}, {lastEntry - 1, -1.0}}, d.lastStep - d.lastStepTolerance, d.lastStep + d.lastStepTolerance});

    // One bend: the steps grow toward the largest and shrink after it. Each
    // change of step may come close to zero but keeps its sign; it is held
    // only where the smooth correction would turn it.
    const std::vector<double>& modelSteps = *job.modelSteps;

    for (int e = 1; e < lastEntry; ++e)
    {
        if (e == k || e == k + 1) // fixed by the largest step and its centring
            continue;

        const double modelChange = modelSteps[(size_t) e] - modelSteps[(size_t) e - 1];
        const double least = std::min (1e-9, 0.5 * std::abs (modelChange));
        const double big = 1e6;
        TableCondition c{"one bend at " + std::to_string (e), {{e + 1, sign}, {e, -2.0 * sign}, {e - 1, sign}}, least, big, 0.0};

        if (e > k)
        {
            c.lo = -big;
            c.hi = -least;
        }

        conditions.push_back (c);
    }

    const double p = job.rest.position * lastEntry;
    const int i = (int) p;
    const double f = p - i;
    conditions.push_back ({"rest point", {{i, 1.0 - f}, {i + 1, f}}, job.rest.value, job.rest.value});
    return conditions;
}

//==============================================================================
struct FinalCurve
{
    const CurveData* data;
    double inputScale;
    SteppedTable smooth;             // corrected, before rounding
    std::vector<double> model;       // the fitted stage alone
    std::vector<std::int64_t> units; // rounded, in 1e-10
    Table table;                     // what is stored
    std::vector<std::string> notes;
};

void roundCurve (FinalCurve& c)
{
    c.units.resize (numEntries);

    for (int k = 0; k < numEntries; ++k)
    {
        const long double units = (long double) c.smooth.start * 1e10L + (long double) c.smooth.offsets[(size_t) k] * 1e10L;
        c.units[(size_t) k] = (std::int64_t) std::llround (units);
    }
}

void refreshTable (FinalCurve& c)
{
    for (int k = 0; k < numEntries; ++k)
        c.table.values[k] = unitsToDouble (c.units[(size_t) k]);
}

/** Nudges the two entries around a rest point by whole 1e-10 units so that
    the model's own lookup at the rest position holds its state still in
    double arithmetic, or else comes as close as it can; among equals the
    smallest nudge wins. The entry with the larger share in the interpolation
    moves by up to coarseReach units, the other by up to fineReach (an entry
    of a design value stays put). The nudges stay far below the entries'
    steps and their changes of step. */
template <typename StateStep, typename Mismatch>
void refineRestPoint (FinalCurve& c, double position, bool upperFixed, int coarseReach, int fineReach, StateStep stateStep, Mismatch mismatch)
{
    const double p = position > 1.0 ? (double) lastEntry : position * lastEntry;
    const int i = (int) p;
    const int j = std::min (i, lastEntry - 1) + 1;
    const bool upperIsFine = !upperFixed && p - i < 0.5;
    const int fine = upperIsFine ? j : i, coarse = upperIsFine ? i : j;

    if (upperFixed)
        coarseReach = 0;

    const std::int64_t uf = c.units[(size_t) fine], uc = c.units[(size_t) coarse];

    struct Score
    {
        bool moving;
        double mismatch;
        int nudge;
        bool operator<(const Score& o) const
        {
            return moving != o.moving ? !moving : (mismatch != o.mismatch ? mismatch < o.mismatch : nudge < o.nudge);
        }
    };

    auto evaluate = [&] (int df, int dc)
    {
        c.table.values[fine] = unitsToDouble (uf + df);
        c.table.values[coarse] = unitsToDouble (uc + dc);
        return std::make_pair (stateStep (c.table) != 0.0, mismatch (c.table));
    };

    Score best{true, std::numeric_limits<double>::infinity(), 0};
    int bestFine = 0, bestCoarse = 0;

    for (int dc = -coarseReach; dc <= coarseReach; ++dc)
    {
        // The mismatch is linear in the fine entry: aim, then search around the aim.
        const double m0 = evaluate (0, dc).second, m1 = evaluate (1, dc).second;
        const double aim = m1 != m0 ? std::clamp (std::round (-m0 / (m1 - m0)), (double) -fineReach, (double) fineReach) : 0.0;

        for (int df = (int) aim - 4; df <= (int) aim + 4; ++df)
        {
            if (std::abs (df) > fineReach)
                continue;

            const auto [moving, m] = evaluate (df, dc);
            const Score candidate{moving, std::abs (m), std::abs (df) + std::abs (dc)};

            if (candidate < best)
            {
                best = candidate;
                bestFine = df;
                bestCoarse = dc;
            }
        }
    }

    c.units[(size_t) fine] = uf + bestFine;
    c.units[(size_t) coarse] = uc + bestCoarse;
    refreshTable (c);
    c.notes.push_back ("rest point: entries " + std::to_string (std::min (fine, coarse)) + " and " + std::to_string (std::max (fine, coarse)) + " nudged by " + std::to_string (fine < coarse ? bestFine : bestCoarse) + " and " + std::to_string (fine < coarse ? bestCoarse : bestFine) + " x 1e-10");
}

//==============================================================================
// Checks on the stored table.
struct Checker
{
    int failures = 0;

    void check (bool ok, const char* format, ...) __attribute__ ((format (printf, 3, 4)))
    {
        va_list args;
        va_start (args, format);
        std::printf ("  [%s] ", ok ? " ok " : "FAIL");
        std::vprintf (format, args);
        std::printf ("\n");
        va_end (args);

        if (!ok)
            ++failures;
    }
};

void checkCurve (Checker& checker, const FinalCurve& c)
{
    const CurveData& d = *c.data;
    const double* v = c.table.values;
    std::printf ("\n%s (input scale %s)\n", d.name, d.inputScaleText);

    int bendsHeld = 0;

    for (const auto& note : c.notes)
    {
        if (note.rfind ("enforced one bend", 0) == 0)
            ++bendsHeld;
        else
            std::printf ("  note: %s\n", note.c_str());
    }

    if (bendsHeld > 0)
        std::printf ("  note: %d changes of step held at their sign (one bend)\n", bendsHeld);

    double worstAnchor = 0.0, worstSmooth = 0.0;

    for (int a = 0; a < numAnchors; ++a)
    {
        worstAnchor = std::max (worstAnchor, std::abs (v[anchorEntries[a]] - listedValue (d, a)));
        worstSmooth = std::max (worstSmooth, std::abs (c.smooth[(size_t) anchorEntries[a]] - listedValue (d, a)));
    }

    checker.check (worstAnchor == 0.0, "design values: stored exactly (max deviation %.3g; before rounding %.3g)", worstAnchor, worstSmooth);

    std::vector<double> step (lastEntry);

    for (int k = 0; k < lastEntry; ++k)
        step[(size_t) k] = v[k + 1] - v[k];

    const double sign = d.rising ? 1.0 : -1.0;

    if (d.supply == 205.0)
    {
        int zeroSteps = 0, risingSteps = 0, firstStrict = -1;

        for (int k = 0; k < lastEntry; ++k)
        {
            if (k < 104 && step[(size_t) k] == 0.0)
                ++zeroSteps;

            if (step[(size_t) k] > 0.0)
                ++risingSteps;
        }

        for (int k = lastEntry - 1; k >= 0 && step[(size_t) k] < 0.0; --k)
            firstStrict = k;

        checker.check (risingSteps == 0, "never rises (%d rising steps)", risingSteps);
        checker.check (zeroSteps == 83, "%d of the first 104 steps are exactly 0", zeroSteps);
        checker.check (firstStrict <= 104, "falls strictly from entry %d on", firstStrict);
    }
    else
    {
        int wrong = 0;

        for (double s : step)
            if (!(sign * s > 0.0))
                ++wrong;

        checker.check (wrong == 0, "%s strictly (%d steps against)", d.rising ? "rises" : "falls", wrong);
    }

    int extreme = 0;

    for (int k = 1; k < lastEntry; ++k)
        if (sign * step[(size_t) k] > sign * step[(size_t) extreme])
            extreme = k;

    const double stated = steepestStep (d);
    checker.check (extreme == d.steepestEntry && std::abs (step[(size_t) extreme] - stated) < 1e-9,
                   "largest step %.10f between entries %d and %d (stated %.10f at %d; neighbours %+.3g, %+.3g)",
                   step[(size_t) extreme], extreme, extreme + 1, stated, d.steepestEntry,
                   step[(size_t) extreme - 1] - step[(size_t) extreme], step[(size_t) extreme + 1] - step[(size_t) extreme]);

    // One bend: the steps grow toward the largest and shrink after it. Steps
    // that differ by less than the rounding are left out.
    int bends = 0, lastSign = 0;

    for (int k = 1; k < lastEntry; ++k)
    {
        const double change = sign * (step[(size_t) k] - step[(size_t) k - 1]);

        if (std::abs (change) < 5e-10)
            continue;

        const int s = change > 0.0 ? 1 : -1;

        if (lastSign != 0 && s != lastSign)
            ++bends;

        lastSign = s;
    }

    checker.check (bends == 1, "one bend (%d turns of the step sequence beyond rounding)", bends);

    const double half = halfwayValue (d);
    int crossing = -1;

    for (int k = 0; k < lastEntry && crossing < 0; ++k)
        if ((v[k] - half) * (v[k + 1] - half) <= 0.0)
            crossing = k;

    if (d.halfwayEntry >= 0)
        checker.check (crossing == d.halfwayEntry, "half-way value %.8f crossed between entries %d and %d (stated %d)", half, crossing, crossing + 1, d.halfwayEntry);
    else
        std::printf ("  [info] half-way value %.8f crossed between entries %d and %d\n", half, crossing, crossing + 1);

    if (d.firstStepTolerance > 0.0)
        checker.check (std::abs (step[0] - d.firstStep) <= d.firstStepTolerance, "first step %.6g (stated %.6g)", step[0], d.firstStep);
    else
        std::printf ("  [info] first step %.6g\n", step[0]);

    if (d.lastStepTolerance > 0.0)
        checker.check (std::abs (step[lastEntry - 1] - d.lastStep) <= d.lastStepTolerance, "last step %.6g (stated %.6g)", step[lastEntry - 1], d.lastStep);
    else
        std::printf ("  [info] last step %.6g\n", step[lastEntry - 1]);

    // Smoothness: the correction must not add kinks. Compare the largest
    // change of step (second difference) with that of the fitted stage alone.
    double worstKink = 0.0, modelKink = 0.0;
    int worstAt = 0;

    for (int k = 1; k + 1 < numEntries; ++k)
    {
        const double third = k + 2 < numEntries ? (v[k + 2] - 3.0 * v[k + 1] + 3.0 * v[k] - v[k - 1]) : 0.0;
        const double modelThird = k + 2 < numEntries ? (c.model[(size_t) k + 2] - 3.0 * c.model[(size_t) k + 1] + 3.0 * c.model[(size_t) k] - c.model[(size_t) k - 1]) : 0.0;

        if (std::abs (third) > worstKink)
        {
            worstKink = std::abs (third);
            worstAt = k;
        }

        modelKink = std::max (modelKink, std::abs (modelThird));
    }

    std::printf ("  [info] largest third difference %.3g at entry %d (fitted stage alone: %.3g)\n", worstKink, worstAt, modelKink);

    double worstFit = 0.0;
    int worstFitAt = 0;

    for (int k = 0; k < numEntries; ++k)
    {
        const double deviation = std::abs (c.smooth[(size_t) k] - c.model[(size_t) k]);

        if (deviation > worstFit)
        {
            worstFit = deviation;
            worstFitAt = k;
        }
    }

    std::printf ("  [info] correction added to the fitted stage: at most %.4g V (entry %d)\n", worstFit, worstFitAt);
    std::printf ("  [info] fitted stage minus design value:");

    for (int a = 0; a < numAnchors; ++a)
        std::printf (" %d:%.3g", anchorEntries[a], c.model[(size_t) anchorEntries[a]] - listedValue (d, a));

    std::printf ("\n");
}

//==============================================================================
void writeCurves (const std::string& path, const std::vector<FinalCurve>& curves)
{
    std::ostringstream out;
    out << "// Generated by tools/curvegen (see its README.md): the transfer curves of the\n"
           "// model's five tube stages. Do not edit by hand; change the generator and rerun it.\n"
           "#include \"ModelTables.h\"\n\n"
           "namespace ORV\n{\n\n"
           "// clang-format off\n";

    for (const auto& c : curves)
    {
        out << "const StageCurve " << c.data->name << " = { " << c.data->inputScaleText << ", {\n";

        for (int k = 0; k < numEntries; ++k)
        {
            out << (k % 4 == 0 ? "    " : " ") << unitsToText (c.units[(size_t) k]) << (k + 1 < numEntries ? "," : "");

            if (k % 4 == 3 || k + 1 == numEntries)
                out << "\n";
        }

        out << "} };\n\n";
    }

    out << "// clang-format on\n\n} // namespace ORV\n";

    std::ofstream file (path, std::ios::binary);
    file << out.str();
}

void printParameters (const char* name, const TriodeStage& s)
{
    std::printf ("%s: mu %.6g, ex %.6g, kg1 %.6g, kp %.6g, kvb %.6g; supply %.0f V, Ra %.6g ohm, Rk %.6g ohm (returned to %.6g V), grid offset %.6g V, grid load %.6g, grid knee %.6g / V\n",
                 name, s.tube.mu, s.tube.ex, s.tube.kg1, s.tube.kp, s.tube.kvb, s.supply, s.plateResistance, s.cathodeResistance, s.cathodeReturn, s.gridOffset, s.gridLoad, s.gridKnee);
}

} // namespace
} // namespace curvegen

int main (int argc, char** argv)
{
    using namespace curvegen;

    std::string outputPath;
    bool force = false;

    for (int a = 1; a < argc; ++a)
    {
        const std::string argument = argv[a];

        if (argument == "--verbose")
            verbose = true;
        else if (argument == "--force")
            force = true;
        else
            outputPath = argument;
    }

    const CurveJob sc1Job{&sidechainStage1Data, 0.0714285714, fallingWarp (275.0), {sidechainStage1RestPosition, sidechainStage1RestValue}, 2e-3, 3e-2};
    const CurveJob sc2Job{&sidechainStage2Data, 0.025, fallingWarp (275.0), {sidechainStage2RestPosition, sidechainStage2RestValue}, 2e-3, 3e-2};
    const CurveJob g1Job{&gainStage1Data, 0.0555555556, fallingWarp (205.0), {gainStageRestPosition, gainStage1RestValue}, 2e-3, 3e-2};
    const CurveJob g2Job{&gainStage2Data, 0.0555555556, fallingWarp (205.0), {gainStageRestPosition, gainStage2RestValue}, 2e-3, 3e-2};
    const CurveJob outJob{&outputStageData, 0.0036363636, identityWarp(), {outputStageRestPosition, outputStageRestValue}, 1e-3, 1e-3};

    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    std::printf ("Stage curve generator\n\nRest points (176400 Hz):\n");
    std::printf ("  sidechainStage1Curve at x = %.12f (entry %.4f): %.12f V\n", sc1Job.rest.position, sc1Job.rest.position * lastEntry, sc1Job.rest.value);
    std::printf ("  sidechainStage2Curve at x = %.12f (entry %.4f): %.12f V\n", sc2Job.rest.position, sc2Job.rest.position * lastEntry, sc2Job.rest.value);
    std::printf ("  gainStage1Curve      at x = 0.5 (mean of entries 1023, 1024): %.12f V\n", g1Job.rest.value);
    std::printf ("  gainStage2Curve      at x = 0.5 (mean of entries 1023, 1024): %.12f V\n", g2Job.rest.value);
    std::printf ("  outputStageCurve     at x = %.12f (entry %.4f): %.12f V\n\n", outJob.rest.position, outJob.rest.position * lastEntry, outJob.rest.value);

    // --- Fits ---------------------------------------------------------------
    // Starting points: the published constants of three common triodes and
    // one in between; the grid current starts weak with a soft onset.
    const double startLoad = std::log (1.0), startKnee = std::log (5.0);
    const std::vector<Eigen::VectorXd> plateStarts = {
        tubeStart (100.0, 1.4, 1060.0, 600.0, 300.0, {0.0}),
        tubeStart (60.0, 1.35, 460.0, 300.0, 300.0, {0.0}),
        tubeStart (21.5, 1.3, 1180.0, 84.0, 300.0, {0.0}),
        tubeStart (40.0, 1.4, 800.0, 250.0, 300.0, {0.0}),
    };

    // The side-chain stages: their slow biases are outside the curves, which
    // map the grid-cathode voltage to the plate voltage. The first keeps a
    // small unbypassed cathode resistor.
    auto fitPlate = [&] (const CurveJob& job, double plateResistance, bool withCathodeResistor)
    {
        std::vector<Eigen::VectorXd> starts;

        for (const auto& start : plateStarts)
        {
            if (!withCathodeResistor)
                starts.push_back (start);

            for (double rk : {500.0, 3000.0})
            {
                if (!withCathodeResistor)
                    break;

                Eigen::VectorXd p (7);
                p << start, std::log (rk);
                starts.push_back (p);
            }
        }

        const int cathode = withCathodeResistor ? 6 : -1;
        const Residuals residuals = [&] (const Eigen::VectorXd& p)
        {
            std::vector<double> r;
            appendFitResiduals (r, job, plateModel (plateStage (p, job.data->supply, plateResistance, cathode, -1, -1), job.inputScale));
            appendTubePriors (r, p);
            return toVector (r);
        };

        return plateStage (fitFamily (starts, residuals).parameters, job.data->supply, plateResistance, cathode, -1, -1);
    };

    const TriodeStage sc1Stage = fitPlate (sc1Job, 220000.0, true);
    printParameters ("sidechainStage1Curve stage", sc1Stage);
    const TriodeStage sc2Stage = fitPlate (sc2Job, 100000.0, false);
    printParameters ("sidechainStage2Curve stage", sc2Stage);

    // The two gain stages share their tube, plate resistor and bias and differ
    // in cathode degeneration, which acts in proportion to the current: far
    // below cut-off the two curves coincide. The first one's grid also
    // conducts into its source once driven positive.
    std::vector<Eigen::VectorXd> gainStarts;

    for (const auto& start : plateStarts)
    {
        Eigen::VectorXd p (10);
        p << start.head (5), -0.4, std::log (100.0), std::log (1000.0), startLoad, startKnee;
        gainStarts.push_back (p);
    }

    auto gainStages = [] (const Eigen::VectorXd& p)
    {
        return std::make_pair (plateStage (p, 205.0, 100000.0, 6, 8, 9), plateStage (p, 205.0, 100000.0, 7, -1, -1));
    };

    const Residuals gainResiduals = [&] (const Eigen::VectorXd& p)
    {
        const auto [first, second] = gainStages (p);
        std::vector<double> r;
        appendFitResiduals (r, g1Job, plateModel (first, g1Job.inputScale));
        appendFitResiduals (r, g2Job, plateModel (second, g2Job.inputScale));
        appendTubePriors (r, p);
        r.push_back ((p[9] - std::log (5.0)) / 1.0); // grid current setting in over some 0.2 V
        return toVector (r);
    };

    const auto [g1Stage, g2Stage] = gainStages (fitFamily (gainStarts, gainResiduals).parameters);
    printParameters ("gainStage1Curve stage", g1Stage);
    printParameters ("gainStage2Curve stage", g2Stage);

    std::vector<Eigen::VectorXd> followerStarts;

    for (const auto& start : plateStarts)
    {
        for (double cathodeReturn : {0.0, -50.0})
        {
            Eigen::VectorXd p (9);
            p << start.head (5), 0.0, std::log (47000.0), std::log (1000.0), cathodeReturn;
            followerStarts.push_back (p);
        }
    }

    const Residuals followerResiduals = [&] (const Eigen::VectorXd& p)
    {
        std::vector<double> r;
        appendFitResiduals (r, outJob, followerModel (followerStage (p), outJob.inputScale));
        appendTubePriors (r, p);
        r.push_back ((p[6] - std::log (47000.0)) / 1.0); // a cathode resistor of tens of kilohms
        r.push_back ((p[7] - std::log (1000.0)) / 2.0);  // and at most a small plate resistor
        return toVector (r);
    };

    const TriodeStage outStage = followerStage (fitFamily (followerStarts, followerResiduals).parameters);
    printParameters ("outputStageCurve stage (cathode follower)", outStage);

    // --- Corrections ----------------------------------------------------------
    std::vector<FinalCurve> curves;

    using ConditionBuilder = std::function<std::vector<TableCondition> (const CurveJob&)>;

    auto correct = [&] (CurveJob job, const WarpedModel& model, const ConditionBuilder& buildConditions)
    {
        FinalCurve c;
        c.data = job.data;
        c.inputScale = job.inputScale;
        const CurveData& d = *job.data;
        std::vector<double> t ((size_t) numEntries);

        for (int k = 0; k < numEntries; ++k)
        {
            t[(size_t) k] = model (k / (double) lastEntry);
            c.model.push_back (job.warp.value (t[(size_t) k]));
        }

        // Steps from the drops below the supply, which keep their precision in a cut-off tail.
        std::vector<double> steps ((size_t) lastEntry);

        for (int k = 0; k < lastEntry; ++k)
            steps[(size_t) k] = d.rising ? c.model[(size_t) k + 1] - c.model[(size_t) k]
                                         : dropFromWarped (d.supply, t[(size_t) k]) - dropFromWarped (d.supply, t[(size_t) k + 1]);

        const double start = d.rising ? c.model[0] : d.supply - dropFromWarped (d.supply, t[0]);
        job.modelSteps = &steps;

        if (!smoothStepCorrection (steps, start, buildConditions (job), c.smooth, c.notes))
            c.notes.push_back ("correction FAILED");

        roundCurve (c);
        refreshTable (c);
        curves.push_back (c);
    };

    const ConditionBuilder standardConditions = [] (const CurveJob& job)
    { return curveConditions (job); };
    correct (sc1Job, plateModel (sc1Stage, sc1Job.inputScale), standardConditions);
    correct (sc2Job, plateModel (sc2Stage, sc2Job.inputScale), standardConditions);
    correct (g1Job, plateModel (g1Stage, g1Job.inputScale), standardConditions);

    {
        // The second gain stage follows the first, plus the difference of the
        // two stages, up to entry 424, where the two differ by 1e-9; its design
        // values there come out of that. The difference grows with the square
        // of the current; it is scaled to the 1e-9 at entry 424, which the
        // design values beyond (entry 512 on) then take over.
        const auto m1 = plateModel (g1Stage, g1Job.inputScale);
        const auto m2 = plateModel (g2Stage, g2Job.inputScale);
        const auto& first = curves.back();
        std::vector<double> target ((size_t) coupledEntries + 1);
        auto modelDifference = [&] (int k)
        {
            const double x = k / (double) lastEntry;
            return dropFromWarped (205.0, m1 (x)) - dropFromWarped (205.0, m2 (x));
        };

        const double scale = std::min (1.0, 0.97e-9 / modelDifference (coupledEntries));
        std::printf ("gain stages: modelled difference %.4g at 384, %.4g at 424, %.4g at 512 (design values: %.4g); scaled by %.4f\n",
                     modelDifference (384), modelDifference (coupledEntries), modelDifference (512),
                     listedValue (gainStage2Data, 4) - listedValue (gainStage1Data, 4), scale);

        for (int k = 0; k <= coupledEntries; ++k)
            target[(size_t) k] = first.smooth[(size_t) k] + scale * modelDifference (k);

        const ConditionBuilder coupled = [&target] (const CurveJob& job)
        {
            std::vector<TableCondition> conditions = curveConditions (job);
            conditions.erase (std::remove_if (conditions.begin(), conditions.end(), [] (const TableCondition& c)
                                              { return c.terms.size() == 1 && c.terms[0].first <= coupledEntries && c.what.rfind ("design", 0) == 0; }),
                              conditions.end());
            conditions.push_back ({"follows the first gain stage", {{0, 1.0}}, target[0], target[0]});

            for (int k = 0; k < coupledEntries; ++k)
            {
                const double step = target[(size_t) k + 1] - target[(size_t) k];
                conditions.push_back ({"follows the first gain stage", {{k + 1, 1.0}, {k, -1.0}}, step, step});
            }

            return conditions;
        };

        correct (g2Job, m2, coupled);
    }

    // The output stage keeps a slope of 0.125 per entry or more up to entry 1865.
    correct (outJob, followerModel (outStage, outJob.inputScale), [] (const CurveJob& job)
             {
                 std::vector<TableCondition> conditions = curveConditions (job);
                 conditions.push_back ({"slope up to 1865", {{1865, 1.0}, {1864, -1.0}}, 0.125 + 1e-7, 1.0, 1e-6});
                 conditions.push_back ({"slope after 1865", {{1866, 1.0}, {1865, -1.0}}, 0.0, 0.125 - 1e-7, 1e-6});
                 return conditions; });

    // --- Rest points on the rounded tables ------------------------------------
    FinalCurve& sc1 = curves[0];
    FinalCurve& sc2 = curves[1];
    FinalCurve& g1 = curves[2];
    FinalCurve& g2 = curves[3];
    FinalCurve& out = curves[4];

    const double stage1Coefficient = restDesign.sidechainStage1BiasCoefficient;
    const double stage2Coefficient = restDesign.sidechainStage2BiasCoefficient;
    auto biasStep = [] (double mismatch, double coefficient, double bias)
    { return (mismatch * coefficient + bias) - bias; };

    auto stage1Mismatch = [] (const Table& t)
    { return (275.0 - ORV::lookupCurve (t.values, sidechainStage1RestPosition)) * sidechainStage1BiasScale - restSidechainStage1Bias; };
    refineRestPoint (
        sc1, sidechainStage1RestPosition, false, 40, 2000, [&] (const Table& t)
        { return biasStep (stage1Mismatch (t), stage1Coefficient, restSidechainStage1Bias); },
        stage1Mismatch);

    auto stage2Mismatch = [] (const Table& t)
    { return (275.0 - ORV::lookupCurve (t.values, sidechainStage2RestPosition)) * sidechainStage2BiasScale - restSidechainStage2Bias; };
    refineRestPoint (
        sc2, sidechainStage2RestPosition, false, 40, 100, [&] (const Table& t)
        { return biasStep (stage2Mismatch (t), stage2Coefficient, restSidechainStage2Bias); },
        stage2Mismatch);

    // A high-pass stands still when its state does; its output is then the
    // mismatch, which the next stage sees.
    auto highPassStep = [] (const FirstOrder& hp, double input, double state)
    {
        const double output = hp.b0 * input + state;
        return (hp.b1 * input - hp.a1 * output) - state;
    };

    refineRestPoint (
        g1, gainStageRestPosition, true, 0, 6, [&] (const Table& t)
        { return highPassStep (gainStage1HighPass, ORV::lookupCurve (t.values, gainStageRestPosition), restGainStage1HighPassState); },
        [] (const Table& t)
        { return gainStage1HighPass.b0 * ORV::lookupCurve (t.values, gainStageRestPosition) + restGainStage1HighPassState; });

    const double z1 = restReport (sc1.table, sc2.table, g1.table, g2.table, out.table).gainStage1Output;
    const double g2Position = z1 * 0.0555555556 + 0.5;
    refineRestPoint (
        g2, g2Position, true, 0, 6, [&] (const Table& t)
        { return highPassStep (gainStage2HighPass, ORV::lookupCurve (t.values, g2Position) - restOutputStageValue, restGainStage2HighPassState); },
        [&] (const Table& t)
        { return gainStage2HighPass.b0 * (ORV::lookupCurve (t.values, g2Position) - restOutputStageValue) + restGainStage2HighPassState; });

    const double z2 = restReport (sc1.table, sc2.table, g1.table, g2.table, out.table).gainStage2Output;
    const double outPosition = (z2 + restOutputStageValue) * 0.0036363636;
    auto outMismatch = [&] (const Table& t)
    { return ORV::lookupCurve (t.values, outPosition) - restOutputStageValue; };
    refineRestPoint (out, outPosition, false, 300, 2000, outMismatch, outMismatch);

    // --- Report ---------------------------------------------------------------
    Checker checker;

    for (size_t i = 0; i < curves.size(); ++i)
        checkCurve (checker, curves[i]);

    {
        int worst = -1;
        double worstDifference = 0.0;

        for (int k = 0; k <= coupledEntries; ++k)
        {
            const double difference = std::abs (g1.table.values[k] - g2.table.values[k]);

            if (difference > worstDifference)
            {
                worstDifference = difference;
                worst = k;
            }
        }

        int firstApart = -1;

        for (int k = 0; k < numEntries && firstApart < 0; ++k)
            if (std::abs (g1.table.values[k] - g2.table.values[k]) > 1e-9 + 1e-13)
                firstApart = k;

        std::printf ("\ngain stages together\n");
        checker.check (worstDifference <= 1e-9 + 1e-13, "equal within 1e-9 up to entry 424 (largest difference %.3g at %d; first entry beyond 1e-9: %d)", worstDifference, worst, firstApart);
    }

    {
        const double* v = out.table.values;
        int lastWide = -1;

        for (int k = 0; k < lastEntry; ++k)
            if (v[k + 1] - v[k] >= 0.125)
                lastWide = k + 1;

        bool wideUpTo = true;

        for (int k = 0; k < 1865; ++k)
            wideUpTo = wideUpTo && v[k + 1] - v[k] >= 0.125;

        std::printf ("\noutputStageCurve slope\n");
        checker.check (wideUpTo && lastWide == 1865, "steps of 0.125 or more up to entry %d (stated 1865)", lastWide);
    }

    const RestReport rest = restReport (sc1.table, sc2.table, g1.table, g2.table, out.table);
    std::printf ("\nRest state, one silent step at 176400 Hz (how far each state moves):\n");
    std::printf ("  sidechainStage1Curve value %.12f; (275 - value) / 220 - bias = %.3g; bias step %.3g\n", rest.stage1Value, rest.stage1Mismatch, rest.stage1BiasStep);
    std::printf ("  sidechainStage2Curve value %.12f; (275 - value) x 0.047 - bias = %.3g; bias step %.3g\n", rest.stage2Value, rest.stage2Mismatch, rest.stage2BiasStep);
    std::printf ("  cell filter output %.3g; state steps %.3g, %.3g\n", rest.cellFilterOutput, rest.cellFilterState1Step, rest.cellFilterState2Step);
    std::printf ("  gain stage 1 high-pass output %.3g; state step %.3g\n", rest.gainStage1Output, rest.gainStage1StateStep);
    std::printf ("  gain stage 2 high-pass output %.3g; state step %.3g\n", rest.gainStage2Output, rest.gainStage2StateStep);
    std::printf ("  output stage value step %.3g; high-pass output %.3g; state step %.3g\n", rest.outputStageValueStep, rest.outputStageOutput, rest.outputStageStateStep);

    checker.check (std::abs (rest.stage1Mismatch) < 1e-12 && std::abs (rest.stage2Mismatch) < 1e-12, "side-chain biases stand still");
    checker.check (std::abs (rest.gainStage1Output) < 1e-10 && std::abs (rest.gainStage2Output) < 1e-10 && std::abs (rest.outputStageValueStep) < 1e-10,
                   "audio stages stand still");

    std::printf ("\n%s: %d check(s) failed\n", checker.failures == 0 ? "PASS" : "FAIL", checker.failures);

    if (!outputPath.empty() && (checker.failures == 0 || force))
    {
        writeCurves (outputPath, curves);
        std::printf ("wrote %s\n", outputPath.c_str());
    }

    return checker.failures == 0 ? 0 : 1;
}
