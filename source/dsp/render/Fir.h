#pragma once

#include "render/Math.h"

namespace ORV::render
{
namespace
{

/*  The two FIR loops: fixed trip counts and contiguous reads (the rings'
    doubled storage gives every window as one run). Each sum is split into
    interleaved partial sums, so that its additions form several short
    dependency chains instead of one long one; every variant forms the same
    partial sums and combines them in the same order.
*/

/** Partial sums per interpolator phase: tap k goes to partial k mod 3. */
constexpr int interpolatorPartials = 3;
static_assert (upsamplerLength % interpolatorPartials == 0, "the interpolator's partial sums need equal lengths");

/** The interpolator's phases for the newest input sample: phase p is
    the sum over k of taps[k][p] x newest[-k], as three partial sums (taps
    k = r, r + 3, r + 6, ... in order) added as (s0 + s1) + s2. */
template <int factor>
ORV_ALWAYS_INLINE void interpolate (const double (&taps)[upsamplerLength][factor], const double* newest, double* phases) noexcept
{
#if KALVANE_RENDER_AVX2
    if constexpr (factor == 4)
    {
        __m256d sum[interpolatorPartials];

        for (int r = 0; r < interpolatorPartials; ++r)
            sum[r] = _mm256_setzero_pd();

        KALVANE_UNROLL (11)
        for (int k = 0; k < upsamplerLength; k += interpolatorPartials)
            for (int r = 0; r < interpolatorPartials; ++r)
                sum[r] = _mm256_add_pd (sum[r], _mm256_mul_pd (_mm256_load_pd (&taps[k + r][0]), _mm256_broadcast_sd (newest - k - r)));

        _mm256_storeu_pd (phases, _mm256_add_pd (_mm256_add_pd (sum[0], sum[1]), sum[2]));
        return;
    }
#endif

#if KALVANE_RENDER_SSE2
    if constexpr (factor % 2 == 0)
    {
        __m128d sum[interpolatorPartials][factor / 2];

        for (int r = 0; r < interpolatorPartials; ++r)
            for (int v = 0; v < factor / 2; ++v)
                sum[r][v] = _mm_setzero_pd();

        KALVANE_UNROLL (11)
        for (int k = 0; k < upsamplerLength; k += interpolatorPartials)
        {
            for (int r = 0; r < interpolatorPartials; ++r)
            {
                const __m128d x = _mm_set1_pd (newest[-k - r]);

                for (int v = 0; v < factor / 2; ++v)
                    sum[r][v] = _mm_add_pd (sum[r][v], _mm_mul_pd (_mm_load_pd (&taps[k + r][2 * v]), x));
            }
        }

        for (int v = 0; v < factor / 2; ++v)
            _mm_storeu_pd (phases + 2 * v, _mm_add_pd (_mm_add_pd (sum[0][v], sum[1][v]), sum[2][v]));

        return;
    }
#endif

    double sum[interpolatorPartials][factor] = {};

    for (int k = 0; k < upsamplerLength; k += interpolatorPartials)
        for (int r = 0; r < interpolatorPartials; ++r)
            for (int p = 0; p < factor; ++p)
                sum[r][p] += taps[k + r][p] * newest[-k - r];

    for (int p = 0; p < factor; ++p)
        phases[p] = (sum[0][p] + sum[1][p]) + sum[2][p];
}

/** Partial sums of the decimator: window element q goes to partial q mod 16. */
constexpr int decimatorPartials = 16;

/** The decimator's sums over windows of length taps (oldest sample first),
    one per window, each tap vector loaded once for all of them: for each
    window, sixteen interleaved partial sums over the first length / 16 x 16
    terms, combined as t[r] = (p[r] + p[4 + r]) + (p[8 + r] + p[12 + r]),
    (t[0] + t[1]) + (t[2] + t[3]), then the remaining terms in order. */
template <int length, int numWindows>
ORV_ALWAYS_INLINE void decimateWindows (const double* taps, const double* const (&windows)[numWindows], double (&sums)[numWindows]) noexcept
{
    constexpr int blocked = length / decimatorPartials * decimatorPartials;
    alignas (32) double t[numWindows][4];

#if KALVANE_RENDER_AVX2
    __m256d partial[numWindows][4];

    for (int w = 0; w < numWindows; ++w)
        for (int v = 0; v < 4; ++v)
            partial[w][v] = _mm256_setzero_pd();

    KALVANE_UNROLL (8)
    for (int q = 0; q < blocked; q += decimatorPartials)
    {
        for (int v = 0; v < 4; ++v)
        {
            const __m256d tap = _mm256_load_pd (taps + q + 4 * v);

            for (int w = 0; w < numWindows; ++w)
                partial[w][v] = _mm256_add_pd (partial[w][v], _mm256_mul_pd (tap, _mm256_loadu_pd (windows[w] + q + 4 * v)));
        }
    }

    for (int w = 0; w < numWindows; ++w)
        _mm256_store_pd (t[w], _mm256_add_pd (_mm256_add_pd (partial[w][0], partial[w][1]), _mm256_add_pd (partial[w][2], partial[w][3])));
#elif KALVANE_RENDER_SSE2
    __m128d partial[numWindows][8];

    for (int w = 0; w < numWindows; ++w)
        for (int u = 0; u < 8; ++u)
            partial[w][u] = _mm_setzero_pd();

    KALVANE_UNROLL (8)
    for (int q = 0; q < blocked; q += decimatorPartials)
    {
        for (int u = 0; u < 8; ++u)
        {
            const __m128d tap = _mm_load_pd (taps + q + 2 * u);

            for (int w = 0; w < numWindows; ++w)
                partial[w][u] = _mm_add_pd (partial[w][u], _mm_mul_pd (tap, _mm_loadu_pd (windows[w] + q + 2 * u)));
        }
    }

    for (int w = 0; w < numWindows; ++w)
    {
        const __m128d* p = partial[w];
        _mm_store_pd (t[w], _mm_add_pd (_mm_add_pd (p[0], p[2]), _mm_add_pd (p[4], p[6])));
        _mm_store_pd (t[w] + 2, _mm_add_pd (_mm_add_pd (p[1], p[3]), _mm_add_pd (p[5], p[7])));
    }
#else
    for (int w = 0; w < numWindows; ++w)
    {
        double p[decimatorPartials] = {};

        for (int q = 0; q < blocked; q += decimatorPartials)
            for (int r = 0; r < decimatorPartials; ++r)
                p[r] += taps[q + r] * windows[w][q + r];

        for (int r = 0; r < 4; ++r)
            t[w][r] = (p[r] + p[4 + r]) + (p[8 + r] + p[12 + r]);
    }
#endif

    for (int w = 0; w < numWindows; ++w)
    {
        double sum = (t[w][0] + t[w][1]) + (t[w][2] + t[w][3]);

        for (int q = blocked; q < length; ++q)
            sum += taps[q] * windows[w][q];

        sums[w] = sum;
    }
}

/** The per-block copies of the resampling taps, arranged for the FIR loops. */
template <int factor>
struct BlockTaps
{
    static constexpr int decimatorLength = latency * factor + 1;

    // Interpolator by tap, then phase: one input sample serves every phase at once.
    alignas (32) double interpolator[upsamplerLength][factor];

    // Decimator reversed, so that element q meets window element q (oldest first).
    alignas (32) double decimator[decimatorLength];

    explicit BlockTaps (const KalvaneDsp& dsp) noexcept
    {
        for (int k = 0; k < upsamplerLength; ++k)
            for (int p = 0; p < factor; ++p)
                interpolator[k][p] = dsp.upsamplerTaps[p][k];

        for (int q = 0; q < decimatorLength; ++q)
            decimator[q] = dsp.downsamplerTaps[decimatorLength - 1 - q];
    }
};

} // namespace
} // namespace ORV::render
