#pragma once

// PNG files read as 8-bit RGBA without colour management, as GUI toolkits'
// image decoders read them: the tests that check artwork and screenshots see
// the pixels the editor draws.

#include <cstdint>
#include <string>
#include <vector>

namespace hosttest
{

/** An 8-bit RGBA image, straight (not premultiplied) alpha, rows top to bottom. */
struct RgbaImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // 4 bytes a pixel

    bool isEmpty() const noexcept { return width <= 0 || height <= 0; }
    const std::uint8_t* at (int x, int y) const { return pixels.data() + 4 * ((size_t) y * (size_t) width + (size_t) x); }

    /** Rec. 709 luminance of a pixel's 8-bit values, 0..255. */
    double luminance (int x, int y) const
    {
        const auto* p = at (x, y);
        return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    }
};

/** Reads any PNG as RGBA (palette, grey and RGB files get opaque alpha, 16-bit
    channels their high byte); empty if the file can't be read. */
RgbaImage readRgbaPng (const std::string& path);

} // namespace hosttest
