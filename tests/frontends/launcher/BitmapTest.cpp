/*
 * Tests that the launcher's BMP reader accepts only uncompressed, bottom-up 8- or 24-bit pictures,
 * and that it reads every header version alike and refuses damaged files with a reason. It also
 * tests that pictures are copied into a composition target. Test pictures are built in memory by
 * Ramp and written to disk with Bmp and Save. LoadFromFile reads them into a CQVBitmap, CreateFrom
 * builds a 24-bit composition picture from a loaded one, and DrawTo copies pixels into it.
 * ComposedAt reads the results back counted from the top.
 */
#include "frontends/launcher/Bitmap.h"
#include "tests/frontends/FrontendTest.h"
#include "tools/content/ImageWriter.h"

#include <climits>
#include <cstring>
#include <functional>

namespace {

// A picture of width x height whose pixel (x, y) is colour x * 0x10000 + y, top row first.
std::vector<uint32_t> Ramp(uint32_t width, uint32_t height) {
    // The product is taken in size_t so large sizes do not wrap in 32 bits; the alpha byte 0xFF is
    // set so only the colour bits vary.
    std::vector<uint32_t> pixels(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) pixels[size_t{y} * width + x] = 0xFF000000u | x << 16 | y;
    }
    return pixels;
}

std::vector<uint8_t> Bmp(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, uint32_t bits) {
    BmpWriteOptions options;
    options.bits = bits;
    return ImageWriter_Bmp(pixels.data(), width, height, options);
}

// The colour at (x, y) counted from the top of a picture whose memory rows
// are bottom first (the offscreen composition).
uint32_t ComposedAt(const CQVBitmap& picture, int x, int y) {
    // Memory rows run bottom first, so y = 0 is the last row; for example y = 20 on a 480-row
    // target reads row 459, with three bytes per pixel.
    const uint8_t* p = picture.GetRow(picture.GetHeight() - 1 - y) + x * 3;
    // Bytes are stored blue, green, red, so p[2] goes into the top byte; alpha is never read,
    // which is why expectations omit 0xFF.
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

class Bitmap : public FrontendTest {
protected:
    void Save(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteText(root / name, std::string(bytes.begin(), bytes.end()));
    }
    // A 640 x 480 composition picture, black.
    void MakeTarget(CQVBitmap* target) {
        // A 24-bit background of 640 x 480 gives a target large enough for the drawing tests, and
        // every pixel starts at 0.
        Save("target.bmp", Bmp(std::vector<uint32_t>(640 * 480, 0xFF000000u), 640, 480, 24));
        CQVBitmap background;
        ASSERT_TRUE(background.LoadFromFile("target.bmp"));
        ASSERT_TRUE(target->CreateFrom(&background));
    }
};

class BitmapDepths : public Bitmap, public testing::WithParamInterface<uint32_t> {};

TEST_P(BitmapDepths, OnlyEightAndTwentyFourBitsAreRead) {
    const uint32_t bits = GetParam();
    std::vector<uint32_t> pixels(16 * 8, 0xFF102030u);
    pixels[0] = 0xFFFFFFFFu;
    Save("depth.bmp", Bmp(pixels, 16, 8, bits));
    CQVBitmap picture;
    std::string why;
    // Only these two depths are expected to load; the others must fail with a message naming their
    // depth.
    const bool read = bits == 8 || bits == 24;
    EXPECT_EQ(picture.LoadFromFile("depth.bmp", &why), read);
    // A successful load must leave the reason empty.
    EXPECT_EQ(why, read ? "" : "it has " + std::to_string(bits) + " bits a pixel; save it with 24 bits (or 8 with a palette)");
}

INSTANTIATE_TEST_SUITE_P(Bits, BitmapDepths, testing::Values(1u, 4u, 8u, 16u, 24u, 32u));

// The later versions of the information header, with colour masks and
// colour space as image editors write them, read as the first one does.
class BitmapHeaders : public Bitmap, public testing::WithParamInterface<std::tuple<uint32_t, uint32_t>> {};

TEST_P(BitmapHeaders, EveryVersionReadsAsTheFirst) {
    const auto [headerSize, bits] = GetParam();
    const std::vector<uint32_t> pixels = Ramp(16, 8);
    BmpWriteOptions options;
    options.bits = bits;
    // The first file uses the writer's default header; the second differs only in header size, so
    // any difference in the rows or palette comes from how the header is read.
    Save("first.bmp", ImageWriter_Bmp(pixels.data(), 16, 8, options));
    options.headerSize = headerSize;
    Save("later.bmp", ImageWriter_Bmp(pixels.data(), 16, 8, options));
    CQVBitmap first, later;
    ASSERT_TRUE(first.LoadFromFile("first.bmp"));
    std::string why;
    ASSERT_TRUE(later.LoadFromFile("later.bmp", &why)) << why;
    ASSERT_EQ(later.GetStride(), first.GetStride());
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(std::memcmp(later.GetRow(row), first.GetRow(row), first.GetStride()), 0) << row;
    // The palette is compared over the first file's entry count, including the 24-bit case where
    // the palette is only reserved room.
    EXPECT_TRUE(std::equal(first.GetPalette(), first.GetPalette() + first.GetPaletteEntries(), later.GetPalette()));
}

INSTANTIATE_TEST_SUITE_P(Versions, BitmapHeaders,
                         testing::Combine(testing::Values(52u, 56u, 108u, 124u), testing::Values(8u, 24u)));

TEST_F(Bitmap, APictureCopiedIntoTheMenuCoversItsRectangleUpright) {
    Save("ramp.bmp", Bmp(Ramp(100, 50), 100, 50, 24));
    CQVBitmap picture, target;
    ASSERT_TRUE(picture.LoadFromFile("ramp.bmp"));
    // 100 pixels x 3 bytes is 300, already a multiple of 4, so no padding is added.
    EXPECT_EQ(picture.GetStride(), 300u);
    MakeTarget(&target);
    picture.DrawTo(&target, 10, 20);
    // The corner at (10, 20) is picture pixel (0, 0), colour 0.
    EXPECT_EQ(ComposedAt(target, 10, 20), 0x000000u);
    // Picture pixel (99, 0) gives 99 = 0x63 in the red byte, which shows the picture is not
    // mirrored.
    EXPECT_EQ(ComposedAt(target, 109, 20), 0x630000u);
    // Picture pixel (0, 49) gives 0x31 in blue, so the bottom picture row lands 49 rows below the
    // top and the image is upright.
    EXPECT_EQ(ComposedAt(target, 10, 69), 0x000031u);
    // Picture pixel (50, 25) gives 0x32 in red and 0x19 in blue.
    EXPECT_EQ(ComposedAt(target, 60, 45), 0x320019u);
    // Just outside the rectangle the target is untouched (black).
    for (auto [x, y] : {std::pair{9, 20}, {110, 20}, {10, 19}, {10, 70}}) EXPECT_EQ(ComposedAt(target, x, y), 0u);
}

// Pictures that lie partly outside the menu are cut at its edges.
TEST_F(Bitmap, APicturePartlyOutsideIsClipped) {
    Save("ramp.bmp", Bmp(Ramp(100, 50), 100, 50, 24));
    CQVBitmap picture, target;
    ASSERT_TRUE(picture.LoadFromFile("ramp.bmp"));
    MakeTarget(&target);
    picture.DrawTo(&target, -30, -10);
    // Target (0, 0) shows picture pixel (30, 10), since the parts left of and above the menu are
    // cut: 30 = 0x1E and 10 = 0x0A.
    EXPECT_EQ(ComposedAt(target, 0, 0), 0x1E000Au);
    picture.DrawTo(&target, 600, 460);
    // The bottom-right target pixel (639, 479) is picture pixel (39, 19), giving 0x27 and 0x13;
    // the rest falls past the edges.
    EXPECT_EQ(ComposedAt(target, 639, 479), 0x270013u);
    // The calls from here on lie wholly outside the target, use coordinates at the int limits
    // where adding the size could overflow, or pass no target. Each must draw nothing.
    picture.DrawTo(&target, 5000, -5000);
    for (auto [x, y] : {std::pair{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}})
        picture.DrawTo(&target, x, y);
    picture.DrawTo(nullptr, 0, 0);
    // The centre is covered by none of the earlier rectangles, so it stays black only if those
    // calls drew nothing.
    EXPECT_EQ(ComposedAt(target, 320, 240), 0u);
}

// Pictures of 8 bits are copied in the colours of their palette, and the
// composition picture is 24 bits whatever the background's depth.
TEST_F(Bitmap, EightBitPicturesAreCopiedThroughTheirPalette) {
    std::vector<uint32_t> pixels(8 * 4, 0xFF0000FFu);
    pixels[0] = 0xFF00FF00u;
    Save("eight.bmp", Bmp(pixels, 8, 4, 8));
    CQVBitmap picture, composed;
    ASSERT_TRUE(picture.LoadFromFile("eight.bmp"));
    // The composition copies the source's size but is always built with 24 bits.
    ASSERT_TRUE(composed.CreateFrom(&picture));
    EXPECT_EQ(composed.GetInfo().bitCount, 24);
    EXPECT_EQ(composed.GetWidth(), 8);
    picture.DrawTo(&composed, 0, 0);
    // The first pixel was green and every other pixel blue; both are looked up through the
    // palette.
    EXPECT_EQ(ComposedAt(composed, 0, 0), 0x00FF00u);
    EXPECT_EQ(ComposedAt(composed, 7, 3), 0x0000FFu);
}

TEST_F(Bitmap, AHeaderWithoutColourCountGetsRoomForAFullPalette) {
    std::vector<uint8_t> bytes = Bmp(Ramp(4, 2), 4, 2, 24);
    CQVBitmap picture;
    Save("ramp.bmp", bytes);
    ASSERT_TRUE(picture.LoadFromFile("ramp.bmp"));
    // The writer leaves the colour count at 0 for 24 bits, and the reader still reserves all 256
    // entries.
    EXPECT_EQ(picture.GetPaletteEntries(), 256u);
    CQVBitmap nothing, copy;
    // A bitmap that never loaded and a null source both make CreateFrom fail.
    EXPECT_FALSE(copy.CreateFrom(&nothing));
    EXPECT_FALSE(copy.CreateFrom(nullptr));
}

TEST_F(Bitmap, BrokenFilesAreRefused) {
    const std::vector<uint8_t> good24 = Bmp(Ramp(16, 8), 16, 8, 24);
    std::vector<uint32_t> few(16 * 8, 0xFF000000u);
    few[1] = 0xFFFFFFFFu;
    const std::vector<uint8_t> good8 = Bmp(few, 16, 8, 8);
    // Writes a little-endian 32-bit value at a byte offset, as BMP header fields are stored.
    auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The same reason comes from several damages that leave the pixel data shorter than the header
    // says.
    const char* const rowsCut = "the file ends before its last row of pixels";
    const std::vector<std::tuple<const char*, const std::vector<uint8_t>*, std::function<void(std::vector<uint8_t>&)>,
                                 std::string>>
        damages = {
            {"empty", &good24, [](std::vector<uint8_t>& f) { f.clear(); }, "it is not a BMP picture"},
            {"not BM", &good24, [](std::vector<uint8_t>& f) { f[0] = 'X'; }, "it is not a BMP picture"},
            {"file header cut", &good24, [](std::vector<uint8_t>& f) { f.resize(10); }, "it is not a BMP picture"},
            {"info header cut", &good24, [](std::vector<uint8_t>& f) { f.resize(40); }, "the file ends inside its header"},
            {"later header past the file", &good24, [&](std::vector<uint8_t>& f) { put32(f, 14, 124); f.resize(100); },
             "the file ends inside its header"},
            {"header of no version", &good24, [&](std::vector<uint8_t>& f) { put32(f, 14, 64); },
             "its BMP header of 64 bytes is of no known version"},
            {"larger header", &good24, [&](std::vector<uint8_t>& f) { put32(f, 14, 108); }, rowsCut},
            {"zero width", &good24, [&](std::vector<uint8_t>& f) { put32(f, 18, 0); },
             "its size of 0 x 8 pixels is out of range"},
            {"negative width", &good24, [&](std::vector<uint8_t>& f) { put32(f, 18, 0xFFFFFFF0u); },
             "its size of -16 x 8 pixels is out of range"},
            {"top-down", &good24, [&](std::vector<uint8_t>& f) { put32(f, 22, 0xFFFFFFF8u); },
             "its rows are stored top row first; save it bottom row first"},
            {"huge size", &good24, [&](std::vector<uint8_t>& f) { put32(f, 18, 16000); put32(f, 22, 16000); }, rowsCut},
            {"past the side limit", &good24, [&](std::vector<uint8_t>& f) { put32(f, 18, 100000); },
             "its size of 100000 x 8 pixels is out of range"},
            {"compressed", &good8, [&](std::vector<uint8_t>& f) { put32(f, 30, 1); },
             "it is compressed; save it without compression"},
            {"palette too large", &good8, [&](std::vector<uint8_t>& f) { put32(f, 46, 300); },
             "its palette of 300 colours holds more than 256"},
            {"palette cut", &good8, [](std::vector<uint8_t>& f) { f.resize(54 + 500); }, "the file ends inside its palette"},
            {"rows cut", &good24, [](std::vector<uint8_t>& f) { f.pop_back(); }, rowsCut},
        };
    // Each case damages a fresh copy of a good file; a failed load must give the exact reason and
    // leave no pixel data behind.
    for (const auto& [name, source, damage, reason] : damages) {
        std::vector<uint8_t> file = *source;
        damage(file);
        Save("broken.bmp", file);
        CQVBitmap picture;
        std::string why;
        EXPECT_FALSE(picture.LoadFromFile("broken.bmp", &why)) << name;
        EXPECT_EQ(why, reason) << name;
        EXPECT_FALSE(picture.HasBits()) << name;
    }
    CQVBitmap missing;
    std::string why;
    // A missing file is reported as a reason of its own, apart from a broken one.
    EXPECT_FALSE(missing.LoadFromFile("missing.bmp", &why));
    EXPECT_EQ(why, "no such file");
}

// Names as the launcher's files write them find the file whatever its case.
TEST_F(Bitmap, NamesUseBackslashesAndAnyCase) {
    std::filesystem::create_directories(root / "ShellMedia");
    Save("ShellMedia/Menu.BMP", Bmp(Ramp(4, 2), 4, 2, 24));
    CQVBitmap picture;
    // The stored name differs in case and uses '/' folders, and the lookup must still find it.
    EXPECT_TRUE(picture.LoadFromFile("shellmedia\\menu.bmp"));
}

}  // namespace
