#include "fuzz/files/FuzzDevice.h"

#include "fuzz/files/FuzzCheck.h"
#include "platform/Window.h"
#include "services/engine/Engine.h"
#include "services/graphics/Graphics.h"

#include <csignal>
#include <cstdlib>

void Fuzz_StartDevice() {
    if (CQVGraphics::GetInstance() != nullptr && CQVGraphics::GetInstance()->GetDevice() != nullptr) return;
    // The platform keeps an interrupt or a termination for the game's pump
    // to serve; a fuzz run has none, and ends on them as the fuzzer means.
    struct sigaction interrupt {}, terminate {};
    sigaction(SIGINT, nullptr, &interrupt);
    sigaction(SIGTERM, nullptr, &terminate);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    Check(CQVEngine::Create() == 1);
    Platform_RegisterClass(PlatformWindowClass{"FuzzDevice", [](HWND, uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; }});
    HWND window = Platform_CreateWindow("FuzzDevice", "FuzzDevice", 0, 0, kFuzzDeviceSide, kFuzzDeviceSide);
    // The engine sizes a windowed device's window by its outer frame, as the
    // game's window has it, so that the client area and the back buffer are
    // the side asked for.
    Platform_SetWindowFrame(window, 5, 35, 5, 5);
    Check(CQVEngine::GetInstance()->Init(kFuzzDeviceSide, kFuzzDeviceSide, 32, 32, ENGINE_WINDOWED | ENGINE_NO_SOUND,
                                         window) == 1);
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGTERM, &terminate, nullptr);
}
