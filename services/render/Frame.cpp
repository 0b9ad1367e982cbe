// The render service's frame bracket: nested parts of the program bracket
// drawing without nesting device scenes; the outermost frame clears and
// presents. Also the full-screen fill and the ambient colour.

#include "services/render/Render.h"

#include "services/graphics/Graphics.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncates a scaled colour channel as the integer conversion does; values
// beyond 32 bits are clamped first so the conversion stays defined, and a
// channel that is no number (which no clamp changes) is 0.
uint32_t TruncatedChannel(float c) {
    if (std::isnan(c)) return 0;
    const float scaled = std::clamp(c * 255.0f, -2147483648.0f, 2147483520.0f);
    return static_cast<uint32_t>(static_cast<int32_t>(scaled));
}

// A pre-transformed vertex with a colour and one texture pair.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

PlatformDevice* Device() {
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    return graphics != nullptr ? graphics->GetDevice() : nullptr;
}

constexpr uint32_t kFillFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The states a filled rectangle draws with, all of them, so that what it
// draws with does not depend on the draws before it (and it can be prepared).
void SetFillStates(PlatformDevice* device) {
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    static const struct {
        D3DRENDERSTATETYPE state;
        uint32_t value;
    } kStates[] = {{D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_ALPHATESTENABLE, 0},     {D3DRS_ZENABLE, D3DZB_FALSE},
                   {D3DRS_ZWRITEENABLE, 1},     {D3DRS_STENCILENABLE, 0},       {D3DRS_LIGHTING, 0},
                   {D3DRS_SPECULARENABLE, 0},   {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRS_FILLMODE, D3DFILL_SOLID},
                   {D3DRS_COLORWRITEENABLE, 0xF}, {D3DRS_ZBIAS, 0}};
    for (const auto& s : kStates) device->SetRenderState(s.state, s.value);
    device->SetVertexShader(kFillFvf);
}

}  // namespace

void CQVRender::SetAmbientColor(float r, float g, float b, float a) {
    const uint32_t color = TruncatedChannel(a) << 24 | (TruncatedChannel(r) & 0xFF) << 16 |
                           (TruncatedChannel(g) & 0xFF) << 8 | (TruncatedChannel(b) & 0xFF);
    if (PlatformDevice* device = Device()) device->SetRenderState(D3DRS_AMBIENT, color);
}

int CQVRender::BeginFrame(uint32_t clearAll, uint32_t clearDepth) {
    if (frame.suspended) return 0;
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    const int began = frame.nesting == 0 && graphics != nullptr ? graphics->BeginScene() : 0;
    ++frame.nesting;
    if (!began) return 0;
    if (clearAll) graphics->Clear(frame.clearColor);
    else if (clearDepth) graphics->ClearDepth();
    return 1;
}

int CQVRender::EndFrame(uint32_t present) {
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    const int ended = frame.nesting == 1 && graphics != nullptr ? graphics->EndScene() : 0;
    if (frame.nesting > 0) --frame.nesting;
    if (!ended || !present) return ended;
    if (frame.waitForVerticalBlank && !graphics->IsVSyncPresent()) {
        D3DRASTER_STATUS status{};
        while (Succeeded(graphics->GetDevice()->GetRasterStatus(&status)) && !status.InVBlank) {
        }
    }
    graphics->Present();
    return 1;
}

void CQVRender::PrepareFillScreenRect() {
    PlatformDevice* device = Device();
    uint32_t saved = 0;
    if (device == nullptr || !Succeeded(device->CreateStateBlock(D3DSBT_ALL, &saved))) return;
    SetFillStates(device);
    device->PrepareDraw();
    device->ApplyStateBlock(saved);
    device->DeleteStateBlock(saved);
}

void CQVRender::FillScreenRect(int left, int top, int right, int bottom, float r, float g, float b, float a) {
    PlatformDevice* device = Device();
    if (device == nullptr) return;
    ForceRenderStates(0xFFFFFFFF);
    const uint32_t color = Color_ToArgb(r, g, b, a);
    // Texture coordinates sit a hair inside each texel's start.
    const float u0 = 0.000005f, u1 = 1.000005f;
    const float x0 = static_cast<float>(left), y0 = static_cast<float>(top);
    const float x1 = static_cast<float>(right), y1 = static_cast<float>(bottom);
    const ScreenVertex strip[4] = {{x0, y0, 0.99f, 1.0f, color, u0, u0},
                                   {x1, y0, 0.99f, 1.0f, color, u1, u0},
                                   {x0, y1, 0.99f, 1.0f, color, u0, u1},
                                   {x1, y1, 0.99f, 1.0f, color, u1, u1}};
    uint32_t saved = 0;
    const bool restore = Succeeded(device->CreateStateBlock(D3DSBT_ALL, &saved));
    SetFillStates(device);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(ScreenVertex));
    if (restore) {
        device->ApplyStateBlock(saved);
        device->DeleteStateBlock(saved);
    } else {
        device->SetRenderState(D3DRS_ZENABLE, 1);
        device->SetRenderState(D3DRS_LIGHTING, 1);
    }
}

void Frame_Reset() { CQVRender::Get().frame = FrameState{}; }

bool Render_IsHeadless() { return Device() == nullptr; }
