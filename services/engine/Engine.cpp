#include "services/engine/Engine.h"

#include "kernel/base/Clock.h"
#include "kernel/base/Maths.h"
#include "platform/Progress.h"
#include "platform/Window.h"
#include "services/graphics/Graphics.h"
#include "services/graphics/Texture.h"
#include "services/library/Library.h"
#include "services/mesh/MeshService.h"
#include "services/overlay/Overlay.h"
#include "services/render/RenderQueue.h"
#include "services/render/Shadow.h"
#include "services/sound/Sound.h"
#include "services/sound/SoundService.h"
#include "services/storage/SaveStorage.h"

#include <cstdarg>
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

void Engine_Reset() { CQVEngine::error.Clear(); }

int CQVEngine::SetError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    error.SetV(format, args);
    va_end(args);
    return 0;
}

const char* CQVEngine::GetErrorText() {
    return ErrorText::Newest(
        {&error, &CQVLibrary::Get().Error(), &CQVMeshService::Get().Error(), &CQVOverlay::Get().Error()});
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

void CQVEngine::StopSound() {
    Movie_Close();
    Sound_CloseDevice();
}

int CQVEngine::SetUpDevice(uint32_t flags) {
    // Opening the sound device is a step of its own, which a progress on
    // the thread may stop before (a program asked to end while it starts).
    if (!Platform_ProgressStep("sound device")) return SetError("%s", "the device set-up was stopped");
    sound.Start(g_EngineWindow, (flags & ENGINE_NO_SOUND) == 0);
    PlatformDevice* device = CQVGraphics::GetInstance()->GetDevice();
    for (uint32_t stage = 0; stage < 4; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    }
    if (!RenderQueue_CreateBuckets(render.Queue())) return 0;
    // A software driver takes most of a second to build what the default
    // font and the content's draws use; nothing the first frames show needs it.
    const bool defer = (flags & ENGINE_DEFER_PREPARES) != 0;
    setUpNext = defer ? 0 : SetUpPieceCount();
    Overlay_DeferPrepares(defer);
    RenderQueue_DeferPrepares(defer);
    Shadow_CreateScreenQuad();
    g_Clock->EnsureInitialized();
    if (!defer) overlay.SetUpDevice();
    return 1;
}

uint32_t CQVEngine::SetUpPieceCount() { return CQVOverlay::SetUpPieceCount(); }

bool CQVEngine::DeviceSetUpPending() const {
    return setUpNext < SetUpPieceCount() || Overlay_ItemPreparesPending() || RenderQueue_PreparesPending();
}

bool CQVEngine::ContinueDeviceSetUp() {
    if (setUpNext >= SetUpPieceCount())
        return (Overlay_PreparePendingItem() || RenderQueue_PreparePending()) && DeviceSetUpPending();
    const uint32_t piece = setUpNext++;
    // The game has set its states since the device opened (texture
    // filters), and frames draw between the pieces: each piece leaves the
    // states as they were.
    PlatformDevice* device = CQVGraphics::GetInstance()->GetDevice();
    uint32_t saved = 0;
    const bool restore = device != nullptr && Succeeded(device->CreateStateBlock(D3DSBT_ALL, &saved));
    overlay.SetUpDevicePiece(piece);
    if (restore) {
        device->ApplyStateBlock(saved);
        device->DeleteStateBlock(saved);
    }
    return DeviceSetUpPending();
}

void CQVEngine::FinishDeviceSetUp() {
    while (ContinueDeviceSetUp()) {
    }
}

void CQVEngine::EndDeviceSetUp() {
    FinishDeviceSetUp();
    Overlay_DeferPrepares(false);
    RenderQueue_DeferPrepares(false);
}

void CQVEngine::SetBaseFolder(const std::string& folder) {
    library.SetBaseFolder(folder);
    SetSaveStorageRoot(folder + "\\SaveGames");
}
