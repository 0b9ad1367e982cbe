/*
 * Checks the platform font layer in three steps: face names resolve to fixed font files under the
 * system truetype folder, with a default face for unknown names; fonts made from those faces
 * report consistent metrics; and drawing one character writes only white ink inside its cell and
 * inside the target image. MakeFont builds a font from a description. Draw renders one character
 * onto an image prefilled with a marker alpha and scans it into a Drawn record of ink count, ink
 * bounds and whether every inked pixel is full white. The FontFile fixture gives each test a fresh
 * folder where a face file is copied, oversized or replaced by something that is not a file, and
 * CreateFromFace must load it or refuse it with an exact message. ProcessReads_Now snapshots taken
 * around a font's creation bound how many reads and bytes it costs.
 */
#include "platform/font/FontFace.h"
#include "tests/support/NotAFile.h"
#include "tests/support/PipeWait.h"
#include "tests/support/SparseFile.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

// One row of the resolution table: the asked name and style go in, and the family, fallback flag
// and file the resolver must report come out.
struct FaceCase {
    const char* asked;
    bool bold;
    bool italic;
    const char* family;
    // True only in the rows whose asked name is unknown or empty, where the default face stands
    // in.
    bool fallback;
    const char* file;  // under /usr/share/fonts/truetype/
};

class FaceNames : public testing::TestWithParam<FaceCase> {};

// The faces the content names come from the project's own font files, by
// path, whatever else the machine has installed or configured: a style
// without a file of its own (DejaVu's italics) is made from the upright one.
TEST_P(FaceNames, ResolveToTheProjectsFontFiles) {
    const FaceCase& c = GetParam();
    PlatformFaceMatch match;
    // ASSERT ends the row when resolution fails, so the field checks below never read a match that
    // was not filled.
    ASSERT_TRUE(PlatformFont_ResolveFace(c.asked, c.bold, c.italic, &match));
    EXPECT_EQ(match.family, c.family);
    EXPECT_EQ(match.fallback, c.fallback);
    // The file is compared as a full path, so the resolver must report the absolute location and
    // not just a matching family.
    EXPECT_EQ(match.file, std::string("/usr/share/fonts/truetype/") + c.file);
}

// Style rows of one face show how a missing style is filled: the monospace face's italic rows
// expect the upright file, and its bold italic row expects the bold file.
INSTANTIATE_TEST_SUITE_P(
    Table, FaceNames,
    testing::Values(FaceCase{"Lucida Console", false, false, "DejaVu Sans Mono", false, "dejavu/DejaVuSansMono.ttf"},
                    FaceCase{"lucida console", true, false, "DejaVu Sans Mono", false,
                             "dejavu/DejaVuSansMono-Bold.ttf"},
                    FaceCase{"Lucida Console", false, true, "DejaVu Sans Mono", false, "dejavu/DejaVuSansMono.ttf"},
                    FaceCase{"Lucida Console", true, true, "DejaVu Sans Mono", false,
                             "dejavu/DejaVuSansMono-Bold.ttf"},
                    FaceCase{"Arial", false, false, "Liberation Sans", false, "liberation/LiberationSans-Regular.ttf"},
                    FaceCase{"Arial", false, true, "Liberation Sans", false, "liberation/LiberationSans-Italic.ttf"},
                    FaceCase{"Times New Roman", true, false, "Liberation Serif", false,
                             "liberation/LiberationSerif-Bold.ttf"},
                    FaceCase{"Courier New", false, false, "Liberation Mono", false,
                             "liberation/LiberationMono-Regular.ttf"},
                    FaceCase{"Arial Narrow", true, true, "Liberation Sans Narrow", false,
                             "liberation/LiberationSansNarrow-BoldItalic.ttf"},
                    // Free faces are found by their own names.
                    FaceCase{"DejaVu Serif", false, true, "DejaVu Serif", false, "dejavu/DejaVuSerif.ttf"},
                    // Unknown or empty names never leave the game without a face.
                    FaceCase{"No Such Face At All", false, false, "DejaVu Sans Mono", true,
                             "dejavu/DejaVuSansMono.ttf"},
                    FaceCase{"", false, false, "DejaVu Sans Mono", true, "dejavu/DejaVuSansMono.ttf"}));

// A failed creation is recorded as a test failure carrying the error text, and the null pointer is
// still returned, so each caller must check it before use.
std::unique_ptr<PlatformFont> MakeFont(const char* face, int height, bool bold = false, bool antialiased = false) {
    PlatformFontDesc desc;
    desc.faceName = face;
    desc.pixelHeight = height;
    desc.bold = bold;
    desc.antialiased = antialiased;
    std::string error;
    auto font = PlatformFont::Create(desc, &error);
    EXPECT_NE(font, nullptr) << error;
    return font;
}

// Ink of one character drawn alone at (x, y) on a black image.
struct Drawn {
    std::vector<uint32_t> pixels;
    int width, height;
    int inked = 0;
    // The bounds start past any edge, 1 << 20 for left and top and -1 for right and bottom, so the
    // first inked pixel sets all four; an image with no ink keeps these values.
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    // Cleared by the first inked pixel whose level is below 255, so it stays true for blank images
    // too.
    bool onlyFullInk = true;
};

// The image starts as 0xAB000000, black with a marker alpha, so the scan can show that
// DrawCharacter touches only the colour bytes; the stride passed is the width, so rows are packed.
Drawn Draw(PlatformFont& font, uint8_t character, int x, int y, int width, int height) {
    Drawn d{std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xAB000000u), width, height};
    EXPECT_TRUE(font.DrawCharacter(character, x, y, d.pixels.data(), width, height, width));
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const uint32_t p = d.pixels[static_cast<size_t>(py) * width + px];
            // Every pixel must keep alpha 0xAB, inked or not, so a drawer that stores whole 32-bit
            // values fails here even where it draws black.
            EXPECT_EQ(p >> 24, 0xABu) << "the alpha byte is left alone";
            const uint32_t blue = p & 0xFF;
            // Blue alone decides whether a pixel is inked; the next check ties red and green to
            // it.
            if (blue == 0) continue;
            // Ink must be grey: a blue level of 0x80 requires the low 24 bits to read 0x808080.
            EXPECT_EQ(p & 0xFFFFFF, blue * 0x010101u) << "ink is white";
            ++d.inked;
            if (blue != 255) d.onlyFullInk = false;
            d.left = std::min(d.left, px);
            d.right = std::max(d.right, px);
            d.top = std::min(d.top, py);
            d.bottom = std::max(d.bottom, py);
        }
    }
    return d;
}

TEST(PlatformFont, MonospacedDefaultFaceMetrics) {
    auto font = MakeFont("Lucida Console", 8);
    ASSERT_NE(font, nullptr);
    // An 8-pixel request may come out between 8 and 11 pixels tall, but its height must split
    // exactly into ascent and descent.
    EXPECT_EQ(font->GetHeight(), font->GetAscent() + font->GetDescent());
    EXPECT_GE(font->GetHeight(), 8);
    EXPECT_LE(font->GetHeight(), 11);
    const int32_t advance = font->GetGlyphMetrics('M').advance;
    EXPECT_GT(advance, 0);
    // Every printable ASCII character from 0x20 to 0x7E must share the advance of M, and its A, B
    // and C widths must add up to that advance.
    for (int c = 0x20; c < 0x7F; ++c) {
        const PlatformGlyphMetrics& m = font->GetGlyphMetrics(static_cast<uint8_t>(c));
        EXPECT_EQ(m.advance, advance) << "character " << c;
        EXPECT_EQ(m.abcA + m.abcB + m.abcC, m.advance);
    }
    // A space has no ink width, while W has some.
    EXPECT_EQ(font->GetGlyphMetrics(' ').abcB, 0);
    EXPECT_GT(font->GetGlyphMetrics('W').abcB, 0);
}

TEST(PlatformFont, ProportionalFaceAndBoldWidths) {
    auto regular = MakeFont("Arial", 20);
    auto bold = MakeFont("Arial", 20, true);
    ASSERT_TRUE(regular && bold);
    EXPECT_LT(regular->GetGlyphMetrics('i').advance, regular->GetGlyphMetrics('W').advance);
    EXPECT_GE(bold->GetGlyphMetrics('W').advance, regular->GetGlyphMetrics('W').advance);
    // The same character at the same size, drawn at (2, 2) on 32 by 32 images, must ink more
    // pixels in bold than in regular.
    EXPECT_GT(Draw(*bold, 'l', 2, 2, 32, 32).inked, Draw(*regular, 'l', 2, 2, 32, 32).inked);
}

TEST(PlatformFont, GlyphsDrawInsideTheirCell) {
    auto font = MakeFont("Lucida Console", 12);
    ASSERT_NE(font, nullptr);
    // Windows-1252 bytes: letters, the high accented ones and the euro sign.
    for (uint8_t c : {uint8_t('A'), uint8_t('g'), uint8_t('_'), uint8_t(0xC5), uint8_t(0xDF), uint8_t(0x80)}) {
        // The origin (10, 5) on a 40 by 30 image leaves room on every side, so any ink outside the
        // cell would still be caught by the scan.
        const Drawn d = Draw(*font, c, 10, 5, 40, 30);
        ASSERT_GT(d.inked, 0) << int(c);
        const PlatformGlyphMetrics& m = font->GetGlyphMetrics(c);
        // Horizontally the ink must lie from x + abcA up to, but not including, x + abcA + abcB;
        // vertically it must lie within the font's height below y.
        EXPECT_GE(d.left, 10 + m.abcA) << int(c);
        EXPECT_LT(d.right, 10 + m.abcA + m.abcB) << int(c);
        EXPECT_GE(d.top, 5) << int(c);
        EXPECT_LT(d.bottom, 5 + font->GetHeight()) << int(c);
        // MakeFont leaves antialiasing off by default, so every inked pixel must be full white.
        EXPECT_TRUE(d.onlyFullInk) << "below size 10 the ink is not smoothed";
    }
    EXPECT_EQ(Draw(*font, ' ', 10, 5, 40, 30).inked, 0);
}

TEST(PlatformFont, AntialiasedInkHasCoverageLevels) {
    auto font = MakeFont("Arial", 24, false, true);
    ASSERT_NE(font, nullptr);
    // With antialiasing on at 24 pixels, the curves of O must leave at least one pixel between
    // black and full white.
    EXPECT_FALSE(Draw(*font, 'O', 2, 2, 40, 40).onlyFullInk);
}

TEST(PlatformFont, DrawingIsClippedToTheImage) {
    auto font = MakeFont("Lucida Console", 16);
    ASSERT_NE(font, nullptr);
    // Half of the glyph lies outside on each side; the run stays inside the buffer.
    for (auto [x, y] : {std::pair{-6, -8}, std::pair{4, 4}, std::pair{-40, 0}}) {
        // The 8 by 8 image is smaller than a 16-pixel glyph: (-6, -8) cuts the left and top, (4,
        // 4) the right and bottom, and (-40, 0) puts the whole glyph left of the image, where
        // DrawCharacter must still return true.
        const Drawn d = Draw(*font, 'W', x, y, 8, 8);
        EXPECT_LE(d.right, 7);
        EXPECT_LE(d.bottom, 7);
    }
}

// A face's file is read whole when its font is made, in a few reads, not
// in one read for every place FreeType looks into it (a thousand for one
// face); the glyphs then come from the bytes read.
TEST(PlatformFont, AFaceIsReadInAFewReads) {
    PlatformFaceMatch face;
    // The face must resolve first, so a missing font file fails here and not as a read count.
    ASSERT_TRUE(PlatformFont_ResolveFace("Arial", false, false, &face));
    const ProcessReads before = ProcessReads_Now();
    auto font = MakeFont("Arial", 20, false, true);
    ASSERT_NE(font, nullptr);
    std::vector<uint32_t> pixels(64 * 64, 0);
    int drawn = 0;
    // Draws all 224 characters from 0x20 to 0xFF at (4, 4) on a 64 by 64 image and counts the
    // draws that return true; more than 180 must succeed, so the glyphs really come from the font.
    for (int c = 0x20; c < 0x100; ++c) drawn += font->DrawCharacter(static_cast<uint8_t>(c), 4, 4, pixels.data(), 64, 64, 64);
    const ProcessReads after = ProcessReads_Now();
    EXPECT_GT(drawn, 180);
    // Making the font and drawing every glyph together must take fewer than 16 read calls.
    EXPECT_LT(after.calls - before.calls, 16u);
}

// A font file where a face is read: an ordinary copy of a face loads and
// draws; one far larger than any face is refused from its size, unread,
// and so is whatever stands there and is no file, at once.
class FontFile : public testing::Test {
protected:
    // Each test works in its own folder named by TestFolder_Path; SetUp removes anything left
    // there before creating it, and TearDown removes it again.
    std::filesystem::path folder = TestFolder_Path("qv_font_file_");
    void SetUp() override {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // CreateFromFace takes the file from Face(), so this name is never resolved.
    static PlatformFontDesc Desc() {
        PlatformFontDesc desc;
        desc.faceName = "Copied";
        desc.pixelHeight = 16;
        return desc;
    }
    // A match built by hand, pointing at face.ttf in the test folder, with fallback false.
    PlatformFaceMatch Face() const { return PlatformFaceMatch{"Copied", (folder / "face.ttf").string(), 0, false}; }
};

TEST_F(FontFile, ACopiedFaceLoadsAndAnOversizedOneIsRefusedUnread) {
    PlatformFaceMatch own;
    ASSERT_TRUE(PlatformFont_ResolveFace("Lucida Console", false, false, &own));
    // Copies the resolved monospace file, so the first load uses a real face.
    std::filesystem::copy_file(own.file, folder / "face.ttf");
    std::string error;
    auto font = PlatformFont::CreateFromFace(Desc(), Face(), &error);
    ASSERT_NE(font, nullptr) << error;
    EXPECT_GT(font->GetGlyphMetrics('M').advance, 0);

    // Replaces the copy with a file made by SparseFile_Make, one byte past
    // kPlatformLargestFontFile.
    ASSERT_TRUE(SparseFile_Make(Face().file, kPlatformLargestFontFile + 1));
    const ProcessReads before = ProcessReads_Now();
    EXPECT_EQ(PlatformFont::CreateFromFace(Desc(), Face(), &error), nullptr);
    // Under 1 MiB may be read between the snapshots, so the refusal must come from the file's size
    // before its contents are read.
    EXPECT_LT(ProcessReads_Now().bytes - before.bytes, uint64_t{1} << 20);
    // The message names the path and spells out the size limit in bytes.
    EXPECT_EQ(error, "cannot open font file " + Face().file + ": larger than 67108864 bytes");
}

// Combines the fixture's folder with a NotAFile parameter, which gives the kind of object to
// create and the reason text the error must end with.
class FontFileHostile : public FontFile, public testing::WithParamInterface<NotAFile> {};

TEST_P(FontFileHostile, IsRefusedAtOnceWithWhy) {
    ASSERT_TRUE(NotAFile_Make(Face().file, GetParam().kind));
    std::string error;
    PlatformFont* made = nullptr;
    // Creation runs inside PipeWait_ReturnsAlone with a 5000 ms limit, which must report true; the
    // font is released to a raw pointer to leave the callback, and the next line takes ownership
    // back so a font made anyway is still deleted.
    EXPECT_TRUE(PipeWait_ReturnsAlone(Face().file, std::chrono::milliseconds(5000),
                                      [&] { return PlatformFont::CreateFromFace(Desc(), Face(), &error).release(); }, &made));
    const std::unique_ptr<PlatformFont> font(made);
    EXPECT_EQ(font, nullptr);
    // The error must read "cannot open font file <path>: " followed by the kind's reason.
    EXPECT_EQ(error, "cannot open font file " + Face().file + ": " + GetParam().why);
}

// NotAFile_Name gives each instance a readable name.
INSTANTIATE_TEST_SUITE_P(Kinds, FontFileHostile, testing::ValuesIn(kNotAFiles), NotAFile_Name);

TEST(PlatformFont, RefusesAHeightBelowOnePixel) {
    PlatformFontDesc desc;
    desc.faceName = "Arial";
    desc.pixelHeight = 0;
    std::string error;
    // A zero pixel height is refused with a non-empty error rather than producing a font.
    EXPECT_EQ(PlatformFont::Create(desc, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
