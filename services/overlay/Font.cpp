#include "services/overlay/Overlay.h"

#include "kernel/base/Maths.h"
#include "services/graphics/Graphics.h"
#include "services/graphics/Texture.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "services/library/ServiceCalls.h"
#include "services/overlay/FontRasterizer.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

const char* const kDefaultFontFace = "Lucida Console";

namespace {

PlatformDevice* CurrentDevice() {
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    return graphics != nullptr ? graphics->GetDevice() : nullptr;
}

OverlayState& State() { return CQVOverlay::Get().State(); }

FontRasterizer* RasterizerOf(CQVFontItem* font) {
    if (font == nullptr) font = State().defaultFont;
    if (font == nullptr) return nullptr;
    if (!font->loaded) Library_LoadItem(font);
    return font->rasterizer;
}

// A font's text draws, prepared now, or (while the start-up defers its
// prepares) later: a library font's between the logo's frames, the default
// font's as pieces of the set-up.
void PrepareFontDraws(CQVFontItem* item) {
    OverlayState& state = State();
    if (!state.deferPrepares) {
        FontRasterizer_PrepareTextDraws(item->rasterizer);
    } else if (CQVLibrary::Get().GetItem(item->id) == item) {
        state.pendingFonts.push_back(item->id);
    } else if (!state.creatingDefaultFont) {
        FontRasterizer_PrepareTextDraws(item->rasterizer);
    }
}

// The library's font items reach their rasteriser here.
int RasterizeFont(CQVFontItem* item) {
    PlatformDevice* device = CurrentDevice();
    if (device == nullptr) return CQVOverlay::SetError("No device for font %s", item->faceName.c_str());
    if (item->rasterizer == nullptr) item->rasterizer = new FontRasterizer();
    const char* set = item->characterSet.empty() ? nullptr : item->characterSet.c_str();
    std::string why;
    if (!FontRasterizer_Create(item->rasterizer, item->faceName.c_str(), item->size, item->flags, device, set,
                               CQVGraphics::GetInstance()->GetWindow(), static_cast<float>(item->spacing), &why)) {
        // The face's own reason (its file past the bound of a face, not a
        // font at all) is the one the player is told.
        if (!why.empty()) return CQVOverlay::SetError("%s", why.c_str());
        return CQVOverlay::SetError("Error Creating Font %s", item->faceName.c_str());
    }
    PrepareFontDraws(item);
    return 1;
}

int AttachFontTexture(CQVFontItem* item, CQVTextureItem* textureItem) {
    PlatformDevice* device = CurrentDevice();
    CQVVideoTexture* texture = textureItem != nullptr ? textureItem->texture : nullptr;
    if (device == nullptr || texture == nullptr || texture->texture == nullptr)
        return CQVOverlay::SetError("No font texture for %s", item->faceName.c_str());
    if (item->rasterizer == nullptr) item->rasterizer = new FontRasterizer();
    FontRasterizer* font = item->rasterizer;
    FontRasterizer_Release(font);
    const FontMetrics& m = item->metrics;
    std::snprintf(font->faceName, sizeof font->faceName, "%s", item->faceName.c_str());
    font->size = item->size;
    font->flags = item->flags;
    font->spacing = m.spacing;
    font->textScale = m.textScale;
    font->characterCount = std::min<uint32_t>(m.characterCount, 256);
    std::memcpy(font->characterSet, m.characterSet, sizeof font->characterSet);
    font->glyphs.clear();
    for (const GlyphRect& g : m.glyphs) font->glyphs.push_back(FontGlyph{g.u0, g.v0, g.u1, g.v1});
    Texture_AddRef(texture);
    if (!FontRasterizer_AttachTexture(font, device, texture->texture)) {
        texture->texture->Release();
        return CQVOverlay::SetError("Error Creating Font %s", item->faceName.c_str());
    }
    PrepareFontDraws(item);
    return 1;
}

void InvalidateFont(const CQVFontItem* font) {
    if (font->rasterizer != nullptr) FontRasterizer_InvalidateStateBlocks(font->rasterizer);
}

}  // namespace

CQVOverlay::CQVOverlay() {
    LibraryLoaders& loaders = CQVLibrary::Get().Loaders();
    // The library says why a font was refused: it hears the reason.
    loaders.rasterizeFont = [](CQVFontItem* item) {
        const int made = RasterizeFont(item);
        if (made != 1) CQVLibrary::SetError("%s", Get().Error().Get());
        return made;
    };
    loaders.attachFontTexture = &AttachFontTexture;
    loaders.freeFont = [](FontRasterizer* rasterizer) { delete rasterizer; };
}

CQVOverlay& CQVOverlay::Get() {
    static CQVOverlay overlay;
    return overlay;
}

int CQVOverlay::SetError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Get().error.SetV(format, args);
    va_end(args);
    return 0;
}

uint32_t Overlay_ColorToArgb(float r, float g, float b, float a) { return Color_ToArgb(r, g, b, a); }

CQVFontItem* CQVOverlay::CreateFont(const char* faceName, uint32_t size, const char* characterSet) {
    auto* font = new CQVFontItem();
    font->faceName = faceName != nullptr ? faceName : "";
    if (characterSet != nullptr) font->characterSet.assign(characterSet, strnlen(characterSet, 256));
    font->size = size;
    if (!font->Load()) {
        delete font;
        return nullptr;
    }
    return font;
}

void CQVOverlay::ReleaseDeviceFonts() {
    const LibraryState& items = CQVLibrary::Get().Items();
    for (uint32_t id = 0; id < items.GetSlotCount(); ++id) {
        const CQVLibraryItem* item = items.At(id);
        if (item != nullptr && item->kind == LIBRARY_FONT) InvalidateFont(static_cast<const CQVFontItem*>(item));
    }
    const CQVFontItem* font = state.defaultFont;
    if (font != nullptr && items.At(font->id) != font) InvalidateFont(font);
}

CQVFontItem* Font_GetDefault() { return State().defaultFont; }

void Font_SetCurrent(CQVFontItem* font) {
    if (font != nullptr) Library_LoadItem(font);
    State().currentFont = font != nullptr ? font : State().defaultFont;
}

CQVFontItem* Font_GetCurrent() { return State().currentFont; }

void Font_GetTextExtent(CQVFontItem* font, const char* text, float* width, float* height) {
    int32_t w = 0, h = 0;
    if (FontRasterizer* rasterizer = RasterizerOf(font))
        FontRasterizer_GetTextExtent(rasterizer, text != nullptr ? text : "", &w, &h, false);
    if (width != nullptr) *width = static_cast<float>(w);
    if (height != nullptr) *height = static_cast<float>(h);
}

void Font_DrawText(float x, float y, float depth, float r, float g, float b, float a, const char* text,
                   uint32_t centred, CQVFontItem* font) {
    FontRasterizer* rasterizer = RasterizerOf(font);
    if (rasterizer == nullptr) return;
    FontRasterizer_Draw(rasterizer, x, y, Overlay_ColorToArgb(r, g, b, a), text, centred ? uint32_t{FONT_CENTER} : 0u, depth);
}

namespace {

// The queues hold items that are about to go, and the fonts belong to the
// device that made them.
void ReleaseQueuesAndFonts(OverlayState& state) {
    state.quads.clear();
    state.texts.clear();
    state.spriteSlot.material = state.screenSlot.material = nullptr;
    delete state.defaultFont;
    state.defaultFont = nullptr;
    state.currentFont = nullptr;
}

}  // namespace

void Font_CreateDefault() {
    CQVOverlay& overlay = CQVOverlay::Get();
    ReleaseQueuesAndFonts(overlay.State());
    overlay.error.Clear();
    overlay.State().creatingDefaultFont = true;
    overlay.State().defaultFont = overlay.CreateFont(kDefaultFontFace, DEFAULT_FONT_SIZE, nullptr);
    overlay.State().creatingDefaultFont = false;
    Font_SetCurrent(nullptr);
}

void Overlay_Reset() {
    OverlayState& state = CQVOverlay::Get().state;
    ReleaseQueuesAndFonts(state);
    state.deferPrepares = false;
    state.creatingDefaultFont = false;
    state.pendingMaterials.clear();
    state.pendingFonts.clear();
    CQVOverlay::Get().error.Clear();
    g_FontBatchLog = nullptr;
}
