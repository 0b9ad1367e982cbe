// The work a still texture's making counts on the game thread: by the
// pixels its picture's decode went through and stored (and the blocks the
// scans of a progressive JPEG went over) and by the texels of the texture
// made, so that a picture of eight times the side counts about sixty-four
// times as much, whatever the kind of file and however few bytes it packs
// its pixels into; a file whose data ends short counts what its decoder
// went through before it found out. It is counted as the decode goes, so
// that a quit asked for meanwhile is heard inside it and ends it.

#include "tests/services/graphics/textures/TextureFixture.h"

#include "kernel/base/Work.h"
#include "platform/image/Image.h"
#include "tools/content/HostileFiles.h"

#include <functional>

namespace {

struct PictureKind {
    const char* name;
    std::vector<uint8_t> (*write)(uint32_t side);
};

std::vector<uint32_t> Gradient(uint32_t side) {
    std::vector<uint32_t> pixels(size_t{side} * side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) pixels[size_t{y} * side + x] = 0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF);
    return pixels;
}

const PictureKind kKinds[] = {
    // Black and packed as far as deflate goes: a few hundred bytes.
    {"png", [](uint32_t side) { return HostileFile_BlankPng(side, side); }},
    {"jpg", [](uint32_t side) { return ImageWriter_Jpeg(Gradient(side).data(), side, side, 90); }},
    {"progressive_jpg", [](uint32_t side) { return HostileFile_ManyScanJpeg(side, side, 64); }},
    {"tga", [](uint32_t side) { return ImageWriter_Tga(Gradient(side).data(), side, side, {}); }},
    {"rle_tga", [](uint32_t side) { return HostileFile_RleTga(side, side); }},
    {"bmp", [](uint32_t side) { return ImageWriter_Bmp(Gradient(side).data(), side, side, {}); }},
    {"dds", [](uint32_t side) { return ImageWriter_Dds(Gradient(side).data(), side, side, {D3DFMT_DXT1, 0}); }},
};

class TextureWork : public TextureTest, public testing::WithParamInterface<PictureKind> {
protected:
    // The units the texture of the picture counts, made at the picture's
    // size and format with its full chain.
    uint64_t UnitsOf(uint32_t side) {
        const std::string path = "Data/" + std::to_string(side) + "." + GetParam().name;
        EXPECT_TRUE(ImageWriter_Save(path, GetParam().write(side)));
        const uint64_t before = g_WorkDone;
        CQVVideoTexture* texture = Texture_CreateFromFile(path.c_str(), 0, 0, D3DFMT_UNKNOWN, 0);
        const uint64_t units = g_WorkDone - before;
        EXPECT_NE(texture, nullptr) << Texture_GetLastError();
        Texture_Release(texture);
        return units;
    }
};

TEST_P(TextureWork, CountsInProportionToThePixels) {
    const uint64_t small = UnitsOf(64), large = UnitsOf(512);
    // At least the pixels stored, the texels made and a quarter of those
    // gone through; the file's bytes and the texture's copies beside them.
    EXPECT_GE(small, 64 * 64 * 3);
    EXPECT_GE(large, 512 * 512 * 3);
    EXPECT_NEAR(static_cast<double>(large) / static_cast<double>(small), 64.0, 6.0) << small << " " << large;
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextureWork, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<PictureKind>& info) { return std::string(info.param.name); });

// A picture decoded to be shrunk (the texture asks for far less) counts the
// pixels it went through; a PNG, decoded whole, counts them stored, and
// read once more as they are scaled to the texture's size.
TEST_F(TextureTest, APictureShrunkForItsTextureCountsThePixelsGoneThrough) {
    for (const auto& [file, bytes] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"Data/Big.tga", HostileFile_RleTga(1024, 1024)}, {"Data/Big.png", HostileFile_BlankPng(1024, 1024)}}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(ImageWriter_Save(file, bytes));
        const uint64_t before = g_WorkDone;
        CQVVideoTexture* texture = Texture_CreateFromFile(file.c_str(), 16, 16, D3DFMT_UNKNOWN, 0);
        ASSERT_NE(texture, nullptr) << Texture_GetLastError();
        Texture_Release(texture);
        const uint64_t pixels = 1024 * 1024;
        const uint64_t stored = file.ends_with(".png") ? pixels : 0;
        const uint64_t least = (pixels + stored) / WORK_PICTURE_PIXELS_READ_PER_UNIT + stored * WORK_PICTURE_PIXEL_STORED;
        EXPECT_GE(g_WorkDone - before, least);
        EXPECT_LT(g_WorkDone - before, least + pixels / 8);
    }
}

// A file refused when its data ends short counts what its decoder went
// through before it found out: at least the room it made for the pixels
// its header announced (the PNG's few hundred bytes of data, read whole,
// end before its first row).
TEST_F(TextureTest, AFileCutShortCountsWhatItsDecoderWentThrough) {
    std::vector<uint8_t> bytes = HostileFile_BlankPng(1024, 1024);
    bytes.resize(bytes.size() - 24);
    ASSERT_TRUE(ImageWriter_Save("Data/Short.png", bytes));
    const uint64_t before = g_WorkDone;
    EXPECT_EQ(Texture_CreateFromFile("Data/Short.png", 0, 0, D3DFMT_UNKNOWN, 0), nullptr);
    EXPECT_GE(g_WorkDone - before, 1024u * 1024u * WORK_PICTURE_PIXEL_STORED / 2);
}

// Answers the quit check's question: yes, from the first look on.
bool QuitAtOnce() { return true; }

// A quit asked for while a texture is made is heard inside its decode, at
// the first look at the quit check after it: the making ends at the next
// row, failing with the reason, having counted what it went through (a
// level's pixels cleared at once are a step of their own). A progressive
// JPEG's scans hear it within a row of blocks, before the picture's rows
// are made.
TEST_F(TextureTest, AQuitAskedDuringTheMakingIsHeardInsideTheDecode) {
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
        uint64_t most;  // 0: half what the whole making counts
    } cases[] = {
        {"Data/Big.tga", HostileFile_RleTga(1024, 1024), 0},
        {"Data/Big.png", HostileFile_BlankPng(1024, 1024), 0},
        {"Data/Scans.jpg", HostileFile_ManyScanJpeg(1024, 1024, 64), 2 * WORK_POLL_UNITS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(ImageWriter_Save(c.file, c.bytes));
        uint64_t before = g_WorkDone;
        CQVVideoTexture* texture = Texture_CreateFromFile(c.file, 0, 0, D3DFMT_UNKNOWN, 0);
        ASSERT_NE(texture, nullptr) << Texture_GetLastError();
        Texture_Release(texture);
        const uint64_t whole = g_WorkDone - before;
        ASSERT_GT(whole, 8 * WORK_POLL_UNITS);

        before = g_WorkDone;
        Work_SetQuitCheck(&QuitAtOnce);
        EXPECT_EQ(Texture_CreateFromFile(c.file, 0, 0, D3DFMT_UNKNOWN, 0), nullptr);
        const bool asked = Work_QuitAsked();
        Work_SetQuitCheck(nullptr);
        Work_ResetQuit();
        EXPECT_TRUE(asked);
        EXPECT_STREQ(Texture_GetLastReason(), kImageStopped);
        const uint64_t counted = g_WorkDone - before;
        EXPECT_GE(counted, WORK_POLL_UNITS);
        EXPECT_LT(counted, c.most != 0 ? c.most : whole / 2) << "of " << whole;
    }
}

}  // namespace
