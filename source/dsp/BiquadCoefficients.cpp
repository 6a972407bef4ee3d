/*
 * Turns a corner frequency into one first-order low-pass or high-pass section; the short overload
 * only derives the angular corner and forwards to the long one.
 */
#include "BiquadCoefficients.h"

namespace ORV
{

BiquadCoefficients firstOrderSection (double cornerHz, double cornerRadiansPerSecond, double designRate, FirstOrderKind kind) noexcept
{
    // Bilinear transform prewarped at the corner; the corner may not come
    // closer than 0.995 of Nyquist, where the prewarping diverges.
    const double highestCornerHz = 0.995 * designRate * 0.5;
    // Once the corner is clamped, the passed angular value is ignored and w stays at or below
    // 0.995 pi.
    const double w = cornerHz < highestCornerHz ? cornerRadiansPerSecond / designRate
                                                : 6.283185307179586 * highestCornerHz / designRate;

    const double s = std::sin (w);
    const double c = std::cos (w);
    // With tan(w/2) written as s / (1 + c), the common denominator stays positive for w between 0
    // and pi.
    const double e = s + 1.0 + c;

    BiquadCoefficients section;
    section.a1 = (s - 1.0 - c) / e;

    if (kind == FirstOrderKind::highPass)
    {
        section.b0 = (c + 1.0) / e;
        section.b1 = (-1.0 - c) / e;
    }
    else
    {
        section.b0 = s / e;
        section.b1 = s / e;
    }

    section.b2 = 0.0 / e;
    section.a2 = 0.0 / e;
    return section;
}

BiquadCoefficients firstOrderSection (double cornerHz, double designRate, FirstOrderKind kind) noexcept
{
    return firstOrderSection (cornerHz, 6.283185307179586 * cornerHz, designRate, kind);
}

} // namespace ORV
