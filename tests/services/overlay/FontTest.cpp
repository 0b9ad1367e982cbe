/*
 * Exercises the font rasterizer on the overlay test device, from the default font's character map
 * and text extents to the glyph atlases that several faces, sizes, styles and spacings produce.
 * Each atlas is checked three ways: every cell lies inside the texture, no two cells overlap, and
 * every cell matches the same character rasterized alone. A font item backed by a stored 32 x 16
 * texture gives exact texels, so the tests can check drawing, line and block alignment, depth
 * testing and restoring the caller's device state pixel by pixel. The last test counts the
 * vertices each draw sends to the device, taken from the batches log.
 */
#include "services/library/LibraryItem.h"
#include "tests/services/overlay/OverlayTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Adds nothing to OverlayDeviceTest, which supplies Device(), Engine(), Screen(), Ink, At and
// AddTexture for the tests below.
class Font : public OverlayDeviceTest {};

// The default font: "Lucida Console" at size 6 with the default set.
TEST_F(Font, DefaultFontCharacterMap) {
    // The default font is also the current one until something else is set.
    CQVFontItem* font = Font_GetDefault();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(Font_GetCurrent(), font);
    EXPECT_EQ(font->faceName, "Lucida Console");
    EXPECT_EQ(font->size, 6u);
    const FontRasterizer* r = font->rasterizer;
    ASSERT_NE(r, nullptr);
    // The default set holds 109 codes; 0x20 at index 0 and 0x7E at index 94 fit printable ASCII in
    // order, so 'A' (0x41) lands at 0x41 - 0x20 = 33, and 0xE5 is the first entry after them.
    ASSERT_EQ(r->characterCount, 109u);
    EXPECT_EQ(r->characterSet[0], 0x20);
    EXPECT_EQ(r->characterSet[94], 0x7E);
    EXPECT_EQ(r->characterMap[0x41], 33u);
    // When a code appears twice in the set, the map keeps the later index, here 108, the last of
    // the 109.
    EXPECT_EQ(r->characterMap[0xDF], 108u) << "sharp s twice: the later entry";
    EXPECT_EQ(r->characterMap[0xE5], 95u);
    // Codes outside the set map to 0, which is the space's index, so a lookup never leaves the
    // glyph array.
    for (int code : {0x00, 0x09, 0x0A, 0x7F, 0x80, 0xFF}) EXPECT_EQ(r->characterMap[code], 0u) << code;

    int32_t spaceWidth = 0, rowHeight = 0, width = 0, height = 0;
    ASSERT_EQ(FontRasterizer_GetTextExtent(r, " ", &spaceWidth, &rowHeight, false), S_OK);
    EXPECT_GT(spaceWidth, 0);
    EXPECT_GT(rowHeight, 0);
    // A lone newline measures as one space wide and two rows tall: the newline counts as the set's
    // first character and opens a second row.
    ASSERT_EQ(FontRasterizer_GetTextExtent(r, "\n", &width, &height, false), S_OK);
    EXPECT_EQ(width, spaceWidth);
    EXPECT_EQ(height, 2 * rowHeight);
    // A null text or a null width pointer fails with E_FAIL before anything is measured.
    EXPECT_EQ(FontRasterizer_GetTextExtent(r, nullptr, &width, &height, false), E_FAIL);
    EXPECT_EQ(FontRasterizer_GetTextExtent(r, "x", nullptr, &height, false), E_FAIL);
}

// One atlas to build: face, point size, style flags, spacing in texels around each cell, and an
// optional character set.
struct AtlasCase {
    const char* face;
    uint32_t size, flags, spacing;
    const char* characterSet;  // null: the default set
};
// Gives each parameter a readable name in gtest's failure output.
void PrintTo(const AtlasCase& c, std::ostream* out) {
    *out << c.face << " " << c.size << " flags " << c.flags << " spacing " << c.spacing;
}

class FontAtlas : public Font, public testing::WithParamInterface<AtlasCase> {};

// FreeType's glyphs are checked by the atlas they make: every cell inside
// the texture, no two cells overlapping, widths that add up in extents.
TEST_P(FontAtlas, CellsFitWithoutOverlap) {
    const AtlasCase& c = GetParam();
    FontRasterizer font;
    // Creation returns 1 on success; the spacing goes in as a float. The case with a face that
    // does not exist still expects 1.
    ASSERT_EQ(FontRasterizer_Create(&font, c.face, c.size, c.flags, Device(), c.characterSet, nullptr,
                                    static_cast<float>(c.spacing)),
              1);
    // The expected count is the given set's length, or the default set's 109 when none is given.
    const uint32_t count = c.characterSet ? static_cast<uint32_t>(std::strlen(c.characterSet)) : 109u;
    ASSERT_EQ(font.characterCount, count);
    ASSERT_EQ(font.glyphs.size(), count);
    const float w = static_cast<float>(font.textureWidth), h = static_cast<float>(font.textureHeight);
    // x & (x - 1) is 0 for a power of two: 256 & 255 == 0, while 384 & 383 == 256.
    EXPECT_EQ(font.textureWidth & (font.textureWidth - 1), 0u);
    EXPECT_EQ(font.textureHeight & (font.textureHeight - 1), 0u);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(font.texture->GetLevelDesc(0, &desc), D3D_OK);
    // A4R4G4B4 packs each texel into 16 bits, which is why the texels are read below as uint16_t,
    // two bytes each.
    EXPECT_EQ(desc.Format, static_cast<D3DFORMAT>(D3DFMT_A4R4G4B4));
    EXPECT_EQ(desc.Width, font.textureWidth);

    struct Box {
        float left, top, right, bottom;
    };
    std::vector<Box> boxes;
    for (const FontGlyph& g : font.glyphs) {
        // Turns the glyph's UVs back into texel coordinates by scaling them with the texture size.
        const Box b{g.u0 * w, g.v0 * h, g.u1 * w, g.v1 * h};
        EXPECT_GE(b.left, 0.0f);
        EXPECT_GE(b.top, 0.0f);
        EXPECT_LE(b.right, w);
        EXPECT_LE(b.bottom, h);
        // Every cell has the same height as glyph 0.
        EXPECT_FLOAT_EQ(b.bottom - b.top, (font.glyphs[0].v1 - font.glyphs[0].v0) * h) << "one cell height";
        boxes.push_back(b);
    }
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box &a = boxes[i], &b = boxes[j];
            // Cells that only share an edge count as apart, since each comparison uses <=.
            const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
            // Sharp s appears twice in the default set and gets two cells.
            ASSERT_TRUE(apart) << "cells " << i << " and " << j << " overlap";
        }

    // A row is as wide as its characters' cells without their spacing.
    const auto cellWidth = [&](uint8_t ch) {
        // Cell width in texels minus the spacing on both sides, rounded: a 12.8-texel cell with
        // spacing 2 gives 12.8 - 4 + 0.5 = 9.3, which truncates to 9.
        const FontGlyph& g = font.glyphs[font.characterMap[ch]];
        return static_cast<int32_t>((g.u1 - g.u0) * w - 2.0f * font.spacing + 0.5f);
    };
    // The text is the set's first and last characters, a newline, then the first again, which
    // makes two rows of different widths.
    const uint8_t first = font.characterSet[0], second = font.characterSet[count - 1];
    const char text[] = {static_cast<char>(first), static_cast<char>(second), '\n', static_cast<char>(first), 0};
    int32_t width = 0, height = 0;
    ASSERT_EQ(FontRasterizer_GetTextExtent(&font, text, &width, &height, false), S_OK);
    // The newline counts as the set's first character on the row it starts.
    EXPECT_EQ(width, std::max(cellWidth(first) + cellWidth(second), cellWidth(font.characterSet[0]) + cellWidth(first)));
    // Row height is the cell height minus the spacing twice, truncated without the +0.5 used for
    // widths.
    const int32_t row = static_cast<int32_t>((font.glyphs[0].v1 - font.glyphs[0].v0) * h - 2.0f * font.spacing);
    EXPECT_EQ(height, 2 * row);
    // text + 2 starts at the newline; with the final argument true, measuring stops at the line's
    // end, so the result is width 0 and one row.
    ASSERT_EQ(FontRasterizer_GetTextExtent(&font, text + 2, &width, &height, true), S_OK);
    EXPECT_EQ(width, 0) << "stops at the line's end";
    EXPECT_EQ(height, row);

    // Every character has ink in its cell unless it is a blank.
    std::vector<uint16_t> texels(static_cast<size_t>(font.textureWidth) * font.textureHeight);
    D3DLOCKED_RECT locked{};
    // The texture is copied row by row because locked.Pitch can be wider than textureWidth * 2
    // bytes.
    ASSERT_EQ(font.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (uint32_t y = 0; y < font.textureHeight; ++y)
        std::memcpy(&texels[static_cast<size_t>(y) * font.textureWidth],
                    static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    font.textureWidth * 2);
    font.texture->UnlockRect(0);
    for (uint32_t i = 0; i < count; ++i) {
        // boxes[i] belongs to characterSet[i] because the glyphs are kept in set order; only the
        // space is allowed to have no ink.
        if (font.characterSet[i] == ' ') continue;
        const Box& b = boxes[i];
        int inked = 0;
        for (int y = static_cast<int>(b.top); y < static_cast<int>(b.bottom); ++y)
            for (int x = static_cast<int>(b.left); x < static_cast<int>(b.right); ++x) {
                const uint16_t t = texels[static_cast<size_t>(y) * font.textureWidth + x];
                // Inked texels must have all twelve colour bits set (white) and only their alpha
                // nibble varying.
                EXPECT_TRUE(t == 0 || (t & 0x0FFF) == 0x0FFF) << "white ink with its alpha";
                inked += t != 0;
            }
        EXPECT_GT(inked, 0) << "character " << int(font.characterSet[i]);
    }
}

// Covers regular, bold and italic styles, spacings 0 to 3, a custom set, and a face name no system
// has.
INSTANTIATE_TEST_SUITE_P(Faces, FontAtlas,
                         testing::Values(AtlasCase{"Lucida Console", 6, 0, 0, nullptr},
                                         AtlasCase{"Arial", 20, FONT_BOLD, 0, nullptr},
                                         AtlasCase{"Times New Roman", 14, FONT_ITALIC, 2, nullptr},
                                         AtlasCase{"Verdana", 36, 0, 3, "0123456789:.-"},
                                         AtlasCase{"No Such Face", 12, 0, 1, "AaBb"}));

// The glyph texture's texels, row by row.
std::vector<uint16_t> Texels(const FontRasterizer& font) {
    // On a failed lock the result is empty, which the caller asserts against.
    std::vector<uint16_t> texels(static_cast<size_t>(font.textureWidth) * font.textureHeight);
    D3DLOCKED_RECT locked{};
    if (font.texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return {};
    for (uint32_t y = 0; y < font.textureHeight; ++y)
        std::memcpy(&texels[static_cast<size_t>(y) * font.textureWidth],
                    static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    font.textureWidth * 2);
    font.texture->UnlockRect(0);
    return texels;
}

// A cell shows its own character and nothing of another's: a glyph whose
// ink reaches past the font's height (a capital's accent above it, a
// descender below) stays out of the cells of the row above or below,
// where it would show as a stray mark under or over another letter. Each
// cell is compared with the same character made alone.
TEST_F(Font, EachCellHoldsOnlyItsOwnCharacter) {
    // The check runs once for regular and once for bold, because the two styles produce different
    // glyph extents.
    for (const uint32_t flags : {0u, static_cast<uint32_t>(FONT_BOLD)}) {
        FontRasterizer font;
        ASSERT_EQ(FontRasterizer_Create(&font, "DejaVu Sans", 30, flags, Device(), nullptr, nullptr, 0.0f), 1);
        const std::vector<uint16_t> texels = Texels(font);
        ASSERT_FALSE(texels.empty());
        for (uint32_t i = 0; i < font.characterCount; ++i) {
            // Rasterizes the character on its own with the same face, size and flags, as the
            // reference for its cell.
            const char alone[2] = {static_cast<char>(font.characterSet[i]), 0};
            FontRasterizer single;
            ASSERT_EQ(FontRasterizer_Create(&single, "DejaVu Sans", 30, flags, Device(), alone, nullptr, 0.0f), 1);
            const std::vector<uint16_t> own = Texels(single);
            const FontGlyph& cell = font.glyphs[i];
            const FontGlyph& ownCell = single.glyphs[0];
            // Each cell's top-left texel is its UV times the texture size, rounded to nearest; any
            // texel that differs from the lone rendering counts as foreign ink.
            const auto left = static_cast<uint32_t>(cell.u0 * font.textureWidth + 0.5f);
            const auto top = static_cast<uint32_t>(cell.v0 * font.textureHeight + 0.5f);
            const auto ownLeft = static_cast<uint32_t>(ownCell.u0 * single.textureWidth + 0.5f);
            const auto ownTop = static_cast<uint32_t>(ownCell.v0 * single.textureHeight + 0.5f);
            const auto width = static_cast<uint32_t>((cell.u1 - cell.u0) * font.textureWidth + 0.5f);
            const auto height = static_cast<uint32_t>((cell.v1 - cell.v0) * font.textureHeight + 0.5f);
            int foreign = 0;
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    foreign += texels[static_cast<size_t>(top + y) * font.textureWidth + left + x] !=
                               own[static_cast<size_t>(ownTop + y) * single.textureWidth + ownLeft + x];
            EXPECT_EQ(foreign, 0) << "character " << int(font.characterSet[i]) << (flags ? " bold" : "");
        }
    }
}

TEST_F(Font, CreateFontFallsBackAndRefusesWithoutDevice) {
    // A missing face still yields a font item whose rasterizer holds just the two requested
    // characters; the test deletes the item itself.
    CQVFontItem* font = Engine()->CreateFont("A Face Nobody Has", 10, "XY");
    ASSERT_NE(font, nullptr) << "a missing face falls back, never to nothing";
    ASSERT_NE(font->rasterizer, nullptr);
    EXPECT_EQ(font->rasterizer->characterCount, 2u);
    delete font;

    FontRasterizer empty;
    // Creation without a device fails with 0, and drawing with that rasterizer returns E_FAIL.
    EXPECT_EQ(FontRasterizer_Create(&empty, "Arial", 10, 0, nullptr, nullptr, nullptr, 0.0f), 0);
    EXPECT_EQ(FontRasterizer_Draw(&empty, 0, 0, 0xFFFFFFFF, "x", 0, 0.0f), E_FAIL);
    EXPECT_EQ(Engine()->CreateFont("Arial", 0, nullptr), nullptr) << "no glyphs at size 0";
}

// What a font item may ask for is bounded: a spacing beyond any texture or
// a point size of no screen is refused, and a large font is made into a
// glyph texture of at most 2048 a side (the game's hardware held no
// larger one) and drawn scaled up.
TEST_F(Font, HostileSizesAndSpacingsAreBounded) {
    FontRasterizer font;
    // Spacings of 4294967295 or -1 are refused, as is any size from 2049 up; size 400 is accepted,
    // and textScale below 1 shows the glyphs are stored smaller and scaled up when drawn.
    EXPECT_EQ(FontRasterizer_Create(&font, "Arial", 12, 0, Device(), nullptr, nullptr, 4294967295.0f), 0);
    EXPECT_EQ(FontRasterizer_Create(&font, "Arial", 12, 0, Device(), nullptr, nullptr, -1.0f), 0);
    for (const uint32_t size : {2049u, 1000000000u, 0xFFFFFFFFu})
        EXPECT_EQ(FontRasterizer_Create(&font, "Arial", size, 0, Device(), nullptr, nullptr, 0.0f), 0) << size;
    ASSERT_EQ(FontRasterizer_Create(&font, "Arial", 400, 0, Device(), nullptr, nullptr, 0.0f), 1);
    EXPECT_LE(font.textureWidth, 2048u);
    EXPECT_LE(font.textureHeight, 2048u);
    EXPECT_LT(font.textScale, 1.0f);
}

// A font item that names a texture item: cells from the library, glyphs
// from the texture, one texel per pixel.
class StoredFont : public Font {
protected:
    // Three 8 x 16 cells sit side by side in a 32 x 16 texture.
    static constexpr uint32_t kTexW = 32, kTexH = 16;

    void SetUp() override {
        Font::SetUp();
        std::vector<uint32_t> pixels(kTexW * kTexH, 0);
        // 'A' in the cell at (0, 0) of 8 x 16: every texel a colour of its
        // own; the right column transparent, so the alpha test drops it.
        for (uint32_t y = 0; y < kTexH; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                pixels[y * kTexW + x] = x == 7 ? 0x00FFFFFF : 0xFF000000u | (x * 30 + 20) << 16 | (y * 15 + 10) << 8 | 0x40;
        // ' ' at (8, 0): blank; 'B' at (16, 0): solid white.
        for (uint32_t y = 0; y < kTexH; ++y)
            for (uint32_t x = 16; x < 24; ++x) pixels[y * kTexW + x] = 0xFFFFFFFF;
        // The texture goes in as item 20, which the font item names through textureId.
        AddTexture(20, pixels, kTexW, kTexH);
        font = new CQVFontItem();
        font->faceName = "Stored";
        font->size = 12;
        font->textureId = 20;
        font->metrics.characterCount = 3;
        // The set " AB" pairs with the glyph list in that order, so the space's cell is x 8..16,
        // 'A''s is 0..8 and 'B''s is 16..24, with cw = 8 / 32 = 0.25.
        std::memcpy(font->metrics.characterSet, " AB", 3);
        const float cw = 8.0f / kTexW;
        font->metrics.glyphs = {{cw, 0, 2 * cw, 1}, {0, 0, cw, 1}, {2 * cw, 0, 3 * cw, 1}};
        g_Library.SetItem(21, font);
        // Loading builds the rasterizer from these stored metrics and the texture.
        ASSERT_EQ(Library_LoadItem(font), 1);
        ASSERT_TRUE(font->loaded);
        ASSERT_NE(font->rasterizer, nullptr);
    }
    void Draw(float x, float y, const char* text, uint32_t flags, float depth = 0.0f, bool clear = true) {
        ASSERT_EQ(Engine()->BeginFrame(clear, 0), 1);
        ASSERT_EQ(FontRasterizer_Draw(font->rasterizer, x, y, 0xFFFFFFFF, text, flags, depth), S_OK);
        Engine()->EndFrame(0);
    }
    CQVFontItem* font = nullptr;
};

TEST_F(StoredFont, DrawsExactTexels) {
    EXPECT_EQ(font->rasterizer->textureWidth, kTexW);
    EXPECT_EQ(font->rasterizer->characterMap[size_t{'A'}], 1u);
    // Starting at (10.7, 20.2) puts 'A' at pixels x 10..17, the space at 18..25 and 'B' at 26..33,
    // all from row 20; screen values carry no alpha byte.
    Draw(10.7f, 20.2f, "A B", 0);
    const std::vector<uint32_t> screen = Screen();
    for (uint32_t y = 0; y < kTexH; ++y) {
        for (uint32_t x = 0; x < 7; ++x)
            ASSERT_EQ(At(screen, 10 + x, 20 + y), (x * 30 + 20) << 16 | (y * 15 + 10) << 8 | 0x40) << x << "," << y;
        EXPECT_EQ(At(screen, 17, 20 + y), 0u) << "transparent texels are not drawn";
        for (uint32_t x = 18; x < 26; ++x) EXPECT_EQ(At(screen, x, 20 + y), 0u) << "the blank";
        for (uint32_t x = 26; x < 34; ++x) EXPECT_EQ(At(screen, x, 20 + y), 0xFFFFFFu);
    }
    // No ink above row 20, below row 36 or right of column 34.
    EXPECT_EQ(Ink(screen, 0, 0, kWidth, 20), 0);
    EXPECT_EQ(Ink(screen, 0, 36, kWidth, kHeight), 0);
    EXPECT_EQ(Ink(screen, 34, 0, kWidth, kHeight), 0);
}

// Each line is placed by its own width: 'B' cells are 8 pixels of white.
TEST_F(StoredFont, AlignsEachLineAndTheBlock) {
    struct Case {
        uint32_t flags;
        float x, y;
        uint32_t firstLeft, secondLeft, top;
    };
    // "BB" is 16 wide and "B" 8: centring on x 100 gives 92 and 96, right alignment 84 and 92; the
    // block is 32 tall, so vertical centring puts its top at 50 - 16 = 34 and bottom alignment at
    // 50 - 32 = 18; adding bit 0x08 to right alignment changes nothing.
    const Case cases[] = {
        {0, 100, 50, 100, 100, 50},
        {FONT_CENTER, 100, 50, 92, 96, 50},
        {FONT_RIGHT, 100, 50, 84, 92, 50},
        {FONT_RIGHT | 0x08, 100, 50, 84, 92, 50},
        {FONT_VCENTER, 100, 50, 100, 100, 34},
        {FONT_BOTTOM, 100, 50, 100, 100, 18},
    };
    for (const Case& c : cases) {
        Draw(c.x, c.y, "BB\nB", c.flags);
        const std::vector<uint32_t> screen = Screen();
        EXPECT_EQ(Ink(screen, c.firstLeft, c.top, c.firstLeft + 16, c.top + 16), 16 * 16) << c.flags;
        EXPECT_EQ(Ink(screen, c.secondLeft, c.top + 16, c.secondLeft + 8, c.top + 32), 8 * 16) << c.flags;
        // The three 'B' cells make 3 * 8 * 16 = 384 inked pixels in total.
        EXPECT_EQ(Ink(screen, 0, 0, kWidth, kHeight), 24 * 16) << c.flags;
    }
}

TEST_F(StoredFont, DepthZeroDrawsOverEverythingOtherDepthsAreTested) {
    PlatformDevice* device = Device();
    // With the depth buffer at 0.3, depth 0 always draws, 0.5 is hidden and 0.2 shows; a drawn 'B'
    // inks 8 * 16 = 128 pixels.
    for (const auto& [depth, drawn] : {std::pair{0.0f, true}, std::pair{0.5f, false}, std::pair{0.2f, true}}) {
        ASSERT_EQ(Engine()->BeginFrame(1, 0), 1);
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.3f, 0);
        ASSERT_EQ(FontRasterizer_Draw(font->rasterizer, 40, 40, 0xFFFFFFFF, "B", 0, depth), S_OK);
        Engine()->EndFrame(0);
        EXPECT_EQ(Ink(Screen(), 40, 40, 48, 56), drawn ? 128 : 0) << depth;
    }
}

// The caller's states come back after a draw, also after a device reset
// took the state blocks.
TEST_F(StoredFont, RestoresTheCallersStatesAndSurvivesAReset) {
    PlatformDevice* device = Device();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    // The second round draws after ReleaseDeviceFonts dropped the recorded state blocks, so they
    // must be recorded again.
    for (int round = 0; round < 2; ++round) {
        Draw(10, 10, "B", FONT_BILINEAR);
        EXPECT_EQ(Ink(Screen(), 10, 10, 18, 26), 128);
        uint32_t value = 0;
        device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
        EXPECT_EQ(value, 0u);
        device->GetRenderState(D3DRS_ZENABLE, &value);
        EXPECT_EQ(value, 1u);
        device->GetTextureStageState(0, D3DTSS_MAGFILTER, &value);
        EXPECT_EQ(value, static_cast<uint32_t>(D3DTEXF_LINEAR));
        PlatformTexture* bound = nullptr;
        device->GetTexture(0, &bound);
        EXPECT_NE(bound, font->rasterizer->texture);
        // GetTexture adds a reference, so it is released here.
        if (bound != nullptr) bound->Release();
        Engine()->ReleaseDeviceFonts();
        EXPECT_EQ(font->rasterizer->stateBlocksRecorded, 0u);
    }
}

// Text goes to the device in batches of 50 glyphs (300 vertices); newlines draw nothing.
TEST_F(Font, BatchesOfFiftyGlyphs) {
    FontRasterizer* r = Font_GetDefault()->rasterizer;
    struct Case {
        std::string text;
        std::vector<uint32_t> batches;
    };
    // Each glyph costs 6 vertices: 51 glyphs give 300 then 6, and 30 + 30 glyphs around two
    // newlines give 300 then 60; empty text sends no batch.
    const Case cases[] = {
        {"", {}},
        {"abc", {18}},
        {std::string(49, 'x'), {294}},
        {std::string(50, 'x'), {300}},
        {std::string(51, 'x'), {300, 6}},
        {std::string(120, 'x'), {300, 300, 120}},
        {std::string(30, 'x').append("\n\n").append(30, 'y'), {300, 60}},
    };
    for (const Case& c : cases) {
        batches.clear();
        ASSERT_EQ(Engine()->BeginFrame(1, 0), 1);
        ASSERT_EQ(FontRasterizer_Draw(r, 5, 5, 0xFFFFFFFF, c.text.c_str(), 0, 0.0f), S_OK);
        Engine()->EndFrame(0);
        EXPECT_EQ(batches, c.batches) << c.text.size();
    }
}

}  // namespace
