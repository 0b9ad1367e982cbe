// Every layout the writers make, decoded back: the same pixels (cut to the
// layout's bits), the file's own format and alpha.

#include "platform/image/Image.h"
#include "tests/platform/image/ImagePictures.h"
#include "tools/content/ImageWriter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Writes test pictures with the content writers, decodes the bytes with Image_Decode, and checks
// the reported size, format, file kind, alpha flag and every pixel. Each RoundTripCase pairs a
// picture factory with a write function built by Tga, Bmp, Dds or Png from options made by TgaOf
// or BmpOf. kCases lists the layouts, and INSTANTIATE_TEST_SUITE_P runs one test per entry under
// the entry's name. Where a layout keeps fewer bits, the expected pixel first goes through
// ThroughFormat with the case's precision format. A separate JPEG test compares colour and grey
// files within a tolerance, since that format is lossy.
struct RoundTripCase {
    const char* name;
    Picture (*picture)();
    std::function<std::vector<uint8_t>(const Picture&)> write;
    // fileFormat and fileKind are what the decoder must report, which is not always the layout
    // written: bmp32 without masks expects X8R8G8B8, and bmp1 and bmp4 expect P8.
    D3DFORMAT fileFormat;
    uint32_t fileKind;
    bool hasAlpha;
    // Pixels come back through this format's bits (0: unchanged).
    D3DFORMAT precision;
};

// Each factory captures its options by value, so the returned function stays usable after the
// table's initializer has run.
std::function<std::vector<uint8_t>(const Picture&)> Tga(TgaWriteOptions options) {
    return [options](const Picture& p) { return ImageWriter_Tga(p.pixels.data(), p.width, p.height, options); };
}
std::function<std::vector<uint8_t>(const Picture&)> Bmp(BmpWriteOptions options) {
    return [options](const Picture& p) { return ImageWriter_Bmp(p.pixels.data(), p.width, p.height, options); };
}
std::function<std::vector<uint8_t>(const Picture&)> Dds(D3DFORMAT format) {
    return [format](const Picture& p) { return ImageWriter_Dds(p.pixels.data(), p.width, p.height, {format, 0}); };
}
std::function<std::vector<uint8_t>(const Picture&)> Png(PngLayout layout) {
    return [layout](const Picture& p) { return ImageWriter_Png(p.pixels.data(), p.width, p.height, layout); };
}

// With the defaults this is an uncompressed, bottom-up, left-to-right TGA without a palette. The
// flags are positional, so TgaOf(8, true, true, false, true) is an RLE, top-down, palette file.
TgaWriteOptions TgaOf(uint32_t bits, bool rle = false, bool topDown = false, bool rightToLeft = false,
                      bool palette = false) {
    TgaWriteOptions o;
    o.bits = bits;
    o.rle = rle;
    o.topDown = topDown;
    o.rightToLeft = rightToLeft;
    o.palette = palette;
    return o;
}

// headerSize 0 leaves the writer's own choice; the cases below pass 56, 108 or 124 to get the
// longer information headers.
BmpWriteOptions BmpOf(uint32_t bits, bool masks = false, bool topDown = false, bool rle = false, uint32_t headerSize = 0) {
    BmpWriteOptions o;
    o.bits = bits;
    o.masks = masks;
    o.topDown = topDown;
    o.rle = rle;
    o.headerSize = headerSize;
    return o;
}

// Each picture is chosen to suit its layout: OpaquePicture where no alpha is kept, GreyPicture for
// single-channel layouts, and TwoColourPicture for 1-bit files and RLE runs.
const RoundTripCase kCases[] = {
    {"tga32", ColourPicture, Tga(TgaOf(32)), D3DFMT_A8R8G8B8, D3DXIFF_TGA, true, 0},
    {"tga32_topdown", ColourPicture, Tga(TgaOf(32, false, true)), D3DFMT_A8R8G8B8, D3DXIFF_TGA, true, 0},
    {"tga32_mirrored", ColourPicture, Tga(TgaOf(32, false, false, true)), D3DFMT_A8R8G8B8, D3DXIFF_TGA, true, 0},
    {"tga32_rle", ColourPicture, Tga(TgaOf(32, true)), D3DFMT_A8R8G8B8, D3DXIFF_TGA, true, 0},
    {"tga32_rle_topdown", ColourPicture, Tga(TgaOf(32, true, true)), D3DFMT_A8R8G8B8, D3DXIFF_TGA, true, 0},
    {"tga24", OpaquePicture, Tga(TgaOf(24)), D3DFMT_R8G8B8, D3DXIFF_TGA, false, 0},
    {"tga24_rle", TwoColourPicture, Tga(TgaOf(24, true)), D3DFMT_R8G8B8, D3DXIFF_TGA, false, 0},
    {"tga16", ColourPicture, Tga(TgaOf(16)), D3DFMT_A1R5G5B5, D3DXIFF_TGA, true, D3DFMT_A1R5G5B5},
    {"tga8_grey", GreyPicture, Tga(TgaOf(8)), D3DFMT_L8, D3DXIFF_TGA, false, 0},
    {"tga8_grey_rle", GreyPicture, Tga(TgaOf(8, true, true)), D3DFMT_L8, D3DXIFF_TGA, false, 0},
    {"tga_palette", OpaquePicture, Tga(TgaOf(8, false, false, false, true)), D3DFMT_P8, D3DXIFF_TGA, false, 0},
    {"tga_palette_alpha_rle", ColourPicture, Tga(TgaOf(8, true, true, false, true)), D3DFMT_P8, D3DXIFF_TGA, true, 0},
    {"bmp24", OpaquePicture, Bmp(BmpOf(24)), D3DFMT_R8G8B8, D3DXIFF_BMP, false, 0},
    {"bmp24_topdown", OpaquePicture, Bmp(BmpOf(24, false, true)), D3DFMT_R8G8B8, D3DXIFF_BMP, false, 0},
    {"bmp32", OpaquePicture, Bmp(BmpOf(32)), D3DFMT_X8R8G8B8, D3DXIFF_BMP, false, 0},
    {"bmp32_masks", ColourPicture, Bmp(BmpOf(32, true)), D3DFMT_A8R8G8B8, D3DXIFF_BMP, true, 0},
    {"bmp16", OpaquePicture, Bmp(BmpOf(16)), D3DFMT_X1R5G5B5, D3DXIFF_BMP, false, D3DFMT_X1R5G5B5},
    {"bmp16_masks", OpaquePicture, Bmp(BmpOf(16, true)), D3DFMT_R5G6B5, D3DXIFF_BMP, false, D3DFMT_R5G6B5},
    {"bmp8", OpaquePicture, Bmp(BmpOf(8)), D3DFMT_P8, D3DXIFF_BMP, false, 0},
    {"bmp8_rle", OpaquePicture, Bmp(BmpOf(8, false, false, true)), D3DFMT_P8, D3DXIFF_BMP, false, 0},
    {"bmp8_rle_runs", TwoColourPicture, Bmp(BmpOf(8, false, false, true)), D3DFMT_P8, D3DXIFF_BMP, false, 0},
    {"bmp4", OpaquePicture, Bmp(BmpOf(4)), D3DFMT_P8, D3DXIFF_BMP, false, 0},
    {"bmp1", TwoColourPicture, Bmp(BmpOf(1)), D3DFMT_P8, D3DXIFF_BMP, false, 0},
    // The later information headers, as image editors write them.
    {"bmp24_header124", OpaquePicture, Bmp(BmpOf(24, false, false, false, 124)), D3DFMT_R8G8B8, D3DXIFF_BMP, false, 0},
    {"bmp8_header108", OpaquePicture, Bmp(BmpOf(8, false, false, false, 108)), D3DFMT_P8, D3DXIFF_BMP, false, 0},
    {"bmp32_masks_header124", ColourPicture, Bmp(BmpOf(32, true, false, false, 124)), D3DFMT_A8R8G8B8, D3DXIFF_BMP, true, 0},
    {"bmp16_masks_header56", OpaquePicture, Bmp(BmpOf(16, true, false, false, 56)), D3DFMT_R5G6B5, D3DXIFF_BMP, false,
     D3DFMT_R5G6B5},
    {"dds_a8r8g8b8", ColourPicture, Dds(D3DFMT_A8R8G8B8), D3DFMT_A8R8G8B8, D3DXIFF_DDS, true, 0},
    {"dds_x8r8g8b8", OpaquePicture, Dds(D3DFMT_X8R8G8B8), D3DFMT_X8R8G8B8, D3DXIFF_DDS, false, 0},
    {"dds_r8g8b8", OpaquePicture, Dds(D3DFMT_R8G8B8), D3DFMT_R8G8B8, D3DXIFF_DDS, false, 0},
    {"dds_r5g6b5", OpaquePicture, Dds(D3DFMT_R5G6B5), D3DFMT_R5G6B5, D3DXIFF_DDS, false, D3DFMT_R5G6B5},
    {"dds_a1r5g5b5", ColourPicture, Dds(D3DFMT_A1R5G5B5), D3DFMT_A1R5G5B5, D3DXIFF_DDS, true, D3DFMT_A1R5G5B5},
    {"dds_a4r4g4b4", ColourPicture, Dds(D3DFMT_A4R4G4B4), D3DFMT_A4R4G4B4, D3DXIFF_DDS, true, D3DFMT_A4R4G4B4},
    {"dds_l8", GreyPicture, Dds(D3DFMT_L8), D3DFMT_L8, D3DXIFF_DDS, false, 0},
    {"dds_a8l8", GreyAlphaPicture, Dds(D3DFMT_A8L8), D3DFMT_A8L8, D3DXIFF_DDS, true, 0},
    {"dds_a8", ColourPicture, Dds(D3DFMT_A8), D3DFMT_A8, D3DXIFF_DDS, true, D3DFMT_A8},
    {"png_rgba", ColourPicture, Png(PNG_LAYOUT_RGBA), D3DFMT_A8R8G8B8, D3DXIFF_PNG, true, 0},
    {"png_rgb", OpaquePicture, Png(PNG_LAYOUT_RGB), D3DFMT_R8G8B8, D3DXIFF_PNG, false, 0},
    {"png_grey", GreyPicture, Png(PNG_LAYOUT_GREY), D3DFMT_L8, D3DXIFF_PNG, false, 0},
    {"png_grey_alpha", GreyAlphaPicture, Png(PNG_LAYOUT_GREY_ALPHA), D3DFMT_A8L8, D3DXIFF_PNG, true, 0},
    {"png_palette", ColourPicture, Png(PNG_LAYOUT_PALETTE), D3DFMT_P8, D3DXIFF_PNG, true, 0},
};

// The fixture is empty; it exists only to give the parameterised tests their RoundTripCase type.
class ImageRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(ImageRoundTrip, DecodesToTheWrittenPixels) {
    const RoundTripCase& c = GetParam();
    const Picture picture = c.picture();
    const std::vector<uint8_t> file = c.write(picture);
    // An empty buffer means the writer made nothing, so decoding is skipped rather than reported
    // as a decoder failure.
    ASSERT_FALSE(file.empty());
    ImageData image;
    std::string error;
    // The decoder's error text is streamed into the failure message.
    ASSERT_TRUE(Image_Decode(file.data(), file.size(), &image, &error)) << error;
    EXPECT_EQ(image.info.Width, picture.width);
    EXPECT_EQ(image.info.Height, picture.height);
    EXPECT_EQ(image.info.Depth, 1u);
    EXPECT_EQ(image.info.MipLevels, 1u);
    EXPECT_EQ(image.info.Format, c.fileFormat);
    EXPECT_EQ(image.info.ResourceType, static_cast<uint32_t>(D3DRTYPE_TEXTURE));
    EXPECT_EQ(image.info.ImageFileFormat, c.fileKind);
    EXPECT_EQ(image.hasAlpha, c.hasAlpha);
    // The pixel loop indexes levels[0], so this must hold before the loop runs.
    ASSERT_EQ(image.levels.size(), 1u);
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            uint32_t expected = picture.At(x, y);
            // precision 0 compares the picture as it is. Otherwise the expected value is cut
            // through that format, so an 8-bit channel stored in 5 bits is compared with what the
            // file can hold.
            if (c.precision) expected = ThroughFormat(c.precision, expected);
            // Pixels are row-major with a stride of the picture width: (2,1) in a 5-wide picture
            // is index 7.
            EXPECT_EQ(image.levels[0].pixels[y * picture.width + x], expected) << "at " << x << "," << y;
        }
    }
}

// Case names become test names, so each one must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, ImageRoundTrip, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// JPEG is lossy: colours come back close, grey files as grey.
TEST(JpegDecode, ColourAndGreyFilesComeBackClose) {
    // A 16 x 8 picture, starting with no pixels, filled row by row: the left half is 0xFFC03020
    // and the right half is 0xFF2040C0.
    Picture picture{16, 8, {}};
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) picture.pixels.push_back(x < 8 ? 0xFFC03020u : 0xFF2040C0u);
    for (bool grey : {false, true}) {
        // Both passes write at quality 95; the last argument picks a grey file.
        const std::vector<uint8_t> file = ImageWriter_Jpeg(picture.pixels.data(), 16, 8, 95, grey);
        ImageData image;
        std::string error;
        ASSERT_TRUE(Image_Decode(file.data(), file.size(), &image, &error)) << error;
        EXPECT_EQ(image.info.Format, grey ? D3DFMT_L8 : D3DFMT_X8R8G8B8);
        EXPECT_EQ(image.info.ImageFileFormat, static_cast<uint32_t>(D3DXIFF_JPG));
        EXPECT_FALSE(image.hasAlpha);
        // Columns 1 and 14 on row 4 lie well inside each half, away from the colour edge between
        // columns 7 and 8, where lossy coding blurs most.
        for (uint32_t x : {1u, 14u}) {
            const uint32_t got = image.levels[0].pixels[4 * 16 + x];
            // A grey file should hold the red channel copied into all three channels: the left
            // half gives 0xFFC0C0C0, the right half 0xFF202020.
            const uint32_t want = grey ? 0xFF000000u | ((picture.At(x, 4) >> 16) & 0xFF) * 0x010101u : picture.At(x, 4);
            // Neither decoded format keeps alpha, so alpha must come back exactly 0xFF.
            EXPECT_EQ(got >> 24, 0xFFu);
            // Blue, green and red are each checked separately, and each must be within 6 of the
            // wanted value.
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 6)
                    << (grey ? "grey" : "colour") << " x " << x << " shift " << shift;
        }
    }
}

}  // namespace
