#include "editor/Assets.h"

#include "BinaryData.h"
#include "SharedBinaryData.h"

namespace ORV
{

juce::Image imageFromAsset (const char* data, int numBytes)
{
    if (data == nullptr || numBytes <= 0)
        return {};

    return juce::ImageCache::getFromMemory (data, numBytes);
}

juce::Image productImage (const juce::String& entryName)
{
    auto numBytes = 0;
    const auto* data = BinaryData::getNamedResource (entryName.toRawUTF8(), numBytes);
    return imageFromAsset (data, numBytes);
}

juce::Image sharedImage (const juce::String& entryName)
{
    auto numBytes = 0;
    const auto* data = SharedBinaryData::getNamedResource (entryName.toRawUTF8(), numBytes);
    return imageFromAsset (data, numBytes);
}

} // namespace ORV
