#pragma once

#include <Eigen/Sparse>
#include <Eigen/SparseLU>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace curvegen
{

/** A linear condition on the table values: lo <= sum of coefficient x v[entry] <= hi
    (lo == hi for an equality). */
struct TableCondition
{
    std::string what;
    std::vector<std::pair<int, double>> terms;
    double lo = 0.0;
    double hi = 0.0;
    double margin = -1.0; // how far inside a broken bound to pin; < 0: a tenth of the range

    bool isEquality() const { return lo == hi; }

    template <typename Table>
    double evaluate (const Table& table) const;
};

/** A table built from its first value and its steps. The steps are kept
    apart from the first value so that a tail that moves by 1e-12 per entry
    keeps its precision next to a first value of 205. */
struct SteppedTable
{
    double start = 0.0;
    std::vector<double> offsets; // value k = start + offsets[k]; offsets[0] = 0

    double operator[] (size_t k) const { return start + offsets[k]; }
    size_t size() const { return offsets.size(); }
};

template <typename Table>
double TableCondition::evaluate (const Table& table) const
{
    // Sum the offsets and the first value apart: a change of step in a tail
    // (coefficients summing to 0) then loses nothing to the first value.
    double offsets = 0.0, weight = 0.0;

    for (const auto& [entry, coefficient] : terms)
    {
        offsets += coefficient * table.offsets[(size_t) entry];
        weight += coefficient;
    }

    return weight * table.start + offsets;
}

/** Bends a model curve onto a set of conditions by correcting the logarithm
    of its steps: step k becomes modelStep[k] x exp (g[k]), with the smoothest
    g (least sum of squared second differences) that meets the conditions. The
    steps keep their signs, so a falling model stays falling, and a smooth g
    adds no kink. The first value is free too, held near the model's by a
    light tie.

    Range conditions are enforced only when the smooth solution breaks them:
    they then become equalities at the broken bound, pulled inside by their
    margin. Returns false when the conditions could not be met; notes names
    every range that had to be enforced. */
inline bool smoothStepCorrection (const std::vector<double>& modelSteps,
                                  double modelStart,
                                  std::vector<TableCondition> conditions,
                                  SteppedTable& result,
                                  std::vector<std::string>& notes)
{
    const int numSteps = (int) modelSteps.size();
    const int numValues = numSteps + 1;
    const int startVariable = numSteps;
    std::vector<double> g ((size_t) numSteps, 0.0);
    double start = modelStart;
    std::vector<bool> active (conditions.size());
    std::vector<double> pinned (conditions.size());

    for (size_t i = 0; i < conditions.size(); ++i)
    {
        active[i] = conditions[i].isEquality();
        pinned[i] = conditions[i].lo;
    }

    auto build = [&]
    {
        SteppedTable t;
        t.start = start;
        t.offsets.assign ((size_t) numValues, 0.0);

        for (int k = 0; k < numSteps; ++k)
            t.offsets[(size_t) k + 1] = t.offsets[(size_t) k] + modelSteps[(size_t) k] * std::exp (g[(size_t) k]);

        return t;
    };

    for (int round = 0; round < 40; ++round)
    {
        // Newton on the conditions with the active set held fixed.
        for (int iteration = 0; iteration < 40; ++iteration)
        {
            const SteppedTable table = build();
            std::vector<Eigen::Triplet<double>> triplets;
            std::vector<double> rhs;

            for (int k = 1; k + 1 < numSteps; ++k)
            {
                const int idx[3] = {k - 1, k, k + 1};
                const double d[3] = {1.0, -2.0, 1.0};

                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                        triplets.emplace_back (idx[a], idx[b], d[a] * d[b]);
            }

            triplets.emplace_back (startVariable, startVariable, 1e-6);

            int row = numValues;

            for (size_t i = 0; i < conditions.size(); ++i)
            {
                if (!active[i])
                    continue;

                const auto& condition = conditions[i];
                const double violation = pinned[i] - condition.evaluate (table);

                // d value[e] / d g[j] = step j for j < e; d value[e] / d start = 1.
                std::vector<double> weightAfter ((size_t) numValues + 1, 0.0);
                double startCoefficient = 0.0;

                for (const auto& [entry, coefficient] : condition.terms)
                {
                    weightAfter[(size_t) entry] += coefficient;
                    startCoefficient += coefficient;
                }

                for (int j = numValues - 1; j >= 0; --j)
                    weightAfter[(size_t) j] += weightAfter[(size_t) j + 1];

                std::vector<std::pair<int, double>> linear;
                double target = violation;
                double scale = std::abs (startCoefficient);

                for (int j = 0; j < numSteps; ++j)
                {
                    const double w = weightAfter[(size_t) j + 1];

                    if (w == 0.0)
                        continue;

                    const double a = w * (table.offsets[(size_t) j + 1] - table.offsets[(size_t) j]);
                    linear.emplace_back (j, a);
                    target += a * g[(size_t) j];
                    scale = std::max (scale, std::abs (a));
                }

                if (startCoefficient != 0.0)
                {
                    linear.emplace_back (startVariable, startCoefficient);
                    target += startCoefficient * start;
                }

                for (const auto& [variable, a] : linear)
                {
                    triplets.emplace_back (row, variable, a / scale);
                    triplets.emplace_back (variable, row, a / scale);
                }

                rhs.push_back (target / scale);
                ++row;
            }

            Eigen::SparseMatrix<double> kkt (row, row);
            kkt.setFromTriplets (triplets.begin(), triplets.end());
            kkt.makeCompressed();

            Eigen::VectorXd b = Eigen::VectorXd::Zero (row);
            b[startVariable] = 1e-6 * modelStart;

            for (size_t i = 0; i < rhs.size(); ++i)
                b[numValues + (Eigen::Index) i] = rhs[i];

            Eigen::SparseLU<Eigen::SparseMatrix<double>> lu;
            lu.compute (kkt);

            if (lu.info() != Eigen::Success)
            {
                notes.push_back ("correction: singular condition set");
                result = build();
                return false;
            }

            // Two rounds of iterative refinement: the smoothness term is badly
            // conditioned over 2047 steps, and a plain solve leaves noise in g.
            Eigen::VectorXd solution = lu.solve (b);

            for (int refinement = 0; refinement < 2; ++refinement)
                solution += lu.solve (b - kkt * solution);
            double change = std::abs (solution[startVariable] - start);

            for (int k = 0; k < numSteps; ++k)
            {
                change = std::max (change, std::abs (solution[k] - g[(size_t) k]));
                g[(size_t) k] = solution[k];
            }

            start = solution[startVariable];

            // Newton converges in a few steps down to a noise floor near 1e-10 in g.
            if (change < 1e-9)
                break;
        }

        // Enforce every range that the smooth solution breaks, then solve again.
        const SteppedTable table = build();
        bool changed = false;

        for (size_t i = 0; i < conditions.size(); ++i)
        {
            if (active[i])
                continue;

            const double value = conditions[i].evaluate (table);
            const double margin = conditions[i].margin >= 0.0 ? conditions[i].margin : 0.1 * (conditions[i].hi - conditions[i].lo);

            if (value < conditions[i].lo || value > conditions[i].hi)
            {
                pinned[i] = value < conditions[i].lo ? conditions[i].lo + margin : conditions[i].hi - margin;
                active[i] = true;
                changed = true;
                notes.push_back ("enforced " + conditions[i].what);
            }
        }

        if (!changed)
        {
            result = table;
            return true;
        }
    }

    notes.push_back ("correction: active set did not settle");
    result = build();
    return false;
}

} // namespace curvegen
