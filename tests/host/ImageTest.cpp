// The test host's images: what screenshots are compared and stored with.
// Files round-trip exactly; corrupt files read as nothing, never a crash.

#include <vsthost/Image.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{

// The same name gives the same path again within a test, so callers remove their file before the
// name is reused.
std::string temporaryPath (const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("kalvane-image-test-" + std::to_string (::testing::UnitTest::GetInstance()->random_seed()) + "-" + name)).string();
}

// Odd width: BMP rows are padded to four bytes.
vsthost::Image gradient (int width = 7, int height = 5)
{
    vsthost::Image image (width, height);

    // Neighbouring columns differ by 30 in red and neighbouring rows by 50 in green, so a shifted
    // or flipped image can't match. In larger images the values wrap at 256: x = 9 gives 270,
    // stored as 14.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel (x, y, {(std::uint8_t) (x * 30), (std::uint8_t) (y * 50), (std::uint8_t) (255 - x * y)});

    return image;
}

// Binary mode keeps line-end bytes as they are on every platform. The stream closes on return, so
// the file is complete before it is read back; an empty vector still creates a file.
void writeBytes (const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
}

std::vector<std::uint8_t> readBytes (const std::string& path)
{
    // Stream buffer iterators take each byte as it is, where formatted reading would skip
    // whitespace values. A file that can't be opened gives an empty vector.
    std::ifstream in (path, std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST (TestHostImage, FilesRoundTripExactly)
{
    const auto original = gradient();

    for (const auto* extension : {".bmp", ".png"})
    {
        SCOPED_TRACE (extension);

        if (std::string (extension) == ".png" && !vsthost::hasPngSupport())
            continue;

        const auto path = temporaryPath (std::string ("round-trip") + extension);
        std::string error;
        ASSERT_TRUE (vsthost::writeImage (original, path, &error)) << error;

        const auto read = vsthost::readImage (path, &error);
        // Removed before the assertion below, which leaves the test on failure and would leave the
        // file behind.
        std::filesystem::remove (path);
        ASSERT_TRUE (read.has_value()) << error;
        EXPECT_EQ (read->width, original.width);
        EXPECT_EQ (read->height, original.height);
        EXPECT_EQ (read->pixels, original.pixels);
    }
}

TEST (TestHostImage, ComparisonGivesMeanAndLargestDifferencePerChannel)
{
    const vsthost::Image black (4, 2);
    auto changed = black;
    changed.setPixel (1, 1, {80, 0, 8}); // red: 80 over 8 pixels, blue: 8 over 8

    const auto difference = vsthost::compareImages (black, changed);
    ASSERT_TRUE (difference.sameSize);
    EXPECT_DOUBLE_EQ (difference.meanAbsolute[0], 10.0);
    EXPECT_DOUBLE_EQ (difference.meanAbsolute[1], 0.0);
    EXPECT_DOUBLE_EQ (difference.meanAbsolute[2], 1.0);
    EXPECT_EQ (difference.maxAbsolute, 80);
    // Counts pixels, not channels: red and blue both changed, but in one pixel.
    EXPECT_EQ (difference.numDifferingPixels, 1);
    // Both limits are inclusive and each can fail alone. The mean limit holds for the worst
    // channel, red at 10.0; an average over the three channels would be about 3.7 and pass the 9.9
    // below.
    EXPECT_TRUE (difference.isWithin (10.0, 80));
    EXPECT_FALSE (difference.isWithin (9.9, 80));
    EXPECT_FALSE (difference.isWithin (10.0, 79));

    // An area of a larger shot against an expected frame of the area's size.
    const auto shot = gradient (20, 10);
    const vsthost::Rectangle area{3, 2, 7, 5};
    const auto expected = shot.crop (area);
    EXPECT_TRUE (vsthost::compareImages (shot, area, expected).isWithin (0.0, 0));
    // One column further right, each red value is off by 30 (modulo 256).
    EXPECT_FALSE (vsthost::compareImages (shot, {4, 2, 7, 5}, expected).isWithin (0.0, 0));

    // Sizes that don't match, and areas reaching outside the shot, never pass.
    EXPECT_FALSE (vsthost::compareImages (shot, expected).sameSize);
    // This area would end at column 22 and row 12 of a 20 by 10 shot, so only columns 15 to 19 are
    // left for the crop below.
    EXPECT_FALSE (vsthost::compareImages (shot, {15, 7, 7, 5}, expected).sameSize);
    EXPECT_EQ (shot.crop ({15, 7, 7, 5}).width, 5) << "a crop keeps the part inside";
}

TEST (TestHostImage, CorruptFilesReadAsNothing)
{
    const auto goodPath = temporaryPath ("good.bmp");
    ASSERT_TRUE (vsthost::writeBmp (gradient(), goodPath));
    const auto good = readBytes (goodPath);
    std::filesystem::remove (goodPath);

    // Stays empty without PNG support; its case then repeats the empty file and still expects a
    // refusal.
    std::vector<std::uint8_t> truncatedPng;

    if (vsthost::hasPngSupport())
    {
        const auto pngPath = temporaryPath ("good.png");
        ASSERT_TRUE (vsthost::writePng (gradient (64, 64), pngPath));
        const auto png = readBytes (pngPath);
        truncatedPng.assign (png.begin(), png.begin() + (std::ptrdiff_t) png.size() / 2);
        std::filesystem::remove (pngPath);
    }

    // Returns a copy of the good BMP with four bytes replaced, lowest byte first as BMP stores its
    // fields: 0x7fffffff becomes ff ff ff 7f. An offset beyond the file throws through at()
    // instead of writing outside it.
    auto withField = [&] (std::size_t offset, std::uint32_t value)
    {
        auto bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes.at (offset + (std::size_t) i) = (std::uint8_t) (value >> (8 * i));
        return bytes;
    };

    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };

    // The patched BMP header fields are the pixel data offset at 10, width at 18, height at 22 and
    // compression at 30. A negative height is legal in BMP and means rows stored from the top, but
    // 0x80000000 has no positive counterpart in 32 bits, so negating it overflows.
    const Case cases[] = {
        {"empty", {}},
        {"signature only", {'B', 'M'}},
        {"header cut short", std::vector<std::uint8_t> (good.begin(), good.begin() + 40)},
        {"pixels cut short", std::vector<std::uint8_t> (good.begin(), good.end() - 10)},
        {"huge width", withField (18, 0x7fffffff)},
        {"negative width", withField (18, 0xfffffff0)},
        {"most negative height", withField (22, 0x80000000)},
        {"pixel data beyond the file", withField (10, 0xffffff00)},
        {"compressed", withField (30, 1)},
        {"PNG signature, garbage after", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3}},
        {"neither format", {'G', 'I', 'F', '8', '9', 'a'}},
        {"PNG cut in half", truncatedPng},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The name has no extension, so it gives the reader no hint of the format.
        const auto path = temporaryPath ("corrupt");
        writeBytes (path, c.bytes);
        std::string error;
        // A plain expectation, not an assertion, so that after a failure the file is still removed
        // and the remaining cases run.
        EXPECT_FALSE (vsthost::readImage (path, &error).has_value());
        EXPECT_FALSE (error.empty());
        std::filesystem::remove (path);
    }

    EXPECT_FALSE (vsthost::readImage (temporaryPath ("missing")).has_value());
}
