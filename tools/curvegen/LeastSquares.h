/*
 * Fits parameters by repeated damped linear solves. The outer loop linearises the residuals around
 * p; the inner loop tries steps from that one Jacobian, raising the damping until a step lowers
 * the cost. p, r and cost change together, on accepted steps only, so they describe the same point
 * on return.
 */
#pragma once

#include <Eigen/Dense>

#include <cmath>
#include <functional>

namespace curvegen
{

using Residuals = std::function<Eigen::VectorXd (const Eigen::VectorXd&)>;

/** Levenberg-Marquardt on a residual vector, with a forward-difference
    Jacobian. Deterministic: no random restarts, fixed step rules. Returns the
    final sum of squares; p is updated in place. */
inline double levenbergMarquardt (const Residuals& residuals, Eigen::VectorXd& p, int maxIterations = 400)
{
    Eigen::VectorXd r = residuals (p);
    double cost = r.squaredNorm();
    double lambda = 1e-3;

    // A non-finite starting cost skips the loop and is returned with p untouched; fitFamily's
    // comparison then rejects that start.
    for (int iteration = 0; iteration < maxIterations && std::isfinite (cost); ++iteration)
    {
        Eigen::MatrixXd jacobian (r.size(), p.size());

        for (Eigen::Index j = 0; j < p.size(); ++j)
        {
            Eigen::VectorXd q = p;
            // Relative above 1, absolute below: p[j] = 2000 gives h = 0.002, p[j] = 0.01 gives
            // 1e-6.
            const double h = 1e-6 * std::max (1.0, std::abs (p[j]));
            q[j] += h;
            jacobian.col (j) = (residuals (q) - r) / h;
        }

        const Eigen::MatrixXd normal = jacobian.transpose() * jacobian;
        const Eigen::VectorXd gradient = jacobian.transpose() * r;
        bool improved = false;

        for (int attempt = 0; attempt < 30 && !improved; ++attempt)
        {
            Eigen::MatrixXd damped = normal;
            // The 1e-12 keeps some damping on a parameter that moves no residual, whose diagonal
            // entry is 0.
            damped.diagonal() += lambda * (normal.diagonal().array() + 1e-12).matrix();
            const Eigen::VectorXd step = damped.ldlt().solve (-gradient);
            const Eigen::VectorXd candidate = p + step;
            const Eigen::VectorXd rc = residuals (candidate);
            const double candidateCost = rc.squaredNorm();

            if (std::isfinite (candidateCost) && candidateCost < cost)
            {
                // cost is above 0 here, since a smaller sum of squares exists.
                const double gain = (cost - candidateCost) / cost;
                p = candidate;
                r = rc;
                cost = candidateCost;
                lambda = std::max (lambda / 3.0, 1e-12);
                improved = true;

                if (gain < 1e-10)
                    return cost;
            }
            else
            {
                // Thirty rejections raise lambda by 4^30, about 1e18, shrinking the step toward
                // nothing.
                lambda *= 4.0;
            }
        }

        if (!improved)
            break;
    }

    return cost;
}

} // namespace curvegen
