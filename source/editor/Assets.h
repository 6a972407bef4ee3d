#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ORV
{

/** An image of the product's asset set, looked up by its entry name
    ("KnobGain_png"); null when the set holds no such entry. Decoded images
    are shared through juce::ImageCache, keyed by the asset's address. */
juce::Image productImage (const juce::String& entryName);

/** The same for the maker's shared asset set ("banner_png"). */
juce::Image sharedImage (const juce::String& entryName);

/** An image from an asset's bytes, decoded once and shared (juce::ImageCache). */
juce::Image imageFromAsset (const char* data, int numBytes);

} // namespace ORV
