#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace curvegen
{

/** Root of an increasing function within [lo, hi] (f (lo) <= 0 <= f (hi),
    f (hi) may be +inf): regula falsi with the Illinois rule, bisecting while an
    end is not finite. One evaluation per iteration. */
template <typename Function>
double solveIncreasing (Function f, double lo, double hi)
{
    double flo = f (lo), fhi = f (hi);
    int side = 0;
    double x = lo;

    for (int iteration = 0; iteration < 300; ++iteration)
    {
        const bool finiteEnds = std::isfinite (flo) && std::isfinite (fhi) && fhi != flo;
        x = finiteEnds ? (lo * fhi - hi * flo) / (fhi - flo) : 0.5 * (lo + hi);

        if (!(x > lo && x < hi))
            x = 0.5 * (lo + hi);

        const double fx = f (x);

        if (fx == 0.0)
            return x;

        if (fx > 0.0)
        {
            hi = x;
            fhi = fx;

            if (side == 1)
                flo *= 0.5;

            side = 1;
        }
        else
        {
            lo = x;
            flo = fx;

            if (side == -1)
                fhi *= 0.5;

            side = -1;
        }

        if (hi - lo < 1e-14 * std::max (1.0, std::abs (x)))
            break;
    }

    return x;
}

/** Koren's triode equations: plate current from the grid-cathode and the
    plate-cathode voltage. The softplus keeps the current smooth through
    cut-off, where it decays exponentially with the grid voltage. */
struct KorenTriode
{
    double mu = 100.0;   // amplification factor
    double ex = 1.4;     // exponent of the 3/2-power law
    double kg1 = 1060.0; // current scale
    double kp = 600.0;   // sharpness of the cut-off knee
    double kvb = 300.0;  // plate-voltage knee

    /** Natural logarithm of the plate current in amperes, -inf when the plate
        is at or below the cathode. Computed in logarithms so that the current
        far below cut-off (1e-16 A and less) keeps its full relative precision. */
    double logPlateCurrent (double vgk, double vpk) const
    {
        if (!(vpk > 0.0))
            return -std::numeric_limits<double>::infinity();

        const double z = kp * (1.0 / mu + vgk / std::sqrt (kvb + vpk * vpk));
        return std::log (2.0) + ex * (std::log (vpk / kp) + logSoftplus (z)) - std::log (kg1);
    }

    static double softplus (double z) { return z > 30.0 ? z + std::log1p (std::exp (-z)) : std::log1p (std::exp (z)); }

    static double logSoftplus (double z)
    {
        // log (log (1 + e^z)) without losing the tail: log1p (e^z) = e^z (1 - e^z / 2 ...)
        if (z < -30.0)
            return z + std::log1p (-0.5 * std::exp (z));

        return std::log (softplus (z));
    }
};

/** One triode stage on its load line: supply -> plate resistor -> plate;
    cathode -> unbypassed cathode resistor -> ground; the grid is driven
    through a source resistance, so that once it swings positive its own
    current holds it back (grid conduction).

    With the grid-cathode voltage vgk, the plate current I solves
    I = f (vgk, B - (Ra + Rk) I), and vgk solves
    vg + offset = vgk + Rk I + (grid current x source resistance).
    Both right sides rise with their unknown, so each root is unique. */
struct TriodeStage
{
    KorenTriode tube;
    double supply = 275.0;
    double plateResistance = 100000.0;
    double cathodeResistance = 0.0;
    double gridOffset = 0.0;    // the bypassed part of the bias, added to the input
    double gridLoad = 0.0;      // grid-current coefficient x source resistance, V / V^1.5
    double gridKnee = 5.0;      // sharpness of the grid current's onset, 1 / V
    double cathodeReturn = 0.0; // the voltage the cathode resistor returns to

    /** Voltage lost across the grid's source resistance at vgk: a 3/2-power
        law of a softplus, so that it sets in smoothly around vgk = 0. */
    double gridDrop (double vgk) const
    {
        if (gridLoad == 0.0)
            return 0.0;

        return gridLoad * std::pow (KorenTriode::softplus (gridKnee * vgk) / gridKnee, 1.5);
    }

    /** log of the plate current at a given grid-cathode voltage. */
    double logPlateCurrentAt (double vgk) const
    {
        const double loopResistance = plateResistance + cathodeResistance;
        auto residual = [&] (double u)
        { return u - tube.logPlateCurrent (vgk, supply - loopResistance * std::exp (u)); };

        // The root lies below the current of an unloaded tube and below the
        // current that would pull the plate down to the cathode.
        const double hi = std::min (std::log (supply / loopResistance), tube.logPlateCurrent (vgk, supply));
        double lo = hi - 40.0;

        while (residual (lo) > 0.0)
            lo -= 40.0;

        return solveIncreasing (residual, lo, hi);
    }

    /** log of the plate current for the input voltage vg. */
    double logPlateCurrent (double vg) const
    {
        const double drive = vg + gridOffset;
        const double loopResistance = plateResistance + cathodeResistance;

        if (gridLoad == 0.0)
        {
            // Without grid current one equation in the current does: the
            // cathode resistor takes its share of the drive.
            auto residual = [&] (double u)
            {
                const double current = std::exp (u);
                return u - tube.logPlateCurrent (drive - cathodeReturn - cathodeResistance * current, supply - cathodeReturn - loopResistance * current);
            };

            const double hi = std::min (std::log ((supply - cathodeReturn) / loopResistance), tube.logPlateCurrent (drive - cathodeReturn, supply - cathodeReturn));
            double lo = hi - 40.0;

            while (residual (lo) > 0.0)
                lo -= 40.0;

            return solveIncreasing (residual, lo, hi);
        }

        auto residual = [&] (double vgk)
        {
            const double cathode = cathodeResistance == 0.0 ? 0.0 : cathodeResistance * std::exp (logPlateCurrentAt (vgk));
            return vgk + gridDrop (vgk) + cathode - drive;
        };

        const double maxCathode = cathodeResistance * supply / loopResistance;
        double lo = drive - maxCathode - gridDrop (drive) - 1.0;

        while (residual (lo) > 0.0)
            lo -= 10.0;

        return logPlateCurrentAt (solveIncreasing (residual, lo, drive));
    }

    /** Voltage drop across the plate resistor (supply - plate voltage). */
    double plateDrop (double vg) const { return plateResistance * std::exp (logPlateCurrent (vg)); }

    /** Voltage across the cathode resistor (the output of a cathode follower). */
    double cathodeVoltage (double vg) const { return cathodeReturn + cathodeResistance * std::exp (logPlateCurrent (vg)); }
};

} // namespace curvegen
