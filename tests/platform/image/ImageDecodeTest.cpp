// Files spelled out byte by byte, so orientation, palettes and alpha are
// checked against the formats themselves rather than against our writers;
// and damaged files, which must fail with a reason and never read past
// their bytes.

#include "platform/image/Image.h"
#include "tests/platform/image/ImagePictures.h"
#include "tools/content/ImageWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace {

// Each int is cut to its low eight bits, so byte tables can be written as plain literals such as
// 0xFF.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

void Append(std::vector<uint8_t>& out, std::initializer_list<int> values) {
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
}

// Writes v little-endian: 0x00112233 becomes 0x33, 0x22, 0x11, 0x00, the byte order of BMP and DDS
// header fields.
void AppendWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Expects success and reports the decoder's reason if it fails; the image is returned either way,
// so the caller's comparison fails too.
ImageData Decode(const std::vector<uint8_t>& file) {
    ImageData image;
    std::string error;
    EXPECT_TRUE(Image_Decode(file.data(), file.size(), &image, &error)) << error;
    return image;
}

// Top-left, top-right, bottom-left, bottom-right of a 2 x 2 image.
std::vector<uint32_t> Corners(const ImageData& image) {
    // A failed decode leaves no levels, and this returns an empty vector rather than indexing
    // level 0.
    if (image.levels.empty()) return {};
    // Returns all of level 0 in row order, so a 2 x 1 image gives its two pixels.
    return image.levels[0].pixels;
}

// ARGB red, green, blue and white, in the order Corners returns them.
const std::vector<uint32_t> kCorners = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};

TEST(ImageDecode, TgaIsBottomUpUnlessTheDescriptorSaysTopDown) {
    // Bottom row first: blue, white; then red, green.
    std::vector<uint8_t> file = Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0});
    Append(file, {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0});
    EXPECT_EQ(Corners(Decode(file)), kCorners);
    // Top-down and right-to-left: top row first, each row from the right.
    file = Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x30});
    Append(file, {0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0});
    EXPECT_EQ(Corners(Decode(file)), kCorners);
}

TEST(ImageDecode, TgaRunsCrossRowsAndPalettesStartAtTheirFirstIndex) {
    // A colour-mapped RLE file whose palette starts at index 10: one run
    // of three (covering the bottom row and the first pixel above), then one raw pixel.
    std::vector<uint8_t> file = Bytes({0, 1, 9, 10, 0, 2, 0, 32, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x00});
    // Entry 10 reads as B 0x10, G 0x20, R 0x30, A 0x80, giving ARGB 0x80302010; entry 11 gives
    // 0x40A0B0C0.
    Append(file, {0x10, 0x20, 0x30, 0x80, 0xC0, 0xB0, 0xA0, 0x40});  // B, G, R, A entries 10 and 11
    // 0x82 has its high bit set: a run of 2 + 1 = 3 copies of index 10. 0x00 is a raw packet of
    // one pixel, index 11, which lands top-right because rows are stored bottom first.
    Append(file, {0x82, 10, 0x00, 11});
    const ImageData image = Decode(file);
    // The format stays paletted even though pixels come back expanded to ARGB; alpha below 0xFF in
    // the palette sets hasAlpha.
    EXPECT_EQ(image.info.Format, static_cast<D3DFORMAT>(D3DFMT_P8));
    EXPECT_TRUE(image.hasAlpha);
    EXPECT_EQ(Corners(image), (std::vector<uint32_t>{0x80302010u, 0x40A0B0C0u, 0x80302010u, 0x80302010u}));
}

TEST(ImageDecode, Tga16BitAlphaCountsOnlyWithAlphaBits) {
    // 0x7C00 is red with the top bit clear; 0x801F is blue with it set.
    for (int alphaBits : {0, 1}) {
        // The picture is 2 x 1, so row order cannot change the result; only the alpha-bit count
        // varies.
        std::vector<uint8_t> file = Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 16, alphaBits | 0x20});
        Append(file, {0x00, 0x7C, 0x1F, 0x80});
        const ImageData image = Decode(file);
        EXPECT_EQ(image.hasAlpha, alphaBits == 1);
        // With an alpha bit, 0x7C00's clear top bit makes red fully transparent (0x00FF0000).
        // Without one, that bit is ignored and both pixels are opaque. Five-bit channels at 0x1F
        // expand to 0xFF.
        EXPECT_EQ(Corners(image), alphaBits ? (std::vector<uint32_t>{0x00FF0000u, 0xFF0000FFu})
                                            : (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu}));
    }
}

TEST(ImageDecode, BmpRowsArePaddedBottomUpAndNegativeHeightsTopDown) {
    for (bool topDown : {false, true}) {
        std::vector<uint8_t> file = Bytes({'B', 'M'});
        // 70 = 54 header bytes + two rows of 8 bytes. 54 = 14-byte file header + 40-byte info
        // header, which is also the pixel offset written two words later.
        AppendWord(file, 70);
        AppendWord(file, 0);
        AppendWord(file, 54);
        AppendWord(file, 40);
        AppendWord(file, 2);
        // -2 stored as two's complement; a negative height marks rows stored top first.
        AppendWord(file, topDown ? static_cast<uint32_t>(-2) : 2u);
        Append(file, {1, 0, 24, 0});
        // Compression, image size, both resolutions, colours used and colours important, all zero:
        // uncompressed, no palette.
        for (int i = 0; i < 6; ++i) AppendWord(file, 0);
        // Each 6-byte row padded to 8.
        if (topDown) {
            Append(file, {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0});
        } else {
            // Bottom row first, in BGR: blue, white, two pad bytes; then red, green, two pad
            // bytes.
            Append(file, {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
        }
        EXPECT_EQ(Corners(Decode(file)), kCorners) << (topDown ? "top-down" : "bottom-up");
    }
}

TEST(ImageDecode, BmpFourBitIndicesTakeTheHighNibbleFirst) {
    std::vector<uint8_t> file = Bytes({'B', 'M'});
    // The file-size field is left zero, and the test still expects the decode to succeed.
    AppendWord(file, 0);
    AppendWord(file, 0);
    // The pixels start after the two headers and a palette of two 4-byte entries.
    AppendWord(file, 14 + 40 + 8);
    AppendWord(file, 40);
    AppendWord(file, 2);
    AppendWord(file, 1);
    Append(file, {1, 0, 4, 0});
    AppendWord(file, 0);
    AppendWord(file, 0);
    AppendWord(file, 0);
    AppendWord(file, 0);
    // With two colours used, the palette holds only entries 0 and 1.
    AppendWord(file, 2);  // two palette entries
    AppendWord(file, 0);
    AppendWord(file, 0x00112233);
    AppendWord(file, 0x00445566);
    // 0x10 puts index 1 in the high nibble for the left pixel and index 0 for the right; three
    // zero bytes pad the row to 4.
    Append(file, {0x10, 0, 0, 0});
    EXPECT_EQ(Corners(Decode(file)), (std::vector<uint32_t>{0xFF445566u, 0xFF112233u}));
}

TEST(ImageDecode, DdsKeepsCompressedLevelsAsBlocks) {
    Picture picture{8, 8, std::vector<uint32_t>(64, 0xFF00FF00u)};
    const std::vector<uint8_t> file = ImageWriter_Dds(picture.pixels.data(), 8, 8, {D3DFMT_DXT1, 4});
    const ImageData image = Decode(file);
    EXPECT_EQ(image.storage, static_cast<D3DFORMAT>(D3DFMT_DXT1));
    EXPECT_EQ(image.info.Format, static_cast<D3DFORMAT>(D3DFMT_DXT1));
    EXPECT_EQ(image.info.MipLevels, 4u);
    ASSERT_EQ(image.levels.size(), 4u);
    const uint32_t sizes[4][2] = {{8, 8}, {4, 4}, {2, 2}, {1, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(image.levels[i].width, sizes[i][0]);
        EXPECT_EQ(image.levels[i].height, sizes[i][1]);
        // DXT1 takes 8 bytes per 4 x 4 block: the 8 x 8 level has 4 blocks (32 bytes), and each
        // smaller level fits in one block (8 bytes).
        EXPECT_EQ(image.levels[i].blocks.size(), i == 0 ? 32u : 8u);
        // The expanded level must equal the uniform green exactly, so one solid colour survives
        // the block encoding unchanged.
        EXPECT_EQ(Image_LevelPixels(image, i), std::vector<uint32_t>(sizes[i][0] * sizes[i][1], 0xFF00FF00u));
    }
}

// A valid file of each kind of our own readers, to be damaged.
std::vector<uint8_t> ValidTga() {
    const Picture p = ColourPicture();
    return ImageWriter_Tga(p.pixels.data(), p.width, p.height, {});
}
std::vector<uint8_t> ValidRleTga() {
    const Picture p = ColourPicture();
    TgaWriteOptions options;
    options.rle = true;
    // Palette and RLE together exercise the TGA colour-map and run paths, which the damage cases
    // below alter.
    options.palette = true;
    return ImageWriter_Tga(p.pixels.data(), p.width, p.height, options);
}
std::vector<uint8_t> ValidBmp() {
    const Picture p = OpaquePicture();
    return ImageWriter_Bmp(p.pixels.data(), p.width, p.height, {});
}
std::vector<uint8_t> ValidRleBmp() {
    const Picture p = OpaquePicture();
    BmpWriteOptions options;
    options.bits = 8;
    // Eight bits with RLE gives the run-length compression that bmp_rle_top_down combines with a
    // negative height.
    options.rle = true;
    return ImageWriter_Bmp(p.pixels.data(), p.width, p.height, options);
}
std::vector<uint8_t> ValidDds() {
    // Five levels is the full chain of 16 x 8 (16x8, 8x4, 4x2, 2x1, 1x1), so the mip count of 6
    // written at offset 28 below is one past it.
    Picture p{16, 8, std::vector<uint32_t>(128, 0xFF336699u)};
    return ImageWriter_Dds(p.pixels.data(), p.width, p.height, {D3DFMT_DXT5, 5});
}
std::vector<uint8_t> ValidPlainDds() {
    const Picture p = ColourPicture();
    return ImageWriter_Dds(p.pixels.data(), p.width, p.height, {D3DFMT_A8R8G8B8, 2});
}
std::vector<uint8_t> ValidPng() {
    const Picture p = ColourPicture();
    return ImageWriter_Png(p.pixels.data(), p.width, p.height, PNG_LAYOUT_RGBA);
}
std::vector<uint8_t> ValidJpeg() {
    const Picture p = OpaquePicture();
    return ImageWriter_Jpeg(p.pixels.data(), p.width, p.height, 90);
}

using Maker = std::vector<uint8_t> (*)();

// Every file cut short anywhere fails, except where only bytes without
// pixels go missing (the last row's padding of a BMP, the end chunk of a
// PNG); none reads past what is left.
TEST(ImageDamage, EveryTruncationFails) {
    const struct {
        Maker make;
        // How many trailing bytes may go missing and the file still decodes; the loop never cuts
        // into them. For a PNG, 12 is the end chunk: a 4-byte length, 4-byte type and 4-byte CRC
        // with no data.
        size_t optionalTail;
    } files[] = {{ValidTga, 0}, {ValidRleTga, 0}, {ValidBmp, 1},       {ValidRleBmp, 0},
                 {ValidDds, 0}, {ValidPlainDds, 0}, {ValidPng, 12}, {ValidJpeg, 0}};
    for (const auto& f : files) {
        const std::vector<uint8_t> file = f.make();
        ASSERT_FALSE(file.empty());
        ImageData image;
        std::string error;
        // Each file must first decode whole, so any failure below comes from the cut alone.
        ASSERT_TRUE(Image_Decode(file.data(), file.size(), &image, &error)) << error;
        for (size_t length = 0; length + f.optionalTail < file.size(); ++length) {
            // A copy of exactly that length, so the sanitizer sees any read beyond it.
            const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            error.clear();
            const bool decoded = Image_Decode(cut.data(), cut.size(), &image, &error);
            EXPECT_FALSE(decoded) << "length " << length << " of " << file.size();
            if (!decoded) {
                EXPECT_FALSE(error.empty());
                // image still holds the full decode from before the loop, so a failure must also
                // empty it.
                EXPECT_TRUE(image.levels.empty());
            }
        }
    }
}

// damage edits a valid file in place; error must match the decoder's reason exactly.
struct Damage {
    const char* name;
    Maker make;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* error;
};

// Overwrites four bytes little-endian; offset + 4 must be within the file.
void Put32At(std::vector<uint8_t>& file, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Writes side as a 16-bit little-endian value at offsets 12 and 14, the width and height fields in
// the TGA headers spelled out above.
void SetTgaSize(std::vector<uint8_t>& file, uint32_t side) {
    for (size_t offset : {12, 14}) {
        file[offset] = static_cast<uint8_t>(side);
        file[offset + 1] = static_cast<uint8_t>(side >> 8);
    }
}

// One picture can fail two ways: a size still in range fails only when its pixels run out, while a
// larger one is refused from the header. Writing 200 at byte 3 moves the palette's first index to
// 200, so the picture's indices fall below it.
const Damage kDamages[] = {
    {"tga_huge_size", ValidTga, [](auto& f) { SetTgaSize(f, 4000); }, "TGA pixel data truncated"},
    {"tga_beyond_limits", ValidTga, [](auto& f) { SetTgaSize(f, 20000); }, "TGA size out of range"},
    {"tga_zero_width", ValidTga, [](auto& f) { f[12] = f[13] = 0; }, "TGA size out of range"},
    {"tga_unknown_type", ValidTga, [](auto& f) { f[2] = 4; }, "not a TGA file or an unsupported TGA type"},
    {"tga_odd_depth", ValidTga, [](auto& f) { f[16] = 12; }, "unsupported TGA pixel depth"},
    {"tga_rle_huge_size", ValidRleTga, [](auto& f) { SetTgaSize(f, 4000); },
     "TGA pixel data truncated"},
    {"tga_index_below_palette", ValidRleTga, [](auto& f) { f[3] = 200; },
     "TGA palette index out of range"},
    {"bmp_huge_size", ValidBmp, [](auto& f) { Put32At(f, 18, 4000); Put32At(f, 22, 4000); },
     "BMP pixel data truncated"},
    {"bmp_negative_width", ValidBmp, [](auto& f) { Put32At(f, 18, static_cast<uint32_t>(-5)); },
     "BMP size out of range"},
    {"bmp_header_size", ValidBmp, [](auto& f) { Put32At(f, 14, 20); }, "unsupported BMP header"},
    {"bmp_header_beyond_file", ValidBmp, [](auto& f) { Put32At(f, 14, 0x7FFFFFF0); }, "BMP header truncated"},
    {"bmp_compression", ValidBmp, [](auto& f) { Put32At(f, 30, 4); }, "unsupported BMP compression"},
    {"bmp_rle_top_down", ValidRleBmp, [](auto& f) { Put32At(f, 22, static_cast<uint32_t>(-3)); },
     "unsupported BMP compression"},
    {"bmp_broken_masks", ValidBmp,
     [](auto& f) {
         // Writes both 16-bit fields at once: 32 | (3 << 16) = 0x00030020, which is 32 bits per
         // pixel at offset 28 and compression 3 at offset 30.
         Put32At(f, 28, 32 | 3 << 16);  // 32 bits with masks from the plain header's end
         // Twelve bytes of masks are inserted right after the 54-byte headers.
         f.insert(f.begin() + 54, {0x0F, 0xF0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
     },
     "broken BMP colour masks"},
    {"dds_mips_beyond_chain", ValidDds, [](auto& f) { Put32At(f, 28, 6); }, "DDS mip count beyond the full chain"},
    {"dds_mips_without_bytes", ValidDds, [](auto& f) { f.resize(f.size() - 1); }, "DDS levels truncated"},
    {"dds_huge_size", ValidDds, [](auto& f) { Put32At(f, 12, 4096); Put32At(f, 16, 4096); }, "DDS levels truncated"},
    {"dds_cube_map", ValidDds, [](auto& f) { Put32At(f, 112, 0x200); }, "DDS cube maps and volumes are not 2D images"},
    {"dds_unknown_code", ValidDds, [](auto& f) { Put32At(f, 84, MakeFourCC('A', 'T', 'I', '2')); }, "unsupported DDS format"},
    {"dds_header_size", ValidDds, [](auto& f) { Put32At(f, 4, 100); }, "not a DDS file"},
    {"dds_no_channels", ValidPlainDds, [](auto& f) { Put32At(f, 80, 0); }, "unsupported DDS pixel format"},
};

class ImageDamageCase : public testing::TestWithParam<Damage> {};

TEST_P(ImageDamageCase, FailsWithItsReason) {
    std::vector<uint8_t> file = GetParam().make();
    GetParam().damage(file);
    ImageData image;
    std::string error;
    // Called without a file name, so only the bytes decide the kind.
    EXPECT_FALSE(Image_Decode(file.data(), file.size(), &image, &error));
    EXPECT_EQ(error, GetParam().error);
    EXPECT_TRUE(image.levels.empty());
}

// Each case is named after its name field; the names keep to letters, digits and underscores, as
// gtest's test names need.
INSTANTIATE_TEST_SUITE_P(Files, ImageDamageCase, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A file whose signature was damaged is no TGA file either: it is refused
// for the kind its name's ending claims, or, without a name that claims
// one, the kind whose signature its first byte begins; a file named as a
// TGA file keeps the TGA reader's reason.
struct SignatureDamage {
    const char* name;
    Maker make;
    // It must lie inside the signature of the file make returns.
    size_t at;          // the byte of the signature damaged
    // An ending is matched regardless of case: "Data\\Sign.BMP" is treated as a BMP.
    const char* file;   // the file's name (null: none given)
    const char* error;
};

const SignatureDamage kSignatureDamages[] = {
    {"bmp_by_name", ValidBmp, 0, "Data\\Sign.BMP", "BMP signature missing or damaged: the file does not begin with \"BM\""},
    {"bmp_by_first_byte", ValidBmp, 1, nullptr, "BMP signature missing or damaged: the file does not begin with \"BM\""},
    {"bmp_named_tga", ValidBmp, 1, "sign.tga", "not a TGA file or an unsupported TGA type"},
    {"png_by_name", ValidPng, 0, "flag.png",
     "PNG signature missing or damaged: the file does not begin with the 8 bytes of a PNG file"},
    {"png_by_first_byte", ValidPng, 3, nullptr,
     "PNG signature missing or damaged: the file does not begin with the 8 bytes of a PNG file"},
    {"jpeg_by_name", ValidJpeg, 1, "photo.jpeg",
     "JPEG signature missing or damaged: the file does not begin with the start-of-image marker FF D8"},
    {"dds_by_name", ValidDds, 3, "wall.dds", "DDS signature missing or damaged: the file does not begin with \"DDS \""},
};

class ImageSignatureDamage : public testing::TestWithParam<SignatureDamage> {};

TEST_P(ImageSignatureDamage, IsRefusedForTheKindTheFileClaims) {
    std::vector<uint8_t> file = GetParam().make();
    // XOR 0x20 flips one bit, so the byte always changes: 'B' (0x42) becomes 'b' (0x62). At index
    // 1 the first byte stays intact, which is how bmp_by_first_byte is still judged as a BMP.
    file[GetParam().at] ^= 0x20;
    ImageData image;
    std::string error;
    // The {} leaves the need at its default, so only the file name differs between cases.
    EXPECT_FALSE(Image_Decode(file.data(), file.size(), &image, &error, {}, GetParam().file));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Files, ImageSignatureDamage, testing::ValuesIn(kSignatureDamages),
                         [](const testing::TestParamInfo<SignatureDamage>& info) { return std::string(info.param.name); });

// A file that decodes as what its bytes say is read whatever its name claims.
TEST(ImageDamage, TheBytesNotTheNameDecide) {
    const std::vector<uint8_t> tga = ValidTga();
    const std::vector<uint8_t> png = ValidPng();
    ImageData image;
    std::string error;
    // A valid TGA under a .bmp name must still decode as a TGA, so the name only chooses which
    // reason a failure reports.
    EXPECT_TRUE(Image_Decode(tga.data(), tga.size(), &image, &error, {}, "named.bmp")) << error;
    EXPECT_TRUE(Image_Decode(png.data(), png.size(), &image, &error, {}, "named.tga")) << error;
}

TEST(ImageDamage, EmptyAndForeignBytesFail) {
    ImageData image;
    std::string error;
    // A null pointer with size zero must be refused with its own message rather than read.
    EXPECT_FALSE(Image_Decode(nullptr, 0, &image, &error));
    EXPECT_EQ(error, "empty image file");
    const std::string text = "This is a text file, not an image.";
    // Only that some reason is given is checked; the exact message for foreign bytes is not
    // pinned.
    EXPECT_FALSE(Image_Decode(text.data(), text.size(), &image, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
