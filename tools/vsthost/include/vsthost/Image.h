#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsthost
{

/** A rectangle in pixels; x and y are its top-left corner. */
struct Rectangle
{
    int x = 0, y = 0, width = 0, height = 0;

    bool isEmpty() const noexcept { return width <= 0 || height <= 0; }
    bool contains (int px, int py) const noexcept { return px >= x && py >= y && px < x + width && py < y + height; }
    /** The part of this rectangle that lies inside `other` (empty if none). */
    Rectangle intersection (const Rectangle& other) const noexcept;
    bool operator== (const Rectangle& other) const noexcept
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    bool operator!= (const Rectangle& other) const noexcept { return !(*this == other); }
};

/** One 8-bit RGB pixel. */
struct Rgb
{
    std::uint8_t r = 0, g = 0, b = 0;

    bool operator== (const Rgb& other) const noexcept { return r == other.r && g == other.g && b == other.b; }
    bool operator!= (const Rgb& other) const noexcept { return !(*this == other); }
};

/** An 8-bit RGB image, rows top to bottom, three bytes a pixel, no padding.
    A screenshot of an editor window, or an expected frame read from a file. */
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    Image() = default;
    /** An image of the given size filled with `fill`; negative sizes give an empty image. */
    Image (int width, int height, Rgb fill = {});

    bool isEmpty() const noexcept { return width <= 0 || height <= 0; }
    Rectangle getBounds() const noexcept { return {0, 0, width, height}; }

    /** The pixel at (x, y); black outside the image. */
    Rgb getPixel (int x, int y) const noexcept;
    /** Ignored outside the image. */
    void setPixel (int x, int y, Rgb colour) noexcept;

    /** The part of `area` inside the image, as an image of its own. */
    Image crop (const Rectangle& area) const;

    /** Number of distinct colours, counted up to `limit` (a blank frame has one). */
    int countColours (int limit = 1 << 24) const;

    /** A frame with fewer colours than this is blank or nearly so: not painted. */
    static constexpr int minColoursWhenPainted = 16;

    bool looksPainted() const { return countColours (minColoursWhenPainted) >= minColoursWhenPainted; }
};

/** How two images, or two equal-sized rectangles of them, differ. */
struct ImageDifference
{
    /** False if the compared areas differ in size (the figures are then zero). */
    bool sameSize = false;
    int width = 0, height = 0;
    /** Mean absolute difference per channel (R, G, B), 0..255. */
    double meanAbsolute[3] = {0.0, 0.0, 0.0};
    /** Largest absolute difference of any channel of any pixel, 0..255. */
    int maxAbsolute = 0;
    /** Pixels where any channel differs. */
    long numDifferingPixels = 0;

    double getLargestMean() const noexcept;
    /** True if the sizes match, no channel's mean exceeds `meanTolerance` and
        no pixel's difference exceeds `maxTolerance`. */
    bool isWithin (double meanTolerance, int maxTolerance) const noexcept;
    /** "1280x324: mean |d| R 0.12 G 0.10 B 0.31, max 17, 42 pixels differ" */
    std::string describe() const;
};

/** Compares `a` and `b` pixel by pixel. */
ImageDifference compareImages (const Image& a, const Image& b);

/** Compares `areaOfA` of `a` with the whole of `b` (an expected frame of that
    rectangle's size). An area reaching outside `a` counts as a size mismatch. */
ImageDifference compareImages (const Image& a, const Rectangle& areaOfA, const Image& b);

//==============================================================================
/** 24-bit uncompressed BMP, the format the Windows test host writes (no
    libraries needed on either side). Return false / nullopt and fill
    `errorMessage` (when given) on failure; a corrupt or truncated file reads
    as nullopt. */
bool writeBmp (const Image& image, const std::string& path, std::string* errorMessage = nullptr);
std::optional<Image> readBmp (const std::string& path, std::string* errorMessage = nullptr);

/** PNG through libpng: available where the host library was built with it
    (hasPngSupport()); otherwise both fail with a message. readImage() takes
    either format, by its signature. */
bool hasPngSupport() noexcept;
bool writePng (const Image& image, const std::string& path, std::string* errorMessage = nullptr);
std::optional<Image> readPng (const std::string& path, std::string* errorMessage = nullptr);
std::optional<Image> readImage (const std::string& path, std::string* errorMessage = nullptr);
/** Writes PNG if the path ends in ".png" (case-insensitive), else BMP. */
bool writeImage (const Image& image, const std::string& path, std::string* errorMessage = nullptr);

} // namespace vsthost
