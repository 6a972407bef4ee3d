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

/** An asset's bytes. */
struct AssetBytes
{
    const char* data = nullptr;
    int numBytes = 0;
};

/** The bytes of a product or maker entry by name (null when there is none). */
AssetBytes productAsset (const juce::String& entryName);
AssetBytes sharedAsset (const juce::String& entryName);

/** Decodes the images of these assets that juce::ImageCache doesn't hold yet,
    several at a time on short-lived worker threads, and hands them to the
    cache under the keys imageFromAsset() looks for, so that the widgets built
    next find them decoded. Returns once all are in the cache. Message thread. */
void decodeIntoImageCache (const juce::Array<AssetBytes>& assets);

} // namespace ORV
