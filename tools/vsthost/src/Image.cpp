/*
 * Holds RGB pixels in memory, compares two pictures and moves them to and from files. Pixels lie
 * row by row from the top, three bytes each and without padding; the BMP code converts between
 * that layout and the format's padded, blue-first rows. readImage picks a decoder from the file's
 * first bytes, while writeImage picks an encoder from the end of the path. File functions report
 * failure as false or an empty optional and pass a text to setError.
 */
#include "vsthost/Image.h"

#include "ErrorMessage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace vsthost
{

namespace
{
// Emits the low byte first: value 0x0102 with numBytes 2 appends 02, then 01.
void putLittleEndian (std::vector<std::uint8_t>& out, std::uint32_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        out.push_back ((std::uint8_t) (value >> (8 * i)));
}

// Does no bounds check, so offset + numBytes must lie within the vector; readBmp makes sure of 54
// bytes before its first call.
std::uint32_t getLittleEndian (const std::vector<std::uint8_t>& in, std::size_t offset, int numBytes)
{
    std::uint32_t value = 0;

    // Each byte is widened to unsigned before the shift, since moving one up by 24 as an int could
    // run into the sign bit.
    for (int i = 0; i < numBytes; ++i)
        value |= (std::uint32_t) in[offset + (std::size_t) i] << (8 * i);

    return value;
}

// Larger than any screen this host opens a window on; a header claiming more
// is corrupt, and the limit keeps width * height * 3 far from overflowing.
constexpr int maxDimension = 1 << 14;
} // namespace

//==============================================================================
Rectangle Rectangle::intersection (const Rectangle& other) const noexcept
{
    const int left = std::max (x, other.x);
    const int top = std::max (y, other.y);
    const int right = std::min (x + width, other.x + other.width);
    const int bottom = std::min (y + height, other.y + other.height);

    // Rectangles that only touch count as disjoint: spans 0..4 and 4..8 give left 4 and right 4,
    // so no zero-width or negative size gets out.
    if (right <= left || bottom <= top)
        return {};

    return {left, top, right - left, bottom - top};
}

//==============================================================================
Image::Image (int w, int h, Rgb fill)
    : width (std::max (0, w)),
      height (std::max (0, h))
{
    // Negative sizes have become 0 by now and leave the buffer empty. The length is a multiple of
    // 3, which the fill loop relies on.
    pixels.resize ((std::size_t) width * (std::size_t) height * 3);

    for (std::size_t i = 0; i < pixels.size(); i += 3)
    {
        pixels[i] = fill.r;
        pixels[i + 1] = fill.g;
        pixels[i + 2] = fill.b;
    }
}

Rgb Image::getPixel (int x, int y) const noexcept
{
    // Outside coordinates read as a default Rgb, and setPixel drops them, so callers need not
    // clip.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {};

    // With width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 3 = 69.
    const auto* p = pixels.data() + ((std::size_t) y * (std::size_t) width + (std::size_t) x) * 3;
    return {p[0], p[1], p[2]};
}

void Image::setPixel (int x, int y, Rgb colour) noexcept
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;

    auto* p = pixels.data() + ((std::size_t) y * (std::size_t) width + (std::size_t) x) * 3;
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

Image Image::crop (const Rectangle& area) const
{
    // Clipping first keeps the row copies inside the buffer, but the result may be smaller than
    // asked: {8, 8, 5, 5} on a 10x10 image yields 2x2.
    const auto inside = area.intersection (getBounds());
    Image result (inside.width, inside.height);

    for (int row = 0; row < inside.height; ++row)
    {
        const auto* source = pixels.data() + ((std::size_t) (inside.y + row) * (std::size_t) width + (std::size_t) inside.x) * 3;
        std::copy_n (source, (std::size_t) inside.width * 3, result.pixels.data() + (std::size_t) row * (std::size_t) inside.width * 3);
    }

    return result;
}

// Packs each pixel into one integer, (1, 2, 3) becoming 0x010203, and stops once limit distinct
// values are found. A result equal to limit therefore means "at least that many".
int Image::countColours (int limit) const
{
    std::unordered_set<std::uint32_t> seen;

    for (std::size_t i = 0; i + 2 < pixels.size() && (int) seen.size() < limit; i += 3)
        seen.insert ((std::uint32_t) pixels[i] << 16 | (std::uint32_t) pixels[i + 1] << 8 | pixels[i + 2]);

    return (int) seen.size();
}

//==============================================================================
double ImageDifference::getLargestMean() const noexcept
{
    // Takes the worst channel instead of averaging the three, so that a shift in one colour isn't
    // diluted: means 6, 0, 0 give 6, not 2.
    return std::max ({meanAbsolute[0], meanAbsolute[1], meanAbsolute[2]});
}

bool ImageDifference::isWithin (double meanTolerance, int maxTolerance) const noexcept
{
    // Both limits are inclusive, and differing sizes fail whatever the tolerances.
    return sameSize && getLargestMean() <= meanTolerance && maxAbsolute <= maxTolerance;
}

std::string ImageDifference::describe() const
{
    char text[200];

    if (!sameSize)
        std::snprintf (text, sizeof (text), "sizes differ");
    else
        std::snprintf (text, sizeof (text), "%dx%d: mean |d| R %.3f G %.3f B %.3f, max %d, %ld pixels differ",
                       width, height, meanAbsolute[0], meanAbsolute[1], meanAbsolute[2], maxAbsolute, numDifferingPixels);

    return text;
}

ImageDifference compareImages (const Image& a, const Rectangle& areaOfA, const Image& b)
{
    ImageDifference result;

    // The area must lie wholly inside a, otherwise clipping changes it and the comparison ends
    // here, before sameSize is set. After this test both getPixel calls below stay in range.
    if (areaOfA.intersection (a.getBounds()) != areaOfA || areaOfA.width != b.width || areaOfA.height != b.height)
        return result;

    result.sameSize = true;
    result.width = b.width;
    result.height = b.height;

    double sums[3] = {0.0, 0.0, 0.0};

    for (int y = 0; y < b.height; ++y)
    {
        for (int x = 0; x < b.width; ++x)
        {
            const auto pa = a.getPixel (areaOfA.x + x, areaOfA.y + y);
            const auto pb = b.getPixel (x, y);
            const int d[3] = {std::abs (pa.r - pb.r), std::abs (pa.g - pb.g), std::abs (pa.b - pb.b)};

            for (int c = 0; c < 3; ++c)
            {
                sums[c] += d[c];
                result.maxAbsolute = std::max (result.maxAbsolute, d[c]);
            }

            // Counts a pixel once however many channels differ. In a 2x2 image where one pixel's
            // red is off by 8, this gives 1, with a red mean of 8 / 4 = 2 and a maximum of 8.
            if (d[0] + d[1] + d[2] != 0)
                ++result.numDifferingPixels;
        }
    }

    // At least 1, so that an empty image gives means of 0 and no division by zero.
    const double count = std::max (1.0, (double) b.width * (double) b.height);

    for (int c = 0; c < 3; ++c)
        result.meanAbsolute[c] = sums[c] / count;

    return result;
}

ImageDifference compareImages (const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height)
        return {};

    return compareImages (a, a.getBounds(), b);
}

//==============================================================================
bool writeBmp (const Image& image, const std::string& path, std::string* errorMessage)
{
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, and (15 + 3) with the
    // low two bits cleared is 16.
    const auto rowBytes = ((std::size_t) image.width * 3 + 3) & ~(std::size_t) 3;
    const auto dataBytes = rowBytes * (std::size_t) image.height;

    std::vector<std::uint8_t> file;
    file.reserve (54 + dataBytes);

    file.push_back ('B');
    file.push_back ('M');
    putLittleEndian (file, (std::uint32_t) (54 + dataBytes), 4);
    putLittleEndian (file, 0, 4);
    // Pixel data begins right after the 14-byte file header and the 40-byte info header.
    putLittleEndian (file, 54, 4);

    // BITMAPINFOHEADER; a positive height stores the rows bottom-up.
    putLittleEndian (file, 40, 4);
    putLittleEndian (file, (std::uint32_t) image.width, 4);
    putLittleEndian (file, (std::uint32_t) image.height, 4);
    putLittleEndian (file, 1, 2);
    putLittleEndian (file, 24, 2);
    putLittleEndian (file, 0, 4);
    putLittleEndian (file, (std::uint32_t) dataBytes, 4);
    putLittleEndian (file, 2835, 4); // 72 dpi
    putLittleEndian (file, 2835, 4);
    putLittleEndian (file, 0, 4);
    putLittleEndian (file, 0, 4);

    // The last image row goes first, to match the positive height in the header.
    for (int y = image.height - 1; y >= 0; --y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const auto p = image.getPixel (x, y);
            file.push_back (p.b);
            file.push_back (p.g);
            file.push_back (p.r);
        }

        for (auto pad = (std::size_t) image.width * 3; pad < rowBytes; ++pad)
            file.push_back (0);
    }

    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (file.data()), (std::streamsize) file.size());

    // A failed open leaves the stream in a failed state too, so this one test covers both cases.
    if (!out)
    {
        setError (errorMessage, "can't write " + path);
        return false;
    }

    return true;
}

std::optional<Image> readBmp (const std::string& path, std::string* errorMessage)
{
    std::ifstream in (path, std::ios::binary);

    if (!in)
    {
        setError (errorMessage, "can't read " + path);
        return std::nullopt;
    }

    const std::vector<std::uint8_t> file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    // The size is tested first; it also covers the header reads below, which end at byte 34.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M')
    {
        setError (errorMessage, path + " is not a BMP file");
        return std::nullopt;
    }

    const auto dataOffset = getLittleEndian (file, 10, 4);
    const auto headerSize = getLittleEndian (file, 14, 4);
    const auto width = (std::int32_t) getLittleEndian (file, 18, 4);
    const auto rawHeight = (std::int32_t) getLittleEndian (file, 22, 4);
    const auto bitsPerPixel = getLittleEndian (file, 28, 2);
    const auto compression = getLittleEndian (file, 30, 4);
    const bool bottomUp = rawHeight > 0;
    // Negated in 64 bits because the lowest 32-bit value has no positive counterpart. A negative
    // height means the rows are stored top-down.
    const std::int64_t height = bottomUp ? (std::int64_t) rawHeight : -(std::int64_t) rawHeight;

    if (headerSize < 40 || (bitsPerPixel != 24 && bitsPerPixel != 32) || compression != 0 || width <= 0 || width > maxDimension || height <= 0 || height > maxDimension)
    {
        setError (errorMessage, path + ": only uncompressed 24- and 32-bit BMP files are read");
        return std::nullopt;
    }

    const auto bytesPerPixel = (std::size_t) bitsPerPixel / 8;
    const auto rowBytes = ((std::size_t) width * bytesPerPixel + 3) & ~(std::size_t) 3;

    // The offset is compared first so that the unsigned subtraction can't wrap. With both
    // dimensions limited above, the product is at most 65536 * 16384 = 2^30.
    if (dataOffset > file.size() || file.size() - dataOffset < rowBytes * (std::size_t) height)
    {
        setError (errorMessage, path + " is truncated");
        return std::nullopt;
    }

    Image image (width, (int) height);

    for (int y = 0; y < image.height; ++y)
    {
        // In a bottom-up file of height 4, image row 0 comes from file row 3.
        const auto fileRow = bottomUp ? (std::size_t) (image.height - 1 - y) : (std::size_t) y;
        const auto* row = file.data() + dataOffset + fileRow * rowBytes;

        for (int x = 0; x < width; ++x)
        {
            const auto* p = row + (std::size_t) x * bytesPerPixel;
            // The file stores blue, green, red; a fourth byte in 32-bit files is skipped.
            image.setPixel (x, y, {p[2], p[1], p[0]});
        }
    }

    return image;
}

std::optional<Image> readImage (const std::string& path, std::string* errorMessage)
{
    std::ifstream in (path, std::ios::binary);
    char signature[2] = {};

    if (!in.read (signature, 2))
    {
        setError (errorMessage, "can't read " + path);
        return std::nullopt;
    }

    // The content decides, not the file name. Whatever doesn't start with "BM" goes to readPng,
    // which reports the error if it can't decode it.
    if (signature[0] == 'B' && signature[1] == 'M')
        return readBmp (path, errorMessage);

    return readPng (path, errorMessage);
}

bool writeImage (const Image& image, const std::string& path, std::string* errorMessage)
{
    std::string extension = path.size() >= 4 ? path.substr (path.size() - 4) : std::string();
    std::transform (extension.begin(), extension.end(), extension.begin(), [] (unsigned char c)
                    { return (char) std::tolower (c); });

    // The comparison is on the lowercased last four characters, so "A.PNG" is written as PNG.
    // Other endings, "a.jpg" included, produce BMP data under the given name.
    return extension == ".png" ? writePng (image, path, errorMessage) : writeBmp (image, path, errorMessage);
}

} // namespace vsthost
