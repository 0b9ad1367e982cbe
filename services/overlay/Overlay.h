#pragma once
// The overlay service: 2D quads and texts queued during the frame and drawn
// after the scene, the two fixed quads that show for one frame per fill,
// and fonts as the game uses them: font items of the resource library,
// each with its rasteriser, the default font made with the device, and the
// current font that queued texts take. One object per process, made on
// first use; it makes the library's font items from then on.

#include "kernel/base/ErrorText.h"

#include <cstdint>
#include <string>
#include <vector>

class CQVFontItem;
class CQVMaterialItem;

// A pre-transformed overlay vertex (position with rhw, colour, one texture pair).
struct OverlayVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(OverlayVertex) == 28);

// Four vertices in strip order (top left, top right, bottom left, bottom right).
struct OverlayQuad {
    OverlayVertex vertices[4];
    CQVMaterialItem* material;
};

struct OverlayText {
    float x, y;
    float color[4];
    std::string text;
    uint32_t flags;
    float depth;
    CQVFontItem* font;
};

// The overlay service's state: the queues, the fixed slots and the fonts.
struct OverlayState {
    std::vector<OverlayQuad> quads;
    OverlayQuad spriteSlot{};
    OverlayQuad screenSlot{};
    std::vector<OverlayText> texts;
    CQVFontItem* defaultFont = nullptr;  // made by the device set-up; the overlay's own
    CQVFontItem* currentFont = nullptr;
    // While the start-up's logo plays, the draws of materials and of fonts
    // loaded meanwhile wait (by library item id, so one that goes meanwhile
    // is passed over) to be prepared between its frames; the default font's
    // are pieces of the set-up.
    bool deferPrepares = false;
    bool creatingDefaultFont = false;
    std::vector<uint32_t> pendingMaterials;
    std::vector<uint32_t> pendingFonts;
};

// The default font's face and size.
extern const char* const kDefaultFontFace;  // "Lucida Console"
constexpr uint32_t DEFAULT_FONT_SIZE = 6;

class CQVOverlay {
public:
    static CQVOverlay& Get();

    // Quads with a material, in pixels; a width or height counts in whole
    // pixels. Nothing is queued for a null material.
    void AddQuad(float x, float y, float width, float height, float r, float g, float b, float a,
                 CQVMaterialItem* material);
    void AddQuadUV(float x, float y, float width, float height, float u0, float v0, float u1, float v1, float r,
                   float g, float b, float a, CQVMaterialItem* material);
    // Free corners in strip order (top left, top right, bottom left, bottom right).
    void AddQuadCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float u0,
                        float v0, float u1, float v1, float r, float g, float b, float a, CQVMaterialItem* material);
    // The size of the material's first texture item as stored; 256 x 256 without textures.
    void AddSprite(float x, float y, float r, float g, float b, float a, CQVMaterialItem* material);
    // The fixed slots show for the one frame after each fill.
    void SetSpriteQuad(float x, float y, CQVMaterialItem* material);
    int SetScreenQuad(float x, float y, float width, float height, float r, float g, float b, float a,
                      CQVMaterialItem* material);
    void DrawQuads(uint32_t clear);
    void DrawFixedQuads();
    // Texts in the current font; depth 0 draws over everything.
    void AddText(float x, float y, float r, float g, float b, float a, const char* text, uint32_t flags);
    void AddTextEx(float x, float y, float depth, float r, float g, float b, float a, const char* text,
                   uint32_t flags);
    void DrawTexts(uint32_t clear);
    // A font item of its own (not in the library), loaded; null when it cannot be made.
    CQVFontItem* CreateFont(const char* faceName, uint32_t size, const char* characterSet);
    // Before a device reset: every font, the library's and the default one,
    // gives up its device state.
    void ReleaseDeviceFonts();
    // The device set-up: the default font, made current, with its text
    // draws prepared. The quads' draws are prepared material by material, as
    // the content that shows them takes them (Overlay_PrepareMaterial).
    void SetUpDevice();
    // The same set-up a piece at a time, for a caller that shows frames
    // between them: piece 0 is the default font, each of the next ones one
    // of its text draws.
    static uint32_t SetUpPieceCount();
    void SetUpDevicePiece(uint32_t piece);

    // Formats into the service's error text; always 0.
    static int SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    const char* GetErrorText() const { return error.Get(); }
    const ErrorText& Error() const { return error; }

    OverlayState& State() { return state; }
    const OverlayState& State() const { return state; }

private:
    CQVOverlay();
    friend void Overlay_Reset();
    friend void Font_CreateDefault();

    OverlayState state;
    ErrorText error;
};

// A colour of four channels 0..1 as ARGB: 1 or more gives 255, 0 or less
// gives 0, else c x 255 + 0.5 truncated.
uint32_t Overlay_ColorToArgb(float r, float g, float b, float a);

CQVFontItem* Font_GetDefault();
// Loads the font and makes it current; null makes the default font current.
void Font_SetCurrent(CQVFontItem* font);
CQVFontItem* Font_GetCurrent();
// The whole text's size in pixels (the font loaded first; null: the default
// font); 0 x 0 without a font.
void Font_GetTextExtent(CQVFontItem* font, const char* text, float* width, float* height);
// Draws at once, centred on x when asked; null: the default font. Nothing
// without a font.
void Font_DrawText(float x, float y, float depth, float r, float g, float b, float a, const char* text,
                   uint32_t centred, CQVFontItem* font);

// The default font, made current. A default font of an earlier device is
// given up first.
void Font_CreateDefault();

// The draw of a quad with this material, for a material the game will show
// as an overlay, prepared when the content that shows it takes it (the HUD,
// a sprite, the loading screen, a camera's tint, the aim's mark) rather than
// in its first frame. While prepares are deferred it waits for
// Overlay_PreparePendingItem.
void Overlay_PrepareMaterial(CQVMaterialItem* material);
// Defers the prepares of Overlay_PrepareMaterial and of the fonts loaded
// (the start-up's logo is playing, whose frames come between them) or ends
// the deferral; either forgets the items waiting.
void Overlay_DeferPrepares(bool defer);
// Prepares the draws of the item that has waited longest; false when none waits.
bool Overlay_PreparePendingItem();
bool Overlay_ItemPreparesPending();

// Forgets the default and current fonts (the default font is freed),
// empties the overlay queues and the error text and ends a recording of
// text draws, as after start; for tests, which make devices and libraries
// one after another.
void Overlay_Reset();
