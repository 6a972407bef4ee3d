/*
 * Turns embedded asset bytes into images that are decoded once and then shared. The name lookups
 * yield bytes, imageFromAsset() trades bytes for a cached image, and decodeIntoImageCache() fills
 * that cache ahead of time. Both paths meet at the cache key, the address of the bytes, so they
 * must go on deriving it alike.
 */
#include "editor/Assets.h"

#include "BinaryData.h"
#include "SharedBinaryData.h"

#include <atomic>
#include <thread>
#include <vector>

namespace ORV
{

juce::Image imageFromAsset (const char* data, int numBytes)
{
    if (data == nullptr || numBytes <= 0)
        return {};

    return juce::ImageCache::getFromMemory (data, numBytes);
}

AssetBytes productAsset (const juce::String& entryName)
{
    AssetBytes asset;
    asset.data = BinaryData::getNamedResource (entryName.toRawUTF8(), asset.numBytes);
    return asset;
}

AssetBytes sharedAsset (const juce::String& entryName)
{
    AssetBytes asset;
    asset.data = SharedBinaryData::getNamedResource (entryName.toRawUTF8(), asset.numBytes);
    return asset;
}

juce::Image productImage (const juce::String& entryName)
{
    const auto asset = productAsset (entryName);
    return imageFromAsset (asset.data, asset.numBytes);
}

juce::Image sharedImage (const juce::String& entryName)
{
    const auto asset = sharedAsset (entryName);
    return imageFromAsset (asset.data, asset.numBytes);
}

void decodeIntoImageCache (const juce::Array<AssetBytes>& assets)
{
    // The key juce::ImageCache::getFromMemory() files an image under.
    auto cacheKey = [] (const AssetBytes& asset)
    { return (juce::int64) (juce::pointer_sized_int) asset.data; };

    juce::Array<AssetBytes> missing;

    for (const auto& asset : assets)
        if (asset.data != nullptr && asset.numBytes > 0 && !juce::ImageCache::getFromHashCode (cacheKey (asset)).isValid())
            missing.add (asset);

    std::vector<juce::Image> decoded ((size_t) missing.size());
    std::atomic<int> next{0};

    auto decodeSome = [&]
    {
        // The counter hands out each index once, so no two threads write the same element. With 5
        // images and 3 threads it ends at 8, as each thread draws one index past the end and
        // stops.
        for (auto i = next++; i < missing.size(); i = next++)
            decoded[(size_t) i] = juce::ImageFileFormat::loadFrom (missing.getReference (i).data, (size_t) missing.getReference (i).numBytes);
    };

    // The strips are the bulk of an editor's first opening; each one decodes
    // on its own, so they are spread over the cores and joined before return.
    const auto numWorkers = juce::jlimit (0, 8, juce::jmin (juce::SystemStats::getNumCpus(), missing.size()) - 1);
    std::vector<std::thread> workers;

    for (int i = 0; i < numWorkers; ++i)
        workers.emplace_back (decodeSome);

    // The calling thread decodes too, so 8 cores and 3 images need only 2 workers, and a single
    // image none.
    decodeSome();

    for (auto& worker : workers)
        worker.join();

    for (int i = 0; i < missing.size(); ++i)
        juce::ImageCache::addImageToCache (decoded[(size_t) i], cacheKey (missing.getReference (i)));
}

} // namespace ORV
