#include "RgbaPng.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace hosttest
{

RgbaImage readRgbaPng (const std::string& path)
{
    // The plain reading interface with no colour management, as image
    // decoders of GUI toolkits read PNG: the simplified one would treat a
    // 16-bit file as linear light and re-encode it.
    std::unique_ptr<FILE, int (*) (FILE*)> file (std::fopen (path.c_str(), "rb"), &std::fclose);

    if (file == nullptr)
        return {};

    auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png != nullptr ? png_create_info_struct (png) : nullptr;
    RgbaImage result;

    if (info == nullptr || setjmp (png_jmpbuf (png)))
    {
        png_destroy_read_struct (&png, &info, nullptr);
        return {};
    }

    png_init_io (png, file.get());
    png_read_info (png, info);
    png_set_strip_16 (png);
    png_set_packing (png);
    png_set_expand (png); // palette and low-bit grey to 8 bits, tRNS to alpha
    png_set_gray_to_rgb (png);
    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);

    result.width = (int) png_get_image_width (png, info);
    result.height = (int) png_get_image_height (png, info);
    result.pixels.resize ((size_t) result.width * (size_t) result.height * 4);

    std::vector<png_bytep> rows ((size_t) result.height);

    for (int y = 0; y < result.height; ++y)
        rows[(size_t) y] = result.pixels.data() + (size_t) y * (size_t) result.width * 4;

    png_read_image (png, rows.data());
    png_destroy_read_struct (&png, &info, nullptr);
    return result;
}

} // namespace hosttest
