// The 2D overlays: quads and texts queued during the frame and
// drawn after the scene, and the two fixed quads that show for one frame
// per fill.

#include "services/graphics/Graphics.h"
#include "services/graphics/Texture.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "services/overlay/Overlay.h"
#include "services/overlay/FontRasterizer.h"
#include "services/render/Material.h"
#include "services/render/Render.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Vertices are pre-transformed screen positions with a reciprocal w, one diffuse colour and one
// texture coordinate pair, in the field order that Vertex builds them.
constexpr uint32_t kOverlayFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Every overlay lies at this depth, in front of nearly everything, though
// it is drawn without depth test.
constexpr float kOverlayZ = 0.99f;
// Texture coordinates sit a hair past each texel's start.
constexpr float kTexelOffset = 0.000005f;

// Null when no graphics instance exists. The draw functions then skip the device work, but they
// still clear their queues and slots.
PlatformDevice* Device() {
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    return graphics != nullptr ? graphics->GetDevice() : nullptr;
}

// The reciprocal w is fixed at 1, and both coordinates get the texel offset. For example, u = 1 is
// stored as 1.000005.
OverlayVertex Vertex(float x, float y, uint32_t color, float u, float v) {
    return OverlayVertex{x, y, kOverlayZ, 1.0f, color, u + kTexelOffset, v + kTexelOffset};
}

// A quad over (x, y) to (x + whole width, y + whole height).
OverlayQuad RectQuad(float x, float y, float width, float height, float u0, float v0, float u1, float v1,
                     uint32_t color, CQVMaterialItem* material) {
    // Only the size is truncated, not the position. For x = 10.5 and width = 20.7 the right edge
    // is 30.5. A width of -3.7 becomes -3.
    const float right = x + std::trunc(width), bottom = y + std::trunc(height);
    // The corner order is top left, top right, bottom left, bottom right, which is the order the
    // two-triangle strip in DrawQuad needs.
    return OverlayQuad{{Vertex(x, y, color, u0, v0), Vertex(right, y, color, u1, v0), Vertex(x, bottom, color, u0, v1),
                        Vertex(right, bottom, color, u1, v1)},
                       material};
}

// The texture item a material names first; null when it names none or no texture.
CQVTextureItem* FirstTexture(CQVMaterialItem* material) {
    CQVLibrary& library = CQVLibrary::Get();
    // The id is checked before GetItem is asked. A material without textures gives null here.
    if (material->textureIds.empty() || !library.IsValidItemId(material->textureIds[0])) return nullptr;
    CQVLibraryItem* item = library.GetItem(material->textureIds[0]);
    // The kind is checked before the cast, so an id that names some other item kind yields null.
    return item != nullptr && item->kind == LIBRARY_TEXTURE ? static_cast<CQVTextureItem*>(item) : nullptr;
}

void DrawQuad(PlatformDevice* device, const OverlayQuad& quad) {
    // The material is applied first, because the three states below must override whatever it sets
    // for lighting, fog and depth test.
    CQVRender::Get().ApplyMaterial(quad.material, 1.0f, -1);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.vertices, sizeof(OverlayVertex));
}

// The overlays set lighting, fog and depth test by themselves: the next
// material applies every state group again, whatever it was before.
void ForceNextMaterial() {
    CQVRender& render = CQVRender::Get();
    render.ForceRenderStates(0xFFFFFFFF);
    render.Materials().lastMaterial = nullptr;
}

}  // namespace

void CQVOverlay::AddQuad(float x, float y, float width, float height, float r, float g, float b, float a,
                        CQVMaterialItem* material) {
    // A null material drops the quad without any report. The other Add and Set functions do the
    // same.
    if (material == nullptr) return;
    state.quads.push_back(RectQuad(x, y, width, height, 0, 0, 1, 1, Overlay_ColorToArgb(r, g, b, a), material));
}

void CQVOverlay::AddQuadUV(float x, float y, float width, float height, float u0, float v0, float u1, float v1,
                          float r, float g, float b, float a, CQVMaterialItem* material) {
    if (material == nullptr) return;
    state.quads.push_back(RectQuad(x, y, width, height, u0, v0, u1, v1, Overlay_ColorToArgb(r, g, b, a), material));
}

void CQVOverlay::AddQuadCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                float u0, float v0, float u1, float v1, float r, float g, float b, float a,
                                CQVMaterialItem* material) {
    if (material == nullptr) return;
    const uint32_t color = Overlay_ColorToArgb(r, g, b, a);
    // The corners are used as given, with no truncation. The second corner gets (u1, v0) and the
    // third gets (u0, v1), so the points must follow the strip order of RectQuad.
    state.quads.push_back(OverlayQuad{{Vertex(x1, y1, color, u0, v0), Vertex(x2, y2, color, u1, v0),
                                       Vertex(x3, y3, color, u0, v1), Vertex(x4, y4, color, u1, v1)},
                                      material});
}

void CQVOverlay::AddSprite(float x, float y, float r, float g, float b, float a, CQVMaterialItem* material) {
    if (material == nullptr) return;
    // A material that names no texture gets a 256 by 256 quad. A material whose first texture is
    // unusable queues nothing at all.
    float width = 256.0f, height = 256.0f;
    if (!material->textureIds.empty()) {
        const CQVTextureItem* texture = FirstTexture(material);
        if (texture == nullptr) return;
        // The size comes from the item's stored fields, whereas SetSpriteQuad loads the texture
        // and asks the texture itself.
        width = static_cast<float>(texture->width);
        height = static_cast<float>(texture->height);
    }
    AddQuad(x, y, width, height, r, g, b, a, material);
}

void CQVOverlay::SetSpriteQuad(float x, float y, CQVMaterialItem* material) {
    if (material == nullptr) return;
    CQVTextureItem* texture = FirstTexture(material);
    if (texture == nullptr) return;
    // The texture is loaded on demand, so the width and height below are read from a loaded
    // texture.
    if (!texture->loaded) Library_LoadItem(texture);
    const float width = static_cast<float>(Texture_GetWidth(texture->texture));
    const float height = static_cast<float>(Texture_GetHeight(texture->texture));
    // Each call replaces the previous sprite quad, and the colour is always opaque white.
    state.spriteSlot = RectQuad(x, y, width, height, 0, 0, 1, 1, 0xFFFFFFFF, material);
}

int CQVOverlay::SetScreenQuad(float x, float y, float width, float height, float r, float g, float b, float a,
                              CQVMaterialItem* material) {
    if (material == nullptr) return 0;
    // The texture coordinates are inset by 1% on each side. On a 256-texel texture the quad starts
    // about 2.56 texels in.
    state.screenSlot = RectQuad(x, y, width, height, 0.01f, 0.01f, 0.99f, 0.99f, Overlay_ColorToArgb(r, g, b, a), material);
    return 1;
}

void CQVOverlay::DrawQuads(uint32_t clear) {
    if (PlatformDevice* device = Device()) {
        device->SetVertexShader(kOverlayFvf);
        for (const OverlayQuad& quad : state.quads) DrawQuad(device, quad);
        // Lighting and depth test are turned back on after the batch. They are restored once, not
        // after each quad.
        device->SetRenderState(D3DRS_LIGHTING, 1);
        device->SetRenderState(D3DRS_ZENABLE, 1);
        ForceNextMaterial();
    }
    // A nonzero clear empties the queue even when there is no device, so the queue never carries
    // quads into the next frame.
    if (clear) state.quads.clear();
}

void CQVOverlay::DrawFixedQuads() {
    PlatformDevice* device = Device();
    // The sprite slot is drawn before the screen slot. Each slot's material is cleared after its
    // turn, so a slot shows for one frame only and is dropped even without a device.
    for (OverlayQuad* slot : {&state.spriteSlot, &state.screenSlot}) {
        if (slot->material == nullptr) continue;
        if (device != nullptr) {
            device->SetVertexShader(kOverlayFvf);
            DrawQuad(device, *slot);
            if (slot == &state.spriteSlot) {
                // After the sprite quad, stage 0 addressing is set to wrap in both directions. The
                // screen quad keeps whatever addressing its material set.
                device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
                device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
            }
            device->SetRenderState(D3DRS_LIGHTING, 1);
            device->SetRenderState(D3DRS_ZENABLE, 1);
            ForceNextMaterial();
        }
        slot->material = nullptr;
    }
}

void CQVOverlay::AddText(float x, float y, float r, float g, float b, float a, const char* text, uint32_t flags) {
    AddTextEx(x, y, 0.0f, r, g, b, a, text, flags);
}

void CQVOverlay::AddTextEx(float x, float y, float depth, float r, float g, float b, float a, const char* text,
                           uint32_t flags) {
    // A null text is stored as an empty string. The font is taken when the text is queued, so
    // changing the current font later does not affect texts already waiting. AddText passes depth
    // 0, which draws over everything.
    state.texts.push_back(
        OverlayText{x, y, {r, g, b, a}, text != nullptr ? text : "", flags, depth, Font_GetCurrent()});
}

void CQVOverlay::DrawTexts(uint32_t clear) {
    for (const OverlayText& text : state.texts) {
        // A text without its own font uses whatever default font exists at draw time. The text is
        // skipped if neither font has a rasterizer.
        CQVFontItem* font = text.font != nullptr ? text.font : state.defaultFont;
        if (font == nullptr || font->rasterizer == nullptr) continue;
        FontRasterizer_Draw(font->rasterizer, text.x, text.y,
                            Overlay_ColorToArgb(text.color[0], text.color[1], text.color[2], text.color[3]),
                            text.text.c_str(), text.flags, text.depth);
    }
    if (clear) state.texts.clear();
}

namespace {

void PrepareMaterialNow(CQVMaterialItem* material) {
    PlatformDevice* device = Device();
    if (device == nullptr || material == nullptr) return;
    // A software rasterizer builds its pipeline for the texture's format and
    // size class and the sampler states too: the quad is prepared with the
    // material itself, as DrawQuad applies it.
    uint32_t saved = 0;
    // The whole device state is captured before the preparation. If the state block cannot be
    // made, nothing is prepared.
    if (!Succeeded(device->CreateStateBlock(D3DSBT_ALL, &saved))) return;
    CQVRender& render = CQVRender::Get();
    // The material bookkeeping is copied so that the changes ApplyMaterial makes to it are undone
    // at the end. This keeps the bookkeeping matching the device state that the state block
    // restores.
    const MaterialState materialState = render.Materials();
    device->SetVertexShader(kOverlayFvf);
    render.ApplyMaterial(material, 1.0f, -1);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    // The pipeline is built for these states without drawing anything.
    device->PrepareDraw();
    device->ApplyStateBlock(saved);
    device->DeleteStateBlock(saved);
    render.Materials() = materialState;
}

}  // namespace

void Overlay_PrepareMaterial(CQVMaterialItem* material) {
    if (material == nullptr) return;
    OverlayState& state = CQVOverlay::Get().State();
    // When preparations are not deferred, the material is prepared at once. Otherwise its id is
    // queued once: queuing the same material twice leaves one entry.
    if (!state.deferPrepares) {
        PrepareMaterialNow(material);
        return;
    }
    std::vector<uint32_t>& pending = state.pendingMaterials;
    if (std::find(pending.begin(), pending.end(), material->id) == pending.end()) pending.push_back(material->id);
}

void Overlay_DeferPrepares(bool defer) {
    OverlayState& state = CQVOverlay::Get().State();
    // Switching either way discards both pending lists without preparing them.
    state.deferPrepares = defer;
    state.pendingMaterials.clear();
    state.pendingFonts.clear();
}

bool Overlay_PreparePendingItem() {
    OverlayState& state = CQVOverlay::Get().State();
    // Materials are handled before fonts, and one item per call. The result is true whenever an id
    // was taken, and false only when both lists are empty.
    for (std::vector<uint32_t>* pending : {&state.pendingMaterials, &state.pendingFonts}) {
        if (pending->empty()) continue;
        const uint32_t id = pending->front();
        pending->erase(pending->begin());
        CQVLibraryItem* item = CQVLibrary::Get().GetItem(id);
        // An id whose item no longer exists still counts as a step taken.
        if (item == nullptr) return true;
        if (item->kind == LIBRARY_MATERIAL) {
            PrepareMaterialNow(static_cast<CQVMaterialItem*>(item));
        } else if (item->kind == LIBRARY_FONT) {
            // A font item without a rasterizer is consumed with no work. Otherwise both of its
            // prepared text draws are built.
            if (FontRasterizer* font = static_cast<CQVFontItem*>(item)->rasterizer) FontRasterizer_PrepareTextDraws(font);
        }
        return true;
    }
    return false;
}

bool Overlay_ItemPreparesPending() {
    const OverlayState& state = CQVOverlay::Get().State();
    return !state.pendingMaterials.empty() || !state.pendingFonts.empty();
}

// This only creates the default font. Its text draws are built by the pieces below or on the first
// draw.
void CQVOverlay::SetUpDevice() { Font_CreateDefault(); }

// One piece creates the font, and then there is one piece per prepared draw: 1 + 2 = 3.
uint32_t CQVOverlay::SetUpPieceCount() { return 1 + kFontPreparedDraws; }

void CQVOverlay::SetUpDevicePiece(uint32_t piece) {
    if (piece == 0) {
        Font_CreateDefault();
    } else if (piece <= kFontPreparedDraws) {
        CQVFontItem* font = state.defaultFont;
        if (font != nullptr && font->rasterizer != nullptr) FontRasterizer_PrepareTextDraws(font->rasterizer, piece - 1, 1);
    }
}
