#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>

namespace ORV
{

/** Stand-ins for framework calls that the editor is written against but that
    this JUCE version lacks or defines differently. */
namespace compat
{

/** True when two values are equal within the smallest normal value or within
    the type's epsilon times the larger magnitude. Values that are not finite
    only compare equal to themselves: 7.0.5's approximatelyEqual has no such
    rule and calls two NaNs or a NaN and a number equal or not by accident. */
template <typename Type>
bool approximatelyEqual (Type a, Type b) noexcept
{
    if (!(std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<Type>::min()
        || difference <= std::numeric_limits<Type>::epsilon() * std::max (std::abs (a), std::abs (b));
}

/** The font of a typeface at the default height, 14; the counterpart of
    constructing font options from a typeface. */
inline juce::Font fontFromTypeface (juce::Typeface::Ptr typeface)
{
    return juce::Font (typeface).withHeight (14.0f);
}

/** The width of a text in whole pixels, rounded up. */
inline int stringWidthInt (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidth (text);
}

} // namespace compat
} // namespace ORV
