// PNG files through libpng, when the host library is built with it.

#include "vsthost/Image.h"

#include "ErrorMessage.h"

#if KALVANE_VSTHOST_HAS_PNG
#include <png.h>
#endif

#include <cstdio>
#include <memory>

namespace vsthost
{

#if KALVANE_VSTHOST_HAS_PNG

bool hasPngSupport() noexcept
{
    return true;
}

bool writePng (const Image& image, const std::string& path, std::string* errorMessage)
{
    // Refused here, before libpng is called, so the caller gets a message that names the cause.
    if (image.isEmpty())
    {
        setError (errorMessage, "can't write an empty image to " + path);
        return false;
    }

    png_image info{};
    info.version = PNG_IMAGE_VERSION;
    info.width = (png_uint_32) image.width;
    info.height = (png_uint_32) image.height;
    info.format = PNG_FORMAT_RGB;

    // The stride is width * 3 because Image rows have no padding; the third argument, 0, means the
    // samples are 8-bit already.
    if (png_image_write_to_file (&info, path.c_str(), 0, image.pixels.data(), image.width * 3, nullptr) == 0)
    {
        setError (errorMessage, "can't write " + path + ": " + info.message);
        png_image_free (&info);
        return false;
    }

    return true;
}

std::optional<Image> readPng (const std::string& path, std::string* errorMessage)
{
    png_image info{};
    info.version = PNG_IMAGE_VERSION;

    // The simplified API reports a corrupt file through its result and
    // message, never by ending the process.
    if (png_image_begin_read_from_file (&info, path.c_str()) == 0)
    {
        setError (errorMessage, "can't read " + path + ": " + info.message);
        png_image_free (&info);
        return std::nullopt;
    }

    // The same limit as the BMP reader's, unsigned here to match the fields of png_image.
    constexpr png_uint_32 maxDimension = 1 << 14;

    // Checked before the Image is made, because the header's claimed size decides how much memory
    // is allocated. It also keeps the casts to int in range.
    if (info.width == 0 || info.height == 0 || info.width > maxDimension || info.height > maxDimension)
    {
        setError (errorMessage, path + ": unreasonable image size");
        png_image_free (&info);
        return std::nullopt;
    }

    // Set only after the header is read, since that step fills in the file's own format; libpng
    // then converts to three bytes per pixel.
    info.format = PNG_FORMAT_RGB;
    Image image ((int) info.width, (int) info.height);

    // Transparent pixels are composed on black.
    const png_color black{0, 0, 0};

    if (png_image_finish_read (&info, &black, image.pixels.data(), image.width * 3, nullptr) == 0)
    {
        setError (errorMessage, "can't read " + path + ": " + info.message);
        png_image_free (&info);
        return std::nullopt;
    }

    return image;
}

#else

bool hasPngSupport() noexcept
{
    return false;
}

// Keeps the same signature as the libpng variant, so writeImage and readImage need no condition of
// their own; a PNG request simply fails with this message.
bool writePng (const Image&, const std::string& path, std::string* errorMessage)
{
    setError (errorMessage, "can't write " + path + ": the test host was built without libpng");
    return false;
}

std::optional<Image> readPng (const std::string& path, std::string* errorMessage)
{
    setError (errorMessage, "can't read " + path + ": the test host was built without libpng");
    return std::nullopt;
}

#endif

} // namespace vsthost
