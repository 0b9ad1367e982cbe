#include "services/engine/Engine.h"

#include "kernel/base/Clock.h"
#include "kernel/base/Maths.h"
#include "platform/Window.h"
#include "services/graphics/Graphics.h"
#include "services/library/Library.h"
#include "services/mesh/MeshService.h"
#include "services/overlay/Overlay.h"
#include "services/render/Shadow.h"
#include "services/sound/SoundService.h"
#include "services/storage/SaveStorage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

CQVEngine* g_Engine = nullptr;
HWND g_EngineWindow = nullptr;

namespace {

// Save storage starts with the engine and takes its root from the base folder.
void StartSaveStorage() { Storage_Init(0); }
void SetSaveStorageRoot(const std::string& root) { Storage_SetRoot(root); }

// A device reset loses the fonts' device state and the lights and fog set
// on the device; the engine gives them up and sets them again around it.
void ReleaseBeforeDeviceReset() { CQVOverlay::Get().ReleaseDeviceFonts(); }
void RestoreAfterDeviceReset() { CQVRender::Get().RestoreDeviceState(); }

// Truncates a scaled colour channel as the integer conversion does; values
// beyond 32 bits are clamped first so the conversion stays defined.
uint32_t TruncatedChannel(float c) {
    const float scaled = std::clamp(c * 255.0f, -2147483648.0f, 2147483520.0f);
    return static_cast<uint32_t>(static_cast<int32_t>(scaled));
}

}  // namespace

CQVEngine::CQVEngine()
    : library(CQVLibrary::Get()),
      render(CQVRender::Get()),
      overlay(CQVOverlay::Get()),
      meshes(CQVMeshService::Get()),
      sound(CQVSoundService::Get()) {
    // The material applier finds textures and light maps in the library.
    render.SetItemLookup([](uint32_t id) { return CQVLibrary::Get().GetItem(id); });
}

int CQVEngine::Create() {
    if (g_Engine == nullptr) {
        g_Engine = new (std::nothrow) CQVEngine();
        if (g_Engine == nullptr) return 0;
    }
    if (!CQVGraphics::Create()) return 0;
    if (!CQVClock::Create()) return 0;
    StartSaveStorage();
    return 1;
}

CQVEngine* CQVEngine::GetInstance() { return g_Engine; }

void Engine_Reset() {
    if (g_Engine == nullptr) return;
    g_Engine->frame = EngineFrameState{};
    g_Engine->error.Clear();
}

int CQVEngine::SetError(const char* format, ...) {
    if (g_Engine == nullptr) return 0;
    va_list args;
    va_start(args, format);
    g_Engine->error.SetV(format, args);
    va_end(args);
    return 0;
}

const char* CQVEngine::GetErrorText() const {
    return ErrorText::Newest({&error, &library.Error(), &meshes.Error(), &overlay.Error()});
}

int CQVEngine::Init(uint32_t width, uint32_t height, uint32_t colorDepth, uint32_t depthBits, uint32_t flags,
                    HWND window) {
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    if (graphics == nullptr) return SetError("%s", "no graphics object");
    int made = 0;
    if (flags & ENGINE_WINDOWED) {
        // The window's outer size leaves the requested client area inside its frame.
        const int outerWidth = static_cast<int>(width) + 10, outerHeight = static_cast<int>(height) + 40;
        Platform_SetWindowPos(window, (Platform_GetScreenWidth() - outerWidth) / 2,
                              (Platform_GetScreenHeight() - outerHeight) / 2, outerWidth, outerHeight);
        made = graphics->CreateWindowDevice(window);
    } else {
        made = graphics->CreateFullScreenDevice(width, height, colorDepth, depthBits, window);
    }
    if (!made) return SetError("%s", graphics->GetErrorText());
    g_EngineWindow = window;
    graphics->SetDeviceResetHandlers(ReleaseBeforeDeviceReset, RestoreAfterDeviceReset);
    return SetUpDevice(flags);
}

int CQVEngine::SetUpDevice(uint32_t flags) {
    sound.Start(g_EngineWindow, (flags & ENGINE_NO_SOUND) == 0);
    PlatformDevice* device = CQVGraphics::GetInstance()->GetDevice();
    for (uint32_t stage = 0; stage < 4; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    }
    if (!RenderQueue_CreateBuckets(render.Queue())) return 0;
    Shadow_CreateScreenQuad();
    g_Clock->EnsureInitialized();
    overlay.SetUpDevice();
    return 1;
}

void CQVEngine::SetBaseFolder(const std::string& folder) {
    library.SetBaseFolder(folder);
    SetSaveStorageRoot(folder + "\\SaveGames");
}

void CQVEngine::SetAmbientColor(float r, float g, float b, float a) {
    const uint32_t color = TruncatedChannel(a) << 24 | (TruncatedChannel(r) & 0xFF) << 16 |
                           (TruncatedChannel(g) & 0xFF) << 8 | (TruncatedChannel(b) & 0xFF);
    if (PlatformDevice* device = CQVGraphics::GetInstance()->GetDevice())
        device->SetRenderState(D3DRS_AMBIENT, color);
}

int CQVEngine::BeginFrame(uint32_t clearAll, uint32_t clearDepth) {
    if (frame.suspended) return 0;
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    const int began = frame.nesting == 0 ? graphics->BeginScene() : 0;
    ++frame.nesting;
    if (!began) return 0;
    if (clearAll) graphics->Clear(frame.clearColor);
    else if (clearDepth) graphics->ClearDepth();
    return 1;
}

int CQVEngine::EndFrame(uint32_t present) {
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    const int ended = frame.nesting == 1 ? graphics->EndScene() : 0;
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

void CQVEngine::FillScreenRect(int left, int top, int right, int bottom, float r, float g, float b, float a) {
    PlatformDevice* device = CQVGraphics::GetInstance()->GetDevice();
    if (device == nullptr) return;
    ForceRenderStates(0xFFFFFFFF);
    const uint32_t color = Color_ToArgb(r, g, b, a);
    // Texture coordinates sit a hair inside each texel's start.
    const float u0 = 0.000005f, u1 = 1.000005f;
    const float x0 = static_cast<float>(left), y0 = static_cast<float>(top);
    const float x1 = static_cast<float>(right), y1 = static_cast<float>(bottom);
    const OverlayVertex strip[4] = {{x0, y0, 0.99f, 1.0f, color, u0, u0},
                                    {x1, y0, 0.99f, 1.0f, color, u1, u0},
                                    {x0, y1, 0.99f, 1.0f, color, u0, u1},
                                    {x1, y1, 0.99f, 1.0f, color, u1, u1}};
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(OverlayVertex));
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_LIGHTING, 1);
}
