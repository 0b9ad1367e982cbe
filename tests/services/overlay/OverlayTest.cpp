/*
 * Tests the overlay queues: packing colours, quad and sprite geometry, the passes that draw queued
 * quads and texts, and the sprite and screen slots that show once per fill. The fixture registers
 * unlit materials in the library and wraps draws in BeginFrame and EndFrame; DrawAll runs the
 * quad, text and fixed-slot passes in that order with clearing on. The last test prepares
 * materials ahead of time and then checks that the first frame showing them builds no program and
 * no draw state on the device.
 */
#include "services/library/LibraryItem.h"
#include "services/overlay/Overlay.h"
#include "services/render/Material.h"
#include "services/render/Render.h"
#include "tests/services/overlay/OverlayTestSupport.h"

#include <tuple>

namespace {

struct ColorCase {
    float r, g, b, a;
    uint32_t argb;
};

class OverlayColor : public testing::TestWithParam<ColorCase> {};

TEST_P(OverlayColor, ClampsAndRoundsEachChannel) {
    const ColorCase& c = GetParam();
    EXPECT_EQ(Overlay_ColorToArgb(c.r, c.g, c.b, c.a), c.argb);
}

INSTANTIATE_TEST_SUITE_P(Table, OverlayColor,
                         testing::Values(ColorCase{1.2f, 0.5f, -0.3f, 0.0f, 0x00FF8000u},
                                         ColorCase{1.0f, 1.0f, 1.0f, 1.0f, 0xFFFFFFFFu},
                                         ColorCase{0.0f, 0.0f, 0.0f, 0.0f, 0x00000000u},
                                         ColorCase{0.001f, 0.998f, 0.25f, 0.75f, 0xBF00FE40u}));

class Overlay : public OverlayDeviceTest {
protected:
    // An unlit "Normal" material with opaque white diffuse and the textures named.
    CQVMaterialItem* AddMaterial(uint32_t id, std::vector<uint32_t> textures = {}) {
        auto* material = new CQVMaterialItem();
        material->material.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
        material->textureIds = std::move(textures);
        material->stateFlagB = 1;
        g_Library.SetItem(id, material);
        return material;
    }
    void Frame(void (*draw)(CQVEngine*)) {
        ASSERT_EQ(Engine()->BeginFrame(1, 0), 1);
        draw(Engine());
        Engine()->EndFrame(0);
    }
    // The clear flag 1 empties the quad and text queues after drawing.
    static void DrawAll(CQVEngine* engine) {
        engine->DrawQuads(1);
        engine->DrawTexts(1);
        engine->DrawFixedQuads();
    }
};

TEST_F(Overlay, QuadsCoverWholePixelSizes) {
    CQVMaterialItem* material = AddMaterial(5);
    CQVEngine* engine = Engine();
    // Width and height are truncated to whole pixels: 10.7 x 3.9 spans 5.5..15.5 by 2.25..5.25;
    // every UV carries the offset 0.000005, and colour (1, 0.5, 0, 1) packs to 0xFFFF8000.
    engine->AddQuad(5.5f, 2.25f, 10.7f, 3.9f, 1.0f, 0.5f, 0.0f, 1.0f, material);
    // Without a material the quad is dropped, which is why the queue holds only 3.
    engine->AddQuad(0, 0, 10, 10, 1, 1, 1, 1, nullptr);
    engine->AddQuadUV(1, 2, 4, 8, 0.25f, 0.5f, 0.75f, 1.0f, 1, 1, 1, 1, material);
    engine->AddQuadCorners(0, 0, 9, 1, 2, 7, 8, 9, 0.1f, 0.2f, 0.3f, 0.4f, 0, 0, 1, 1, material);
    ASSERT_EQ(Queues().quads.size(), 3u) << "nothing is queued without a material";

    const OverlayQuad& quad = Queues().quads[0];
    EXPECT_EQ(quad.material, material);
    const float o = 0.000005f;
    const float expected[4][4] = {{5.5f, 2.25f, o, o}, {15.5f, 2.25f, 1 + o, o}, {5.5f, 5.25f, o, 1 + o},
                                  {15.5f, 5.25f, 1 + o, 1 + o}};
    for (int i = 0; i < 4; ++i) {
        const OverlayVertex& v = quad.vertices[i];
        EXPECT_EQ(std::tie(v.x, v.y, v.u, v.v), std::tie(expected[i][0], expected[i][1], expected[i][2], expected[i][3]))
            << i;
        EXPECT_EQ(v.z, 0.99f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.color, 0xFFFF8000u);
    }
    const OverlayQuad& uv = Queues().quads[1];
    EXPECT_EQ(uv.vertices[0].u, 0.25f + o);
    EXPECT_EQ(uv.vertices[3].v, 1.0f + o);
    EXPECT_EQ(uv.vertices[3].x, 5.0f);
    const OverlayQuad& corners = Queues().quads[2];
    EXPECT_EQ(std::tie(corners.vertices[1].x, corners.vertices[1].y, corners.vertices[1].u, corners.vertices[1].v),
              std::make_tuple(9.0f, 1.0f, 0.3f + o, 0.2f + o));
    EXPECT_EQ(std::tie(corners.vertices[2].x, corners.vertices[2].y, corners.vertices[2].u, corners.vertices[2].v),
              std::make_tuple(2.0f, 7.0f, 0.1f + o, 0.4f + o));
    EXPECT_EQ(corners.vertices[0].color, 0xFF0000FFu);

    // The screen slot refuses a null material with 0; width 20.9 truncates to 20, so vertex 3 is
    // at x 23, and its UVs run 0.01..0.99 plus the offset.
    EXPECT_EQ(engine->SetScreenQuad(0, 0, 8, 8, 1, 1, 1, 1, nullptr), 0);
    EXPECT_EQ(engine->SetScreenQuad(3, 4, 20.9f, 10, 1, 1, 1, 1, material), 1);
    EXPECT_EQ(Queues().screenSlot.vertices[0].u, 0.01f + o);
    EXPECT_EQ(Queues().screenSlot.vertices[3].u, 0.99f + o);
    EXPECT_EQ(Queues().screenSlot.vertices[3].x, 23.0f);
}

TEST_F(Overlay, SpritesTakeTheirTexturesSize) {
    AddTexture(3, std::vector<uint32_t>(32 * 16, 0xFF00FF00u), 32, 16);
    g_Library.At(3)->Load();
    // The sprite takes the item's stored width (40) and the texture's height (16): vertex 3 is at
    // (10 + 40, 20 + 16).
    static_cast<CQVTextureItem*>(g_Library.At(3))->width = 40;  // the stored size, not the file's
    CQVEngine* engine = Engine();
    engine->AddSprite(10, 20, 1, 1, 1, 1, AddMaterial(5, {3}));
    engine->AddSprite(10, 20, 1, 1, 1, 1, AddMaterial(6));
    engine->AddSprite(10, 20, 1, 1, 1, 1, AddMaterial(7, {99}));
    ASSERT_EQ(Queues().quads.size(), 2u) << "a first texture that names no item queues nothing";
    EXPECT_EQ(Queues().quads[0].vertices[3].x, 50.0f);
    EXPECT_EQ(Queues().quads[0].vertices[3].y, 36.0f);
    EXPECT_EQ(Queues().quads[1].vertices[3].x, 266.0f) << "256 x 256 without a texture";

    // A first texture id with no item leaves the sprite slot without a material.
    engine->SetSpriteQuad(0, 0, AddMaterial(8, {99}));
    EXPECT_EQ(Queues().spriteSlot.material, nullptr);
    // The sprite slot instead takes the source image's 32 x 16, so vertex 3 is at (1 + 32, 2 + 18
    // - 2) = (33, 18).
    engine->SetSpriteQuad(1, 2, static_cast<CQVMaterialItem*>(g_Library.At(5)));
    EXPECT_EQ(Queues().spriteSlot.vertices[3].x, 33.0f) << "the source image's size";
    EXPECT_EQ(Queues().spriteSlot.vertices[3].y, 18.0f);
    EXPECT_EQ(Queues().spriteSlot.vertices[0].color, 0xFFFFFFFFu);
}

TEST_F(Overlay, QueuedQuadsDrawUnlitWithoutDepthAndClearOnRequest) {
    CQVMaterialItem* material = AddMaterial(5);
    CQVEngine* engine = Engine();
    engine->AddQuad(100, 100, 50, 40, 1, 0, 0, 1, material);
    Frame([](CQVEngine* e) {
        // Nearer geometry in the depth buffer does not hide an overlay.
        CQVGraphics::GetInstance()->GetDevice()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
        e->DrawQuads(0);
    });
    std::vector<uint32_t> screen = Screen();
    EXPECT_EQ(At(screen, 100, 100), 0xFF0000u);
    EXPECT_EQ(At(screen, 149, 139), 0xFF0000u);
    EXPECT_EQ(Ink(screen, 0, 0, kWidth, kHeight), 50 * 40);
    // After the pass, lighting and depth are back on and the material applier is reset, so the
    // next material is applied in full.
    EXPECT_EQ(CQVRender::Get().Materials().forceMask, 0xFFFFFFFFu) << "the next material applies in full";
    EXPECT_EQ(CQVRender::Get().Materials().lastMaterial, nullptr);
    uint32_t lighting = 0, depth = 0;
    Device()->GetRenderState(D3DRS_LIGHTING, &lighting);
    Device()->GetRenderState(D3DRS_ZENABLE, &depth);
    EXPECT_EQ(lighting, 1u);
    EXPECT_EQ(depth, 1u);

    // Kept without the clear flag: drawn again next frame, then emptied.
    Frame([](CQVEngine* e) { e->DrawQuads(1); });
    EXPECT_EQ(Ink(Screen(), 0, 0, kWidth, kHeight), 50 * 40);
    EXPECT_TRUE(Queues().quads.empty());
    Frame([](CQVEngine* e) { e->DrawQuads(1); });
    EXPECT_EQ(Ink(Screen(), 0, 0, kWidth, kHeight), 0);
}

TEST_F(Overlay, FixedSlotsShowForOneFramePerFill) {
    AddTexture(3, std::vector<uint32_t>(16 * 8, 0xFF00FF00u), 16, 8);
    CQVEngine* engine = Engine();
    // A 16 x 8 texture gives a sprite at pixels 10..25 by 10..17; the screen quad is a 30 x 20
    // blue rectangle at (200, 100).
    engine->SetSpriteQuad(10, 10, AddMaterial(5, {3}));
    engine->SetScreenQuad(200, 100, 30, 20, 0, 0, 1, 1, AddMaterial(6));
    Frame(&DrawAll);
    std::vector<uint32_t> screen = Screen();
    EXPECT_EQ(At(screen, 10, 10), 0x00FF00u);
    EXPECT_EQ(At(screen, 25, 17), 0x00FF00u);
    EXPECT_EQ(Ink(screen, 0, 0, 100, 100), 16 * 8);
    EXPECT_EQ(At(screen, 215, 110), 0x0000FFu);
    EXPECT_EQ(Ink(screen, 100, 0, kWidth, kHeight), 30 * 20);
    // Drawing empties the sprite slot and leaves texture addressing on wrap.
    EXPECT_EQ(Queues().spriteSlot.material, nullptr);
    uint32_t address = 0;
    Device()->GetTextureStageState(0, D3DTSS_ADDRESSU, &address);
    EXPECT_EQ(address, static_cast<uint32_t>(D3DTADDRESS_WRAP));

    Frame(&DrawAll);
    EXPECT_EQ(Ink(Screen(), 0, 0, kWidth, kHeight), 0) << "not filled again: not drawn";
}

TEST_F(Overlay, TextsTakeTheCurrentFontAndDrawInOrder) {
    CQVEngine* engine = Engine();
    engine->AddText(50, 60, 1, 1, 1, 1, "Hello", 0);
    // A null text is queued as "" at depth 0.5, still with the current font.
    engine->AddTextEx(50, 80, 0.5f, 1, 1, 1, 1, nullptr, 0);
    CQVFontItem* other = engine->CreateFont("Arial", 14, nullptr);
    ASSERT_NE(other, nullptr);
    Font_SetCurrent(other);
    engine->AddText(50, 100, 1, 1, 1, 1, "World", FONT_CENTER);
    ASSERT_EQ(Queues().texts.size(), 3u);
    EXPECT_EQ(Queues().texts[0].font, Font_GetDefault());
    EXPECT_EQ(Queues().texts[0].depth, 0.0f);
    EXPECT_EQ(Queues().texts[1].text, "");
    EXPECT_EQ(Queues().texts[1].depth, 0.5f);
    EXPECT_EQ(Queues().texts[2].font, other);
    EXPECT_EQ(Queues().texts[2].flags, static_cast<uint32_t>(FONT_CENTER));

    Frame([](CQVEngine* e) { e->DrawTexts(0); });
    // "Hello" and "World" each send 5 * 6 = 30 vertices; the empty text sends no batch.
    EXPECT_EQ(batches, (std::vector<uint32_t>{30, 30}));
    const std::vector<uint32_t> screen = Screen();
    EXPECT_GT(Ink(screen, 50, 60, 100, 75), 10);
    // Centred on x 50, "World" inks pixels on both sides of 50.
    EXPECT_GT(Ink(screen, 20, 100, 50, 120), 10) << "centred on x";
    EXPECT_GT(Ink(screen, 50, 100, 80, 120), 10);
    Frame([](CQVEngine* e) { e->DrawTexts(1); });
    EXPECT_TRUE(Queues().texts.empty());
    // Setting the current font to null falls back to the default.
    Font_SetCurrent(nullptr);
    EXPECT_EQ(Font_GetCurrent(), Font_GetDefault());
    delete other;
}

}  // namespace

namespace {

// Quads of materials in every alpha mode, textured or not, prepared as the
// content that shows them takes them, and text as the game draws it (on
// the screen and placed in the scene): the first frame that shows them
// builds no program and no draw state on the device.
TEST_F(Overlay, FirstFrameBuildsNothing) {
    // Half-transparent texels make the alpha modes matter.
    AddTexture(3, std::vector<uint32_t>(4 * 4, 0x80FFFFFFu), 4, 4);
    CQVEngine* engine = Engine();
    // Preparing leaves the device and the material applier as they were.
    Device()->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    Device()->SetRenderState(D3DRS_LIGHTING, 0);
    const MaterialState applier = g_MaterialState;
    for (uint32_t mode = 0; mode < 4; ++mode) {
        for (float alpha : {1.0f, 0.5f}) {
            CQVMaterialItem* material =
                AddMaterial(10 + mode * 2 + (alpha < 1.0f), mode % 2 ? std::vector<uint32_t>{3} : std::vector<uint32_t>{});
            material->blendIndex = mode;
            material->useAlpha = 1;
            material->material.Diffuse.a = alpha;
            material->specularEnable = mode == 2;
            Overlay_PrepareMaterial(material);
            engine->AddQuad(10.0f * mode, 10, 8, 8, 1, 1, 1, alpha, material);
        }
    }
    uint32_t blend = 1, lighting = 1;
    Device()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    Device()->GetRenderState(D3DRS_LIGHTING, &lighting);
    // A sum of 0 means both states are still 0.
    EXPECT_EQ(blend + lighting, 0u);
    EXPECT_EQ(g_MaterialState.lastWord, applier.lastWord);
    engine->AddText(100, 100, 1, 1, 1, 1, "Text", 0);
    engine->AddTextEx(100, 120, 0.5f, 1, 1, 1, 1, "Text", FONT_VCENTER);

    // Compares counters taken before and after one frame of every prepared quad and both texts.
    const DeviceStatistics before = Device()->GetStatistics();
    Frame(&DrawAll);
    EXPECT_EQ(Device()->GetStatistics().programsBuiltInDraws, before.programsBuiltInDraws);
    EXPECT_EQ(Device()->GetStatistics().drawStatesBuiltInDraws, before.drawStatesBuiltInDraws);
    EXPECT_GT(Ink(Screen(), 0, 0, kWidth, kHeight), 100);
}

}  // namespace
