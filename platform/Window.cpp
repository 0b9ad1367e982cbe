#include "platform/Window.h"

#include "platform/DisplayPointer.h"
#include "platform/KeyMap.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/VirtualKeys.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

struct PlatformWindow {
    SDL_Window* sdl = nullptr;
    WindowProc procedure = nullptr;
    std::string title;
    int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
    // The device's buttons pressed in the window and not yet released
    // (1 << PLATFORM_BUTTON_*), and those pressed in it since the pointer's
    // place was last asked.
    uint32_t buttonsDown = 0;
    uint32_t buttonsPressed = 0;
    // Where the client area was last asked to stand (as the window was made,
    // or placed since).
    int askedX = 0, askedY = 0;
    bool shown = false;
};

namespace {

std::string g_PlatformError;
std::map<std::string, WindowProc> g_WindowClasses;
std::map<uint32_t, PlatformWindow*> g_WindowsById;
// Window records live for the whole run, destroyed ones included, so that a
// handle kept by its owner never dangles.
std::vector<std::unique_ptr<PlatformWindow>> g_WindowRecords;
std::deque<WindowMessage> g_PostedMessages;
int g_CursorCount = 0;
// Key state as the pump saw it: toolkit events pushed by tests never reach
// the toolkit's own keyboard and mouse state. A virtual key is down while
// any physical key that reports it is down (both Enter keys, both Shifts).
bool g_ScancodeDown[SDL_NUM_SCANCODES] = {};
uint8_t g_KeyDownCount[256] = {};
// The cursor in screen pixels, from the last mouse event or warp.
int g_CursorX = 0;
int g_CursorY = 0;
bool g_CursorKnown = false;
// The display has one pointer for every window (X11), which the device's
// own events are read from (see TrackCursor); g_CursorStale while a device
// event came since the position was last read from the display.
bool g_GlobalPointer = false;
bool g_CursorStale = false;
// Mouse events pushed through Platform_PushInputEvent carry this device id,
// which the toolkit gives none of its own (0 for the mouse, all ones for touch).
constexpr Uint32 PUSHED_MOUSE_ID = 0x5156;
// A termination signal (the desktop's or a service manager's quit request)
// waiting to be turned into a close request by the pump.
std::atomic<int> g_QuitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Whether one ever came: the pump takes the one above into its queue.
std::atomic<int> g_QuitSignalCaught{0};
// Last time the toolkit's queue was looked at for a quit while no message
// was pumped (a long load).
uint32_t g_LastQuitPoll = 0;
constexpr uint32_t QUIT_POLL_INTERVAL_MS = 50;
PlatformInputObserver g_InputObserver = nullptr;
// The physical keys that pushed events have left down, for the modifier
// state a pushed key carries (the toolkit's own follows only the device).
bool g_PushedScancodeDown[SDL_NUM_SCANCODES] = {};

// Woken by a termination signal once Platform_EndAfterQuitSignal has set
// a last resort; a semaphore is what a signal handler may post.
sem_t g_QuitWatch;
std::atomic<bool> g_QuitWatchSet{false};
uint32_t g_QuitWatchGraceMs = 0;
const char* g_QuitWatchLine = nullptr;

void* WatchAfterQuitSignal(void*) {
    while (sem_wait(&g_QuitWatch) != 0) {
    }
    Platform_Sleep(g_QuitWatchGraceMs);
    // Still running: whatever holds the program never looked at the quit.
    // What it was writing is written beside its file and renamed over it,
    // so every file stays as it was or as it was last written whole.
    if (g_QuitWatchLine) {
        const size_t length = std::strlen(g_QuitWatchLine);
        if (::write(STDERR_FILENO, g_QuitWatchLine, length) < 0) {
        }
    }
    ::_exit(0);
}

void OnQuitSignal(int) {
    g_QuitSignal.store(1);
    g_QuitSignalCaught.store(1);
    if (g_QuitWatchSet.load()) sem_post(&g_QuitWatch);
}

// Our own handlers, so that a signal arriving at any moment after start is
// kept until the pump (or a load that asks) can serve it.
void InstallQuitSignals() {
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void SetKeyDown(uint32_t virtualKey, bool down) {
    if (virtualKey == 0 || virtualKey >= 256) return;
    uint8_t& count = g_KeyDownCount[virtualKey];
    if (down) {
        if (count < 255) ++count;
    } else if (count > 0) {
        --count;
    }
}

void SetError(const std::string& what) {
    g_PlatformError = what + ": " + SDL_GetError();
}

PlatformWindow* WindowFromId(uint32_t windowId) {
    auto it = g_WindowsById.find(windowId);
    if (it != g_WindowsById.end()) return it->second;
    // Events pushed without a window id (a replayed play, tests, the
    // toolkit's own quit) go to the newest window, the one opened on top of
    // the others and so holding the focus.
    return g_WindowsById.empty() ? nullptr : g_WindowsById.rbegin()->second;
}

WPARAM MouseButtonBits() {
    WPARAM bits = 0;
    if (g_KeyDownCount[VK_LBUTTON]) bits |= MK_LBUTTON;
    if (g_KeyDownCount[VK_RBUTTON]) bits |= MK_RBUTTON;
    if (g_KeyDownCount[VK_MBUTTON]) bits |= MK_MBUTTON;
    const SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) bits |= MK_SHIFT;
    if (mod & KMOD_CTRL) bits |= MK_CONTROL;
    return bits;
}

void Post(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    g_PostedMessages.push_back(WindowMessage{window, message, wParam, lParam});
}

// Where a mouse event leaves the cursor, in screen pixels. A device's
// event on a display with one pointer is read where the display has the
// pointer, not from the event's point in the window: the toolkit gives
// that point against the window's place as it knows it, which lags behind a
// window the desktop has just moved, and a pointer that leaves the window
// (the window moved off it, the focus given back) is reported at the
// window's edge. Either would read as a move of the mouse. The display is
// asked once, when the position is wanted, however many events came (each
// question may be a round trip to it). Pushed events (a replay, tests) are
// taken at their point.
void TrackCursor(HWND window, int x, int y, Uint32 device) {
    if (g_GlobalPointer && device != PUSHED_MOUSE_ID) {
        g_CursorStale = true;
        return;
    }
    Platform_ClientToScreen(window, &x, &y);
    g_CursorX = x;
    g_CursorY = y;
    g_CursorKnown = true;
    g_CursorStale = false;
}

void ReadStaleCursor() {
    if (!g_CursorStale) return;
    SDL_GetGlobalMouseState(&g_CursorX, &g_CursorY);
    g_CursorKnown = true;
    g_CursorStale = false;
}

void Observe(const PlatformInputEvent& event) {
    if (g_InputObserver) g_InputObserver(event);
}

void TranslateKey(HWND window, const SDL_KeyboardEvent& key) {
    PlatformInputEvent observed;
    observed.kind = PlatformInputEvent::KEY;
    observed.down = key.type == SDL_KEYDOWN;
    observed.repeat = key.repeat != 0;
    observed.key = key.keysym.scancode;
    Observe(observed);
    const KeyCodes codes = KeyMap_FromScancode(key.keysym.scancode);
    if (codes.virtualKey == 0) return;
    const bool up = key.type == SDL_KEYUP;
    const bool altHeld = (key.keysym.mod & KMOD_ALT) != 0 || codes.virtualKey == VK_MENU;
    // The previous-state bit follows the physical key, so that the second
    // of two keys sharing a virtual key (left and right Shift) is a press.
    bool& physicalDown = g_ScancodeDown[key.keysym.scancode];
    const bool wasDown = up ? true : (key.repeat != 0 || physicalDown);
    if (physicalDown != !up) {
        physicalDown = !up;
        SetKeyDown(codes.virtualKey, !up);
        SetKeyDown(codes.sideKey, !up);
    }
    const uint32_t message = altHeld || codes.virtualKey == VK_F10 ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN)
                                                                  : (up ? WM_KEYUP : WM_KEYDOWN);
    Post(window, message, codes.virtualKey, KeyMap_MakeKeyLParam(codes, wasDown, up));
    // Alt+Space opens the window menu on a desktop; the game sees it as that system command.
    if (!up && codes.virtualKey == VK_SPACE && (key.keysym.mod & KMOD_ALT)) {
        Post(window, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    }
}

void TranslateEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        if (PlatformWindow* window = WindowFromId(0)) {
            Post(window, WM_CLOSE, 0, 0);
        } else {
            Post(nullptr, WM_QUIT, 0, 0);
        }
        break;
    case SDL_WINDOWEVENT: {
        PlatformWindow* window = WindowFromId(event.window.windowID);
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: Post(window, WM_ACTIVATE, WA_ACTIVE, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Post(window, WM_ACTIVATE, WA_INACTIVE, 0); break;
        case SDL_WINDOWEVENT_CLOSE: Post(window, WM_CLOSE, 0, 0); break;
        default: break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(WindowFromId(event.key.windowID), event.key); break;
    case SDL_MOUSEMOTION: {
        PlatformWindow* window = WindowFromId(event.motion.windowID);
        const int beforeX = g_CursorX, beforeY = g_CursorY;
        TrackCursor(window, event.motion.x, event.motion.y, event.motion.which);
        if (g_InputObserver != nullptr) {
            ReadStaleCursor();
            // The display reports the pointer put back where it stood (as
            // each frame's centring does) as a motion: the mouse moved not.
            const bool moved = !g_GlobalPointer || event.motion.which == PUSHED_MOUSE_ID || g_CursorX != beforeX ||
                               g_CursorY != beforeY;
            PlatformInputEvent observed;
            observed.kind = PlatformInputEvent::MOUSE_MOTION;
            observed.x = g_CursorX;
            observed.y = g_CursorY;
            if (moved) Observe(observed);
        }
        Post(window, WM_MOUSEMOVE, MouseButtonBits(), MakeLParam(event.motion.x, event.motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        uint32_t message = 0;
        uint32_t virtualKey = 0;
        WPARAM extra = 0;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; virtualKey = VK_LBUTTON; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; virtualKey = VK_RBUTTON; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; virtualKey = VK_MBUTTON; break;
        case SDL_BUTTON_X1:
        case SDL_BUTTON_X2:
            message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
            virtualKey = event.button.button == SDL_BUTTON_X1 ? VK_XBUTTON1 : VK_XBUTTON2;
            extra = static_cast<WPARAM>(event.button.button == SDL_BUTTON_X1 ? 1 : 2) << 16;
            break;
        default: return;
        }
        // A button is one physical key: a repeated down or up changes nothing.
        if ((g_KeyDownCount[virtualKey] != 0) != down) SetKeyDown(virtualKey, down);
        PlatformWindow* window = WindowFromId(event.button.windowID);
        if (window != nullptr && event.button.which != PUSHED_MOUSE_ID && event.button.button < 32) {
            const uint32_t bit = 1u << event.button.button;
            window->buttonsDown = down ? window->buttonsDown | bit : window->buttonsDown & ~bit;
            if (down) window->buttonsPressed |= bit;
        }
        TrackCursor(window, event.button.x, event.button.y, event.button.which);
        if (g_InputObserver != nullptr) ReadStaleCursor();
        PlatformInputEvent observed;
        observed.kind = PlatformInputEvent::MOUSE_BUTTON;
        observed.down = down;
        observed.button = event.button.button;
        observed.x = g_CursorX;
        observed.y = g_CursorY;
        Observe(observed);
        Post(window, message, MouseButtonBits() | extra, MakeLParam(event.button.x, event.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        int steps = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        if (steps == 0) break;
        PlatformInputEvent observed;
        observed.kind = PlatformInputEvent::MOUSE_WHEEL;
        observed.wheel = steps;
        Observe(observed);
        int x = 0, y = 0;
        Platform_GetCursorPos(&x, &y);
        const WPARAM wParam = MouseButtonBits() | (static_cast<WPARAM>(static_cast<uint16_t>(steps * WHEEL_DELTA)) << 16);
        Post(WindowFromId(event.wheel.windowID), WM_MOUSEWHEEL, wParam, MakeLParam(x, y));
        break;
    }
    default: break;
    }
}

// Moves every waiting toolkit event into the message queue; a termination
// signal joins it as the desktop's quit does.
void PumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) TranslateEvent(event);
    if (g_QuitSignal.exchange(0) != 0) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        TranslateEvent(quit);
    }
}

// Looking for a display, the toolkit tries its video drivers in turn, and
// the Wayland client library reports a try that failed on standard error
// ("XDG_RUNTIME_DIR is invalid or not set" without a Wayland session) even
// when the next driver opens the display. The game says itself when none
// opens (Platform_MissingDisplay), so the library is kept quiet while the
// toolkit looks, and reports as it did afterwards. A toolkit built without
// Wayland brings no such library.
using WaylandLogHandler = void (*)(const char* format, va_list args);
void IgnoreWaylandLog(const char*, va_list) {}
void PrintWaylandLog(const char* format, va_list args) { std::vfprintf(stderr, format, args); }
void SetWaylandLog(WaylandLogHandler handler) {
    using SetHandler = void (*)(WaylandLogHandler);
    static const auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "wl_log_set_handler_client"));
    if (set != nullptr) set(handler);
}

}  // namespace

bool Platform_Init() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    InstallQuitSignals();
    SetWaylandLog(&IgnoreWaylandLog);
    const bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    SetWaylandLog(&PrintWaylandLog);
    if (!started) {
        SetError("SDL_Init");
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    g_GlobalPointer = driver != nullptr && SDL_strcasecmp(driver, "x11") == 0;
    return true;
}

const char* Platform_GetError() { return g_PlatformError.c_str(); }

std::string Platform_MissingDisplay() {
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver == nullptr || (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0)) return {};
    // The hint (or the variable) may list several drivers, comma-separated.
    const std::string asked = SDL_GetHint(SDL_HINT_VIDEODRIVER) ? SDL_GetHint(SDL_HINT_VIDEODRIVER) : "";
    for (size_t at = 0; at <= asked.size();) {
        const size_t end = std::min(asked.find(',', at), asked.size());
        if (SDL_strcasecmp(asked.substr(at, end - at).c_str(), driver) == 0) return {};
        at = end + 1;
    }
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != 0 ? std::string(variable) + "=\"" + value + "\" cannot be opened"
                                               : std::string();
    };
    std::string where = named("DISPLAY");
    if (where.empty()) where = named("WAYLAND_DISPLAY");
    if (where.empty()) where = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return "no display (" + where + "); SDL_VIDEODRIVER=offscreen runs without one";
}

bool Platform_RegisterClass(const PlatformWindowClass& windowClass) {
    if (windowClass.name.empty() || windowClass.procedure == nullptr) return false;
    if (!Platform_Init()) return false;
    g_WindowClasses[windowClass.name] = windowClass.procedure;
    return true;
}

HWND Platform_CreateWindow(const std::string& className, const std::string& caption, int x, int y,
                           int width, int height) {
    auto cls = g_WindowClasses.find(className);
    if (cls == g_WindowClasses.end()) {
        g_PlatformError = "window class not registered: " + className;
        return nullptr;
    }
    // The window can hold the graphics device's back buffer itself: 8 bits
    // a channel, 24 bits of depth and 8 of stencil.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* sdl = SDL_CreateWindow(Text_Cp1252ToUtf8(caption).c_str(), x, y, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (sdl == nullptr) {
        SetError("SDL_CreateWindow");
        return nullptr;
    }
    g_WindowRecords.push_back(std::make_unique<PlatformWindow>(PlatformWindow{sdl, cls->second, caption}));
    PlatformWindow* window = g_WindowRecords.back().get();
    window->askedX = x;
    window->askedY = y;
    g_WindowsById[SDL_GetWindowID(sdl)] = window;
    return window;
}

// The record stays valid after destruction (its owner may still hold the
// handle); only the toolkit window goes, and later calls on it do nothing.
void Platform_DestroyWindow(HWND window) {
    if (window == nullptr || window->sdl == nullptr) return;
    g_WindowsById.erase(SDL_GetWindowID(window->sdl));
    SDL_DestroyWindow(window->sdl);
    window->sdl = nullptr;
    if (window->procedure) window->procedure(window, WM_DESTROY, 0, 0);
}

void Platform_ShowWindow(HWND window) {
    if (window->sdl == nullptr) return;
    SDL_ShowWindow(window->sdl);
    // A desktop may read the place a window is made at as its frame's
    // (ICCCM's default gravity), which puts the client area a frame's width
    // off; once the frame is known the client area is put where it was
    // asked, before anything draws or is clicked, rather than jumping there
    // when the engine later places it.
    if (!window->shown) {
        window->shown = true;
        int x = 0, y = 0;
        if (DisplayPointer_ClientPlace(window->sdl, &x, &y) && (x != window->askedX || y != window->askedY))
            DisplayPointer_PutClient(window->sdl, window->askedX, window->askedY, x, y);
    }
    // Showing activates the window at once, before any queued message.
    if (window->procedure) window->procedure(window, WM_ACTIVATE, WA_ACTIVE, 0);
}

void Platform_SetFocus(HWND window) {
    if (window->sdl) SDL_RaiseWindow(window->sdl);
}

void Platform_SetWindowText(HWND window, const std::string& text) {
    window->title = text;
    if (window->sdl) SDL_SetWindowTitle(window->sdl, Text_Cp1252ToUtf8(text).c_str());
}

std::string Platform_GetWindowText(HWND window) { return window->title; }

void Platform_SetWindowPos(HWND window, int x, int y, int width, int height) {
    if (window->sdl == nullptr) return;
    const int clientWidth = std::max(1, width - window->frameLeft - window->frameRight);
    const int clientHeight = std::max(1, height - window->frameTop - window->frameBottom);
    const int clientX = x + window->frameLeft, clientY = y + window->frameTop;
    window->askedX = clientX;
    window->askedY = clientY;
    int nowX = 0, nowY = 0, nowWidth = 0, nowHeight = 0;
    SDL_GetWindowSize(window->sdl, &nowWidth, &nowHeight);
    // A window already standing there is not moved: the toolkit would wait
    // for a move that never comes.
    if (nowWidth == clientWidth && nowHeight == clientHeight &&
        DisplayPointer_ClientPlace(window->sdl, &nowX, &nowY) && nowX == clientX && nowY == clientY)
        return;
    SDL_SetWindowSize(window->sdl, clientWidth, clientHeight);
    SDL_SetWindowPosition(window->sdl, clientX, clientY);
}

void Platform_SetWindowFrame(HWND window, int left, int top, int right, int bottom) {
    window->frameLeft = left;
    window->frameTop = top;
    window->frameRight = right;
    window->frameBottom = bottom;
}

void Platform_GetWindowRect(HWND window, int* x, int* y, int* width, int* height) {
    *x = *y = *width = *height = 0;
    if (window->sdl == nullptr) return;
    SDL_GetWindowPosition(window->sdl, x, y);
    SDL_GetWindowSize(window->sdl, width, height);
    *x -= window->frameLeft;
    *y -= window->frameTop;
    *width += window->frameLeft + window->frameRight;
    *height += window->frameTop + window->frameBottom;
}

void Platform_GetClientSize(HWND window, int* width, int* height) {
    *width = *height = 0;
    if (window->sdl == nullptr) return;
    SDL_GetWindowSize(window->sdl, width, height);
}

void Platform_ClientToScreen(HWND window, int* x, int* y) {
    if (window == nullptr || window->sdl == nullptr) return;
    int left = 0, top = 0;
    SDL_GetWindowPosition(window->sdl, &left, &top);
    *x += left;
    *y += top;
}

bool Platform_IsWindowVisible(HWND window) {
    return window->sdl != nullptr && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
}

void* Platform_GetNativeWindow(HWND window) { return window ? window->sdl : nullptr; }

int Platform_GetScreenWidth() {
    SDL_DisplayMode mode{};
    return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.w : 0;
}

int Platform_GetScreenHeight() {
    SDL_DisplayMode mode{};
    return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? mode.h : 0;
}

int Platform_ShowCursor(bool show) {
    g_CursorCount += show ? 1 : -1;
    SDL_ShowCursor(g_CursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_CursorCount;
}

// The position is kept here as well, since drivers without a global
// pointer (offscreen) ignore the warp and answer no global position.
void Platform_SetCursorPos(int x, int y) {
    g_CursorX = x;
    g_CursorY = y;
    g_CursorKnown = true;
    g_CursorStale = false;
    SDL_WarpMouseGlobal(x, y);
}

void Platform_SetCursorClientPos(HWND window, int x, int y) {
    if (g_GlobalPointer && window != nullptr && window->sdl != nullptr) {
        // The display puts the pointer in the window where the window
        // stands, which the toolkit may not know yet; the screen point is
        // then read back from the display (clamped to the screen, say).
        SDL_WarpMouseInWindow(window->sdl, x, y);
        g_CursorStale = true;
        ReadStaleCursor();
        return;
    }
    Platform_ClientToScreen(window, &x, &y);
    Platform_SetCursorPos(x, y);
}

bool Platform_GetPointerPlace(HWND window, PlatformPointerPlace* place) {
    *place = {};
    if (!g_GlobalPointer || window == nullptr || window->sdl == nullptr) return false;
    DisplayPointer pointer;
    if (!DisplayPointer_Query(window->sdl, &pointer)) return false;
    // A release the window never heard of (another client took the pointer
    // before it) ends the press all the same.
    window->buttonsDown &= pointer.buttons;
    uint32_t outside = pointer.buttons & ~window->buttonsDown;
    if (outside != 0) {
        // The server reports a button held before its press in the window
        // has reached the toolkit's queue: what came before the answer is
        // taken in first, a click already over included.
        window->buttonsPressed = 0;
        PumpEvents();
        outside &= ~(window->buttonsDown | window->buttonsPressed);
    }
    place->overClientArea = pointer.overWindow;
    place->buttonFromOutside = outside != 0;
    return true;
}

void Platform_GetCursorPos(int* x, int* y) {
    ReadStaleCursor();
    if (!g_CursorKnown) {
        SDL_GetGlobalMouseState(&g_CursorX, &g_CursorY);
        g_CursorKnown = true;
    }
    *x = g_CursorX;
    *y = g_CursorY;
}

bool Platform_PeekMessage(WindowMessage* message, bool remove) {
    if (g_PostedMessages.empty()) PumpEvents();
    if (g_PostedMessages.empty()) return false;
    *message = g_PostedMessages.front();
    if (remove) g_PostedMessages.pop_front();
    return true;
}

int Platform_GetMessage(WindowMessage* message) {
    while (!Platform_PeekMessage(message, true)) {
        SDL_WaitEventTimeout(nullptr, 10);
    }
    return message->message == WM_QUIT ? 0 : 1;
}

void Platform_TranslateMessage(const WindowMessage& message) {
    // Character messages are not used by the game; key messages pass unchanged.
    (void)message;
}

LRESULT Platform_DispatchMessage(const WindowMessage& message) {
    if (message.window == nullptr || message.window->procedure == nullptr) return 0;
    return message.window->procedure(message.window, message.message, message.wParam, message.lParam);
}

void Platform_PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Post(window, message, wParam, lParam);
}

void Platform_PostQuitMessage(int exitCode) {
    Post(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

LRESULT Platform_DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // Closing destroys the window; its procedure then sees WM_DESTROY.
        Platform_DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE) Post(window, WM_CLOSE, 0, 0);
        return 0;
    default: return 0;
    }
}

bool Platform_QuitRequested() {
    if (g_QuitSignal.load() != 0) return true;
    for (const WindowMessage& message : g_PostedMessages) {
        if (message.message == WM_CLOSE || message.message == WM_QUIT) return true;
    }
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
    const uint32_t now = SDL_GetTicks();
    if (now - g_LastQuitPoll >= QUIT_POLL_INTERVAL_MS) {
        g_LastQuitPoll = now;
        SDL_PumpEvents();
    }
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

void Platform_CatchQuitSignals() { InstallQuitSignals(); }

bool Platform_EndAfterQuitSignal(uint32_t graceMilliseconds, const char* line) {
    if (g_QuitWatchSet.load()) return true;
    if (sem_init(&g_QuitWatch, 0, 0) != 0) return false;
    g_QuitWatchGraceMs = graceMilliseconds;
    g_QuitWatchLine = line;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, &WatchAfterQuitSignal, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    if (started) g_QuitWatchSet.store(true);
    // A signal caught before the last resort was set (while the window was
    // made) found none to wake: its grace begins now.
    if (started && g_QuitSignalCaught.load() != 0) sem_post(&g_QuitWatch);
    return started;
}

bool Platform_QuitSignalled() { return g_QuitSignal.load() != 0; }

void Platform_RequestQuit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

int Platform_GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey >= 256) return 0;
    // The state is the device's at the moment of asking, also for a loop
    // that polls keys without handling messages: the toolkit's waiting
    // events are taken in (and queued as messages, in order) first.
    PumpEvents();
    return g_KeyDownCount[virtualKey] != 0 ? 0x8000 : 0;
}

void Platform_SetInputObserver(PlatformInputObserver observer) { g_InputObserver = observer; }

namespace {

// Shift, Ctrl and Alt as the pushed key events have left them.
Uint16 PushedModifiers() {
    Uint16 mod = KMOD_NONE;
    const struct {
        SDL_Scancode key;
        Uint16 bit;
    } modifiers[] = {{SDL_SCANCODE_LSHIFT, KMOD_LSHIFT}, {SDL_SCANCODE_RSHIFT, KMOD_RSHIFT},
                     {SDL_SCANCODE_LCTRL, KMOD_LCTRL},   {SDL_SCANCODE_RCTRL, KMOD_RCTRL},
                     {SDL_SCANCODE_LALT, KMOD_LALT},     {SDL_SCANCODE_RALT, KMOD_RALT}};
    for (const auto& m : modifiers) {
        if (g_PushedScancodeDown[m.key]) mod |= m.bit;
    }
    return mod;
}

}  // namespace

static_assert(PLATFORM_BUTTON_LEFT == SDL_BUTTON_LEFT && PLATFORM_BUTTON_MIDDLE == SDL_BUTTON_MIDDLE &&
              PLATFORM_BUTTON_RIGHT == SDL_BUTTON_RIGHT && PLATFORM_BUTTON_X1 == SDL_BUTTON_X1 &&
              PLATFORM_BUTTON_X2 == SDL_BUTTON_X2);

bool Platform_PushInputEvent(const PlatformInputEvent& in) {
    PlatformWindow* window = WindowFromId(0);
    const bool open = window != nullptr && window->sdl != nullptr;
    const Uint32 windowId = open ? SDL_GetWindowID(window->sdl) : 0;
    // Mouse events carry window coordinates; the pump adds the window's place back.
    int left = 0, top = 0;
    if (open) SDL_GetWindowPosition(window->sdl, &left, &top);
    SDL_Event e{};
    switch (in.kind) {
    case PlatformInputEvent::KEY:
        if (in.key <= SDL_SCANCODE_UNKNOWN || in.key >= SDL_NUM_SCANCODES) return false;
        g_PushedScancodeDown[in.key] = in.down;
        e.type = in.down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = windowId;
        e.key.state = in.down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = in.repeat ? 1 : 0;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(in.key);
        e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
        e.key.keysym.mod = PushedModifiers();
        break;
    case PlatformInputEvent::MOUSE_MOTION:
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = windowId;
        e.motion.which = PUSHED_MOUSE_ID;
        e.motion.x = in.x - left;
        e.motion.y = in.y - top;
        break;
    case PlatformInputEvent::MOUSE_BUTTON:
        if (in.button < PLATFORM_BUTTON_LEFT || in.button > PLATFORM_BUTTON_X2) return false;
        e.type = in.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = windowId;
        e.button.which = PUSHED_MOUSE_ID;
        e.button.button = static_cast<Uint8>(in.button);
        e.button.state = in.down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = in.x - left;
        e.button.y = in.y - top;
        break;
    case PlatformInputEvent::MOUSE_WHEEL:
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = windowId;
        e.wheel.y = in.wheel;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        break;
    }
    return SDL_PushEvent(&e) == 1;
}

std::string Platform_KeyName(int key) {
    if (key <= SDL_SCANCODE_UNKNOWN || key >= SDL_NUM_SCANCODES) return {};
    return SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
}

int Platform_KeyFromName(const std::string& name) {
    if (name.empty()) return 0;
    return SDL_GetScancodeFromName(name.c_str());
}
