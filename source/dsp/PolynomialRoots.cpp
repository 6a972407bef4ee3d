#include "PolynomialRoots.h"

#include <Eigen/Eigenvalues>

namespace ORV
{

namespace
{
// Dynamic size with a fixed upper bound: the storage lives inside the
// object, so neither the matrix nor the solver touches the heap.
using CompanionMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, maxPolynomialDegree, maxPolynomialDegree>;

// The companion matrix's eigenvalues are accurate relative to the largest
// root; when the roots span many decades (the emphasis network's reach
// from 0 to 1e9 rad/s) the small ones lose digits. A few Newton steps on
// the polynomial itself, each kept only when it lowers the residual,
// restore them.
std::complex<double> polishRoot (const double* c, int degree, std::complex<double> z) noexcept
{
    const auto evaluate = [c, degree] (std::complex<double> x, std::complex<double>& derivative)
    {
        std::complex<double> value = c[degree];
        derivative = 0.0;

        for (int k = degree - 1; k >= 0; --k)
        {
            derivative = derivative * x + value;
            value = value * x + c[k];
        }

        return value;
    };

    std::complex<double> derivative;
    auto residual = evaluate (z, derivative);

    for (int iteration = 0; iteration < 4 && residual != 0.0 && derivative != 0.0; ++iteration)
    {
        const auto next = z - residual / derivative;
        std::complex<double> nextDerivative;
        const auto nextResidual = evaluate (next, nextDerivative);

        if (!(std::abs (nextResidual) < std::abs (residual)))
            break;

        z = next;
        residual = nextResidual;
        derivative = nextDerivative;
    }

    return z;
}
} // namespace

double findPolynomialRoots (const double* first, const double* last, RootList& roots) noexcept
{
    roots.clear();

    const auto numCoefficients = (int) (last - first);

    if (numCoefficients < 1)
        return 0.0;

    const double reciprocal = 1.0 / first[numCoefficients - 1];

    // A vanishing leading coefficient would put infinities into the companion
    // matrix; the polynomial's true degree is what its roots belong to.
    int degree = numCoefficients - 1;

    while (degree > 0 && first[degree] == 0.0)
        --degree;

    if (degree < 1 || degree > maxPolynomialDegree)
        return reciprocal;

    const double r = degree == numCoefficients - 1 ? reciprocal : 1.0 / first[degree];

    CompanionMatrix companion = CompanionMatrix::Zero (degree, degree);

    for (int i = 0; i + 1 < degree; ++i)
        companion (i + 1, i) = 1.0;

    for (int k = 0; k < degree; ++k)
        companion (k, degree - 1) = -first[k] * r;

    const Eigen::EigenSolver<CompanionMatrix> solver (companion, false);
    const auto& eigenvalues = solver.eigenvalues();

    // A real eigenvalue stays exactly real through the polishing.
    for (int i = 0; i < degree; ++i)
        roots.add (eigenvalues[i].imag() == 0.0 ? std::complex<double> (polishRoot (first, degree, eigenvalues[i]).real(), 0.0)
                                                : polishRoot (first, degree, eigenvalues[i]));

    return reciprocal;
}

void sortRootsByMagnitude (std::complex<double>* first, std::complex<double>* last) noexcept
{
    // Straight insertion: stable, in place, and the lists are short.
    const auto squaredMagnitude = [] (const std::complex<double>& z)
    { return z.real() * z.real() + z.imag() * z.imag(); };

    for (auto* i = first + (first == last ? 0 : 1); i < last; ++i)
    {
        const auto root = *i;
        const double key = squaredMagnitude (root);
        auto* j = i;

        while (j > first && squaredMagnitude (*(j - 1)) > key)
        {
            *j = *(j - 1);
            --j;
        }

        *j = root;
    }
}

} // namespace ORV
