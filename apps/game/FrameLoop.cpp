#include "apps/game/FrameLoop.h"

#include "actors/characters/CharactersState.h"
#include "actors/scene/Camera.h"

#include "apps/game/GameMain.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Work.h"
#include "kernel/script/Script.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "services/engine/Engine.h"
#include "services/input/Input.h"
#include "services/overlay/Overlay.h"
#include "services/render/Render.h"
#include "services/render/View.h"
#include "services/sound/Sound.h"

#include <cstdio>

uint32_t g_ShowFps = 0;
FpsCounter g_FpsCounter;
FrameListener g_FrameListener;

namespace {

// A paused frame that took longer than this advances its overlays by 1/30 s.
constexpr double PAUSED_STALL = 0.2;
constexpr float PAUSED_STALL_TIME = 1.0f / 30.0f;

// The passes below belong to services that join the frame as they land; each
// is called in its place in the frame's order.

// CQVCamera::UpdateMotion on the current camera, which places the engine's
// camera for the draw pass.
void UpdateCameraMotion() {
    if (CQVCamera* camera = Camera_GetCurrent()) camera->UpdateMotion();
}

// The draw pass, the draw-group lookups and the listener read the render
// service's camera.
void TakeEngineCamera() { g_DrawCameraPosition = CQVRender::Get().View().cameraPosition; }

// The listener stands at the render service's camera and faces where it
// looks: the view matrix's third column is the camera's forward axis in the
// world, its second the camera's up. Everything commits together, once a frame.
void CommitSoundListener(const FrameListener& listener) {
    Sound_SetListenerPosition(listener.position);
    const Matrix& view = CQVRender::Get().View().viewMatrix;
    Sound_SetListenerFront(Vector3(view.m[0][2], view.m[1][2], view.m[2][2]));
    Sound_SetListenerTop(Vector3(view.m[0][1], view.m[1][1], view.m[2][1]));
    Sound_SetListenerVelocity(listener.velocity);
    Sound_CommitListener();
}

// In the top right corner, right-aligned on x; drawn with the next frame's overlays.
void QueueFpsText(float fps) {
    char text[64];
    std::snprintf(text, sizeof text, "FPS: %.2f", fps);
    Font_SetCurrent(nullptr);
    const float right = static_cast<float>(Graphics_GetViewportWidth()) - 14.0f;
    CQVOverlay::Get().AddText(right, 10.0f, 1.0f, 1.0f, 1.0f, 1.0f, text, 12);
}

// What a frame draws through. Begin clears target, depth and stencil and
// gives 0 when the device cannot draw this frame; then the render buckets
// the draw pass filled, in order; the overlay quads, the texts, then the
// fixed quads; the frame-rate text; end of scene and present.
struct FrameOutput {
    int (*begin)();
    void (*drawRenderBuckets)();
    void (*drawOverlays)();
    void (*queueFpsText)(float fps);
    void (*end)();
};

void DrawOverlays() {
    CQVOverlay& overlay = CQVOverlay::Get();
    overlay.DrawQuads(1);
    overlay.DrawTexts(1);
    overlay.DrawFixedQuads();
}

const FrameOutput kDeviceOutput{[] { return CQVRender::Get().BeginFrame(1, 1); },
                                [] { CQVRender::Get().DrawRenderBuckets(); }, &DrawOverlays, &QueueFpsText,
                                [] { CQVRender::Get().EndFrame(1); }};
// A headless run has no device: nothing is drawn, and the frame's counting
// still goes on.
const FrameOutput kHeadlessOutput{[] { return 1; }, [] {}, [] {}, [](float) {}, [] {}};

const FrameOutput& Output() { return Render_IsHeadless() ? kHeadlessOutput : kDeviceOutput; }

// The marker of a frame that took too long and was clamped, just right of
// where the frame-rate text ends (14 pixels from the right edge): 790 in a
// window 800 pixels wide, and as far from the edge in a wider one.
void DrawClampMarker() {
    const float x = static_cast<float>(Graphics_GetViewportWidth()) - 10.0f;
    Font_DrawText(x, 10.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "*", 0, nullptr);
}

void PlaceListener() {
    g_FrameListener.velocity = g_FrameListener.previous - g_DrawCameraPosition;
    g_FrameListener.position = g_DrawCameraPosition;
    CommitSoundListener(g_FrameListener);
    g_FrameListener.previous = g_DrawCameraPosition;
}

// Each press of F12 flips the text once, however long it is held, and a
// tap that went down and up between two frames counts as well: the key's
// state at the frame would miss it.
void ToggleFpsOnF12() {
    if (Input_WasPolledKeyPressed(VK_F12)) g_ShowFps = !g_ShowFps;
}

void CountFrame(float dt) {
    g_FpsCounter.time += dt;
    g_FpsCounter.frames += 1.0f;
    if (g_FpsCounter.time > 1.0f) {
        g_FpsCounter.fps = g_FpsCounter.frames / g_FpsCounter.time;
        g_FpsCounter.frames = 0.0f;
        g_FpsCounter.time -= 1.0f;
    }
}

// Whether the program was asked to end (a termination signal, the window's
// close, "Exit Engine"): the rest of the frame is left undone, its drawing
// too, so that the message loop serves the quit at once. A pass of a large
// world takes a good part of a second, its drawing more.
bool Ending() { return Work_QuitAsked() || Platform_QuitRequested(); }

void PausedFrame(CQVActorSystem* system) {
    Script_BeginFrame();
    Script_RunWaitingPasses();
    double measured = FrameClock_TakeDelta();
    g_GlobalClock.dt = measured > PAUSED_STALL ? PAUSED_STALL_TIME : static_cast<float>(measured);
    CQVEngine::UpdateInput(g_GlobalClock.dt, system->m_CursorCentring);
    system->ProcessNetworkInput();
    if (system->m_PauseActor != nullptr) {
        system->Process();
        // A load in the actor system's step replaces the world, the pause
        // actor with it, and leaves the game unpaused.
        if (CQVActor* pauseActor = system->m_PauseActor) {
            pauseActor->Process();
            pauseActor->Update();
        }
    }
    const FrameOutput& output = Output();
    if (!output.begin()) return;
    output.drawOverlays();
    output.end();
}

}  // namespace

float FrameTime_Clamp(double measured, int* clampCase) {
    int which = FRAME_CLAMP_NONE;
    float dt = static_cast<float>(measured);
    if (measured > 0.2) {
        dt = 1.0f / 120.0f;
        which = FRAME_CLAMP_STALL;
    } else if (measured > 0.06) {
        dt = 0.06f;
        which = FRAME_CLAMP_SLOW;
    }
    if (clampCase) *clampCase = which;
    return dt;
}

int FrameStep(CQVActorSystem* system) {
    if (system == nullptr) return 1;
    if (system->m_PauseWord == 1 && system->m_PauseOverride == 0) {
        PausedFrame(system);
        return 1;
    }

    Script_BeginFrame();
    int clampCase = FRAME_CLAMP_NONE;
    const float dt = FrameTime_Clamp(FrameClock_TakeDelta(), &clampCase);
    system->ProcessNetworkInput();
    CQVEngine::UpdateInput(dt, 1);
    g_FrameTime = dt;
    g_FrameNumber += 1;
    system->UpdateClock(&g_GlobalClock);
    // From here the passes run on the global clock: the frame time scaled.
    const float passDt = g_GlobalClock.dt;

    system->Process();
    if (Ending()) return 1;
    system->RunTimedMessagePass();
    if (Ending()) return 1;
    system->RunCollisionPass(passDt);
    if (Ending()) return 1;
    UpdateCameraMotion();
    TakeEngineCamera();
    system->DrawVisibleGroups(passDt);
    PlaceListener();
    if (Ending()) return 1;

    const FrameOutput& output = Output();
    if (!output.begin()) return 1;
    output.drawRenderBuckets();
    output.drawOverlays();
    ToggleFpsOnF12();
    CountFrame(dt);
    if (g_ShowFps && g_DeveloperMode) output.queueFpsText(g_FpsCounter.fps);
    if (clampCase == FRAME_CLAMP_SLOW && g_DeveloperMode) DrawClampMarker();
    output.end();
    return 1;
}

void FrameLoop_Reset() {
    g_ShowFps = 0;
    g_FpsCounter = FpsCounter{};
    g_FrameListener = FrameListener{};
    FrameClock_SetSource(nullptr);
}
