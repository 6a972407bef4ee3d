/*
 * Computes reference images from PNG artwork and finds which candidate a screenshot resembles
 * most. For each destination pixel, expectedControl samples the plate, lays the strip frame over
 * it and rounds only at the end. Until then colours stay premultiplied floats.
 */
#include "ExpectedFrames.h"

#include <algorithm>
#include <cmath>

namespace hosttest
{

std::string productArtPath (const std::string& fileName)
{
    return std::string (KALVANE_RESOURCES_DIR) + "/product/" + fileName;
}

std::string sharedArtPath (const std::string& fileName)
{
    return std::string (KALVANE_RESOURCES_DIR) + "/shared/" + fileName;
}

namespace
{
// Colour runs from 0 to 255 already multiplied by alpha, and alpha from 0 to 1. Averaged this way,
// transparent pixels add no colour to their neighbours.
struct Premultiplied
{
    float r = 0, g = 0, b = 0, a = 0;
};

// Clamping y to the frame's own rows repeats its edge instead of reading the next frame: with top
// 128 and height 64, row 127 reads 128 and row 192 reads 191. The image must not be empty, or the
// clamp ranges are invalid; expectedControl checks that first.
Premultiplied texel (const RgbaImage& image, int x, int y, int top, int height)
{
    x = std::clamp (x, 0, image.width - 1);
    y = std::clamp (y, top, top + height - 1);
    const auto* p = &image.pixels[((size_t) y * (size_t) image.width + (size_t) x) * 4];
    const auto a = (float) p[3] / 255.0f;
    return {p[0] * a, p[1] * a, p[2] * a, a};
}

/** Bilinear sample of the source rectangle (0, top, width, height) at the
    position of destination pixel (dx, dy) of a destination w x h. */
Premultiplied sample (const RgbaImage& image, int top, int height, int dx, int dy, int w, int h)
{
    // The half-pixel shifts line up pixel centres. At half size, dx 3 gives 3.5 * 2 - 0.5 = 6.5,
    // an even mix of texels 6 and 7.
    const auto sx = ((float) dx + 0.5f) * (float) image.width / (float) w - 0.5f;
    const auto sy = ((float) dy + 0.5f) * (float) height / (float) h - 0.5f;
    // When enlarging, sx can be negative: -0.25 must floor to -1 with fraction 0.75, where a plain
    // cast would give 0 and a negative weight.
    const auto x0 = (int) std::floor (sx), y0 = (int) std::floor (sy);
    const auto fx = sx - (float) x0, fy = sy - (float) y0;

    Premultiplied result;
    const int xs[] = {x0, x0 + 1, x0, x0 + 1};
    const int ys[] = {y0, y0, y0 + 1, y0 + 1};
    const float ws[] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};

    for (int i = 0; i < 4; ++i)
    {
        const auto t = texel (image, xs[i], top + ys[i], top, height);
        result.r += t.r * ws[i];
        result.g += t.g * ws[i];
        result.b += t.b * ws[i];
        result.a += t.a * ws[i];
    }

    return result;
}
} // namespace

vsthost::Image expectedControl (const std::string& plateFile, const std::string& stripFile, int numFrames, int frame,
                                const vsthost::Rectangle& bounds)
{
    const auto plate = readRgbaPng (productArtPath (plateFile));
    const auto strip = stripFile.empty() ? RgbaImage() : readRgbaPng (productArtPath (stripFile));

    if (plate.isEmpty())
        return {};

    // The plate is drawn at half its pixel size, so bounds are in halved coordinates: editor x 100
    // samples plate columns 200 and 201.
    const auto plateWidth = plate.width / 2, plateHeight = plate.height / 2;
    const auto frameHeight = strip.isEmpty() ? 0 : strip.height / numFrames;
    vsthost::Image result (bounds.width, bounds.height);

    for (int y = 0; y < bounds.height; ++y)
    {
        for (int x = 0; x < bounds.width; ++x)
        {
            auto below = sample (plate, 0, plate.height, bounds.x + x, bounds.y + y, plateWidth, plateHeight);

            if (!strip.isEmpty())
            {
                const auto above = sample (strip, frame * frameHeight, frameHeight, x, y, bounds.width, bounds.height);
                // The strip's colour already includes its alpha, so only the plate is scaled.
                // Colour 200 at alpha 0.5 is held as 100; over 80 it gives 100 + 40 = 140.
                below.r = above.r + below.r * (1 - above.a);
                below.g = above.g + below.g * (1 - above.a);
                below.b = above.b + below.b * (1 - above.a);
            }

            // Clamping comes before the narrowing cast, since 256 would wrap to 0.
            auto channel = [] (float v)
            { return (std::uint8_t) std::clamp ((int) std::lround (v), 0, 255); };
            result.setPixel (x, y, {channel (below.r), channel (below.g), channel (below.b)});
        }
    }

    return result;
}

int closestMatch (const vsthost::Image& shot, const vsthost::Rectangle& area, const std::vector<vsthost::Image>& candidates)
{
    // Stays -1 if the list is empty or no candidate has the area's size. The strict comparison
    // below gives ties to the lowest index.
    auto best = -1;
    auto bestDifference = 1.0e9;

    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const auto difference = vsthost::compareImages (shot, area, candidates[i]);

        if (difference.sameSize && difference.getLargestMean() < bestDifference)
        {
            bestDifference = difference.getLargestMean();
            best = (int) i;
        }
    }

    return best;
}

} // namespace hosttest
