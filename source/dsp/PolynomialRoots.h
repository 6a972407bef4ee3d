#pragma once

#include <complex>

namespace ORV
{

/** Highest polynomial degree that findPolynomialRoots() solves. */
constexpr int maxPolynomialDegree = 8;

/**
    A list of at most maxPolynomialDegree complex roots in fixed storage, so
    that root finding allocates nothing. A real root has an imaginary part of
    exactly 0.
*/
struct RootList
{
    std::complex<double> values[maxPolynomialDegree];
    int size = 0;

    /** Appends a root; a full list ignores it. */
    void add (std::complex<double> root) noexcept
    {
        if (size < maxPolynomialDegree)
            values[size++] = root;
    }

    void clear() noexcept { size = 0; }

    const std::complex<double>& operator[] (int i) const noexcept { return values[i]; }
    std::complex<double>* begin() noexcept { return values; }
    std::complex<double>* end() noexcept { return values + size; }
    const std::complex<double>* begin() const noexcept { return values; }
    const std::complex<double>* end() const noexcept { return values + size; }
};

/**
    Finds the roots of c[0] + c[1] s + ... + c[d] s^d, given as the coefficient
    range [first, last) with the lowest power first, as the eigenvalues of its
    companion matrix. Replaces the content of roots with the d roots in the
    solver's order and returns 1 / c[d].

    Highest-power coefficients that are exactly 0 are dropped before solving,
    so such a polynomial yields the roots of its true degree (the result is
    still 1 / c[d]). A polynomial of degree 0, or of a degree above
    maxPolynomialDegree, leaves the list empty. Allocates nothing.
*/
double findPolynomialRoots (const double* first, const double* last, RootList& roots) noexcept;

/** Sorts roots in place by ascending squared magnitude (re^2 + im^2); roots of
    equal squared magnitude keep their order. Allocates nothing. */
void sortRootsByMagnitude (std::complex<double>* first, std::complex<double>* last) noexcept;

} // namespace ORV
