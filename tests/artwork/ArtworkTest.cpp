// Checks the committed artwork against what the editor does with it: sizes
// and frame counts, the pointer sweep of every knob, distinct selector and
// toggle frames, the two faceplates and the VU needle's travel.

#include "RgbaPng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#ifndef KALVANE_RESOURCES_DIR
#error "KALVANE_RESOURCES_DIR must name the resources folder"
#endif

namespace
{
using Rgba = hosttest::RgbaImage;

// Takes a path relative to the resources folder that the build passes in.
Rgba load (const std::string& relativePath)
{
    return hosttest::readRgbaPng (std::string (KALVANE_RESOURCES_DIR) + "/" + relativePath);
}

// Frames of equal height stacked from top to bottom: row y of frame f is image row f *
// frameHeight() + y. The frame count must not be zero, as the height is divided by it.
struct Strip
{
    Rgba image;
    int frames = 1;
    int frameHeight() const { return image.height / frames; }
};

// Mean absolute difference over all four channels of two frames.
double frameDifference (const Strip& s, int a, int b)
{
    // Identical frames give 0. Frames that differ by 4 levels in just one channel of every pixel
    // give 1.0, the limit the tests use.
    const int h = s.frameHeight();
    double sum = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < s.image.width; ++x)
            for (int c = 0; c < 4; ++c)
                sum += std::abs ((int) s.image.at (x, a * h + y)[c] - (int) s.image.at (x, b * h + y)[c]);
    return sum / (4.0 * h * s.image.width);
}

// Angle of the pointer in frame f, clockwise from 12 o'clock as the editor
// shows it (the frame scaled into boundsW x boundsH). The pointer is what is
// brighter in this frame than in the dimmest of the reference frames, which
// all have it elsewhere (by more than the threshold, which keeps highlights
// out); its centroid around the frame centre gives the angle.
double pointerAngle (const Strip& s, int f, const std::vector<int>& references, int boundsW, int boundsH, double threshold = 40.0)
{
    const int h = s.frameHeight();
    const int w = s.image.width;
    // Unequal scaling bends angles, so offsets are converted to shown pixels first: a 159 x 158
    // frame in 80 x 79 bounds is scaled by about 0.503 across and 0.5 down.
    const double sx = (double) boundsW / w, sy = (double) boundsH / h;
    double sumX = 0.0, sumY = 0.0;

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            double lowest = 255.0;
            // Frame f is left out of its own references; otherwise lowest could never exceed its
            // own luminance and no pixel would count as pointer.
            for (int r : references)
                if (r != f)
                    lowest = std::min (lowest, s.image.luminance (x, r * h + y));

            // The weight of a pixel: at luminance 200 over a dimmest reference of 90 it is 70 with
            // the default threshold of 40, and 0 with a threshold of 120.
            const double excess = std::max (0.0, s.image.luminance (x, f * h + y) - lowest - threshold);
            sumX += excess * ((x + 0.5) - w / 2.0) * sx;
            sumY += excess * ((y + 0.5) - h / 2.0) * sy;
        }

    // Image y grows downwards, hence the minus; with x as the first argument, up is 0 and right is
    // 90 degrees. The sums need no division by the total weight, because a common positive factor
    // leaves the angle unchanged.
    return std::atan2 (sumX, -sumY) * 180.0 / 3.14159265358979323846;
}

struct StripCase
{
    const char* file;
    int width, frameHeight, frames;
};

// Width, height of one frame and number of frames per file. loadStrip() takes its frame count from
// here, so a strip that a test loads that way needs an entry.
const StripCase strips[] = {
    {"shared/banner.png", 342, 54, 2},
    {"shared/settings.png", 46, 54, 2},
    {"product/Background.png", 2560, 590, 1},
    {"product/BackgroundOff.png", 2560, 590, 1},
    {"product/About.png", 2560, 590, 1},
    {"product/KnobGain.png", 226, 224, 128},
    {"product/KnobPeakReduction.png", 238, 224, 128},
    {"product/KnobMakeUp.png", 159, 158, 128},
    {"product/KnobWetDry.png", 159, 158, 128},
    {"product/KnobEmphasis.png", 160, 158, 128},
    {"product/KnobCellsel.png", 128, 128, 3},
    {"product/KnobVULevel.png", 130, 128, 3},
    {"product/PowerLED.png", 135, 109, 2},
    {"product/SwitchPower.png", 120, 104, 2},
    {"product/SwitchCompressLimit.png", 120, 104, 2},
    {"product/SwitchExtSC.png", 120, 104, 2},
    {"product/VUMeter.png", 322, 151, 128},
};

Strip loadStrip (const char* file)
{
    for (const auto& c : strips)
        if (std::string (c.file) == file)
            return {load (c.file), c.frames};
    // An unlisted name yields a strip of one frame, which the frame count assertions of the knob,
    // selector and needle tests reject.
    return {};
}

struct Rect
{
    int x, y, w, h;
    // Right and bottom edges are exclusive, so exactly w x h pixels are inside.
    bool contains (int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Widget bounds in editor pixels.
const Rect lampBounds{1127, 47, 67, 54};
const Rect meterBounds{559, 101, 161, 75};
// The power-off plate test walks this list and recognises the lamp and the meter by their x alone,
// so no other control may share x 1127 or 559 without being skipped as well.
const Rect controlBounds[] = {
    lampBounds,
    {103, 114, 60, 52},
    {65, 203, 60, 52},
    {137, 203, 60, 52},
    {218, 183, 64, 64},
    {1136, 180, 64, 64},
    {214, 29, 80, 79},
    {984, 161, 80, 79},
    {984, 29, 80, 79},
    {354, 91, 113, 112},
    {815, 91, 113, 112},
    meterBounds,
};
} // namespace

TEST (Artwork, EveryFileHasItsSizeAndFrameCount)
{
    for (const auto& c : strips)
    {
        const auto image = load (c.file);
        EXPECT_EQ (image.width, c.width) << c.file;
        // The file holds the whole strip: 128 frames of 224 rows make 28672 rows.
        EXPECT_EQ (image.height, c.frameHeight * c.frames) << c.file;
    }
}

TEST (Artwork, KnobPointersSweepFromMinus144To144Degrees)
{
    struct KnobCase
    {
        const char* file;
        int boundsW, boundsH;
    };
    const KnobCase knobs[] = {
        {"product/KnobGain.png", 113, 112},
        {"product/KnobPeakReduction.png", 113, 112},
        {"product/KnobMakeUp.png", 80, 79},
        {"product/KnobWetDry.png", 80, 79},
        {"product/KnobEmphasis.png", 80, 79},
    };
    // Spread over the whole sweep, at about -144, -71, -1, 71 and 144 degrees, so that wherever
    // the pointer of the tested frame lies, other references show the bare knob there.
    const std::vector<int> references{0, 32, 63, 95, 127};

    for (const auto& k : knobs)
    {
        const auto s = loadStrip (k.file);
        ASSERT_EQ (s.frames, 128) << k.file;
        EXPECT_NEAR (pointerAngle (s, 0, references, k.boundsW, k.boundsH), -144.0, 4.0) << k.file;
        // 128 frames make 127 steps, so no frame points exactly to 0: frame 63 is expected at
        // about -1.1 degrees.
        EXPECT_NEAR (pointerAngle (s, 63, references, k.boundsW, k.boundsH), 288.0 * 63 / 127 - 144.0, 4.0) << k.file;
        EXPECT_NEAR (pointerAngle (s, 127, references, k.boundsW, k.boundsH), 144.0, 4.0) << k.file;
    }
}

TEST (Artwork, SelectorsShowThreeDistinctPositions)
{
    const std::vector<int> all{0, 1, 2};
    for (const char* file : {"product/KnobCellsel.png", "product/KnobVULevel.png"})
    {
        const auto s = loadStrip (file);
        ASSERT_EQ (s.frames, 3) << file;
        for (int a = 0; a < 3; ++a)
        {
            // The wrap-around compares 0 with 1, 1 with 2 and 2 with 0, which covers each pair.
            EXPECT_GT (frameDifference (s, a, (a + 1) % 3), 1.0) << file << " frame " << a;
            // Expects -45, 0 and 45 degrees for the three positions, with a higher brightness
            // threshold than the knobs use.
            EXPECT_NEAR (pointerAngle (s, a, all, 64, 64, 120.0), 45.0 * (a - 1), 10.0) << file << " frame " << a;
        }
    }
}

TEST (Artwork, TwoFrameStripsDiffer)
{
    for (const char* file : {"product/PowerLED.png", "product/SwitchPower.png", "product/SwitchCompressLimit.png",
                             "product/SwitchExtSC.png", "shared/banner.png", "shared/settings.png"})
        EXPECT_GT (frameDifference (loadStrip (file), 0, 1), 1.0) << file;
}

TEST (Artwork, LampTopFrameIsDarkAndSecondIsLit)
{
    const auto s = loadStrip ("product/PowerLED.png");
    const int h = s.frameHeight(), w = s.image.width;
    double top = 0.0, second = 0.0;
    // Samples only the middle third in each direction, leaving out the rim: rows 36 to 71 and
    // columns 45 to 89 of a 135 x 109 frame.
    for (int y = h / 3; y < 2 * h / 3; ++y)
        for (int x = w / 3; x < 2 * w / 3; ++x)
        {
            top += s.image.luminance (x, y);
            second += s.image.luminance (x, h + y);
        }
    // Both sums cover the same number of pixels, so they compare like means. Two black frames
    // fail, since 0 is not greater than 0.
    EXPECT_GT (second, 2.0 * top);
}

TEST (Artwork, ButtonsDownFramesAreDarker)
{
    for (const char* file : {"shared/banner.png", "shared/settings.png"})
    {
        const auto s = loadStrip (file);
        double up = 0.0, down = 0.0;
        for (int y = 0; y < s.frameHeight(); ++y)
            for (int x = 0; x < s.image.width; ++x)
            {
                up += s.image.luminance (x, y);
                down += s.image.luminance (x, s.frameHeight() + y);
            }
        // The second frame must lose more than a fifth of the first one's total luminance.
        EXPECT_LT (down, 0.8 * up) << file;
    }
}

TEST (Artwork, PowerOffPlateDiffersOnlyOutsideTheControls)
{
    const auto on = load ("product/Background.png");
    const auto off = load ("product/BackgroundOff.png");
    // Both plates are read at the same coordinates below, so a size mismatch has to end the test
    // here.
    ASSERT_EQ (on.width, off.width);
    ASSERT_EQ (on.height, off.height);

    // Lit surroundings: next to the lamp and the meter, outside their bounds.
    const auto surroundDifference = [&] (const Rect& r)
    {
        double sum = 0.0;
        int n = 0;
        // Plates have two pixels per editor pixel, so the margin of 30 is 15 editor pixels. For
        // the lamp this scans rows 64 to 231 and columns 2224 to 2417. Only the rows are clamped
        // to the plate; the rectangle must keep that margin from the left and right edges.
        for (int y = std::max (0, 2 * r.y - 30); y < std::min (on.height, 2 * (r.y + r.h) + 30); ++y)
            for (int x = 2 * r.x - 30; x < 2 * (r.x + r.w) + 30; ++x)
                if (!r.contains (x / 2, y / 2))
                {
                    sum += std::abs (on.luminance (x, y) - off.luminance (x, y));
                    ++n;
                }
        return sum / n;
    };
    EXPECT_GT (surroundDifference (lampBounds), 4.0);
    EXPECT_GT (surroundDifference (meterBounds), 4.0);

    // Under the knobs and switches, whose frames are partly transparent,
    // both plates show the same thing.
    for (const auto& r : controlBounds)
    {
        if (r.x == lampBounds.x || r.x == meterBounds.x)
            continue;
        // The largest single colour difference rather than a mean, so one deviating pixel is
        // enough to fail. Alpha is not compared.
        int worst = 0;
        for (int y = 2 * r.y; y < 2 * (r.y + r.h); ++y)
            for (int x = 2 * r.x; x < 2 * (r.x + r.w); ++x)
                for (int c = 0; c < 3; ++c)
                    worst = std::max (worst, std::abs ((int) on.at (x, y)[c] - (int) off.at (x, y)[c]));
        EXPECT_LE (worst, 3) << "control at " << r.x << ", " << r.y;
    }
}

TEST (Artwork, AboutLeavesTheVersionLabelAreaDarkAndPlain)
{
    const auto about = load ("product/About.png");
    ASSERT_EQ (about.width, 2560);
    double sum = 0.0, sumSquares = 0.0;
    int n = 0;
    // This window is given in image pixels, not editor pixels: 320 x 28, within the width asserted
    // above.
    for (int y = 150; y < 178; ++y)
        for (int x = 1480; x < 1800; ++x)
        {
            const double l = about.luminance (x, y);
            sum += l;
            sumSquares += l * l;
            ++n;
        }
    const double mean = sum / n;
    EXPECT_LT (mean, 40.0);
    // Standard deviation as the mean square less the squared mean. Half the pixels at 10 and half
    // at 30 would give 500 - 400 = 100, so a deviation of 10, and fail. The max() keeps a rounding
    // error below zero from turning the root into NaN.
    EXPECT_LT (std::sqrt (std::max (0.0, sumSquares / n - mean * mean)), 6.0);
}

TEST (Artwork, VuNeedleTurnsClockwiseFrameByFrame)
{
    const auto s = loadStrip ("product/VUMeter.png");
    ASSERT_EQ (s.frames, 128);
    const int h = s.frameHeight(), w = s.image.width;

    // The face without the needle: at each pixel the brightest frame.
    std::vector<double> face ((size_t) (w * h), 0.0);
    // The needle is darker than the face, so the maximum over the frames removes it from each
    // pixel that it leaves uncovered at least once.
    for (int f = 0; f < s.frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                face[(size_t) (y * w + x)] = std::max (face[(size_t) (y * w + x)], s.image.luminance (x, f * h + y));

    // The needle pivots below the window, so where it crosses the unprinted
    // band along the bottom it moves one way only: left to right.
    double previous = -1.0, first = 0.0;
    for (int f = 0; f < s.frames; ++f)
    {
        double sum = 0.0, sumX = 0.0;
        // Rows 125 to 148 of a 151-row frame; the last two rows are left out.
        for (int y = h * 5 / 6; y < h - 2; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Only what is more than 30 levels darker than the bare face counts as needle,
                // weighted by the surplus: 200 against 90 gives 80.
                const double dark = std::max (0.0, face[(size_t) (y * w + x)] - s.image.luminance (x, f * h + y) - 30.0);
                sum += dark;
                sumX += dark * (x + 0.5);
            }
        // Also guards the division below, which has no meaning without needle pixels.
        ASSERT_GT (sum, 0.0) << "no needle in frame " << f;
        const double x = sumX / sum;
        if (f == 0)
            first = x;
        // The start value of -1 lets frame 0 pass. Later frames may fall back by at most 0.05
        // pixels from the one before.
        EXPECT_GE (x, previous - 0.05) << "frame " << f;
        previous = x;
    }
    // A needle that never moved would pass the check per frame, so the whole travel must exceed a
    // quarter of the width, 80.5 pixels at 322.
    EXPECT_GT (previous - first, w / 4.0);
}
