// The overlay service's operations under the engine's names.

#include "services/engine/Engine.h"

#include "services/overlay/Overlay.h"

// Each method here forwards to the overlay reference that the constructor binds to
// CQVOverlay::Get(), with the arguments in the same order. The engine keeps no quads or texts of
// its own.
void CQVEngine::AddQuad(float x, float y, float width, float height, float r, float g, float b, float a,
                        CQVMaterialItem* material) {
    overlay.AddQuad(x, y, width, height, r, g, b, a, material);
}
void CQVEngine::AddQuadUV(float x, float y, float width, float height, float u0, float v0, float u1, float v1,
                          float r, float g, float b, float a, CQVMaterialItem* material) {
    overlay.AddQuadUV(x, y, width, height, u0, v0, u1, v1, r, g, b, a, material);
}
void CQVEngine::AddQuadCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                               float u0, float v0, float u1, float v1, float r, float g, float b, float a,
                               CQVMaterialItem* material) {
    overlay.AddQuadCorners(x1, y1, x2, y2, x3, y3, x4, y4, u0, v0, u1, v1, r, g, b, a, material);
}
void CQVEngine::AddSprite(float x, float y, float r, float g, float b, float a, CQVMaterialItem* material) {
    overlay.AddSprite(x, y, r, g, b, a, material);
}
void CQVEngine::SetSpriteQuad(float x, float y, CQVMaterialItem* material) { overlay.SetSpriteQuad(x, y, material); }
// This is the one quad call that returns a value; the overlay's result comes back unchanged.
int CQVEngine::SetScreenQuad(float x, float y, float width, float height, float r, float g, float b, float a,
                             CQVMaterialItem* material) {
    return overlay.SetScreenQuad(x, y, width, height, r, g, b, a, material);
}
void CQVEngine::DrawQuads(uint32_t clear) { overlay.DrawQuads(clear); }
void CQVEngine::DrawFixedQuads() { overlay.DrawFixedQuads(); }
// While an Init with ENGINE_DEFER_PREPARES has not finished its set-up, DeviceSetUpPending tells
// whether pieces such as the default font are still left to prepare.
void CQVEngine::AddText(float x, float y, float r, float g, float b, float a, const char* text, uint32_t flags) {
    overlay.AddText(x, y, r, g, b, a, text, flags);
}
void CQVEngine::AddTextEx(float x, float y, float depth, float r, float g, float b, float a, const char* text,
                          uint32_t flags) {
    overlay.AddTextEx(x, y, depth, r, g, b, a, text, flags);
}
void CQVEngine::DrawTexts(uint32_t clear) { overlay.DrawTexts(clear); }
// A font made before EndDeviceSetUp under deferral waits for ContinueDeviceSetUp or
// FinishDeviceSetUp to be prepared.
CQVFontItem* CQVEngine::CreateFont(const char* faceName, uint32_t size, const char* characterSet) {
    return overlay.CreateFont(faceName, size, characterSet);
}
// The same release runs in the device-reset handler that Init installs, which calls
// CQVOverlay::Get().ReleaseDeviceFonts() before a reset. After the reset, RestoreAfterDeviceReset
// sets the render service's device state again.
void CQVEngine::ReleaseDeviceFonts() { overlay.ReleaseDeviceFonts(); }
