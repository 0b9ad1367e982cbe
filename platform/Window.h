#pragma once
// The game window and its message queue: a window class with a window
// procedure, a window, and a pump that turns the toolkit's events into
// window messages delivered in order to that procedure.

#include "platform/Messages.h"

#include <string>

using WindowProc = LRESULT (*)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

struct PlatformWindowClass {
    std::string name;
    WindowProc procedure = nullptr;
};

// Brings up the video and event parts of the toolkit; false with
// Platform_GetError set when no display (real or offscreen) is available.
bool Platform_Init();
const char* Platform_GetError();
// After Platform_Init: why no one would see the windows, when the toolkit
// found no display and fell back on a driver without one (offscreen) that
// was not asked for by name (SDL_VIDEODRIVER); empty when windows show or
// such a driver was asked for.
std::string Platform_MissingDisplay();

bool Platform_RegisterClass(const PlatformWindowClass& windowClass);

// A window of a registered class, placed and sized in pixels, hidden until
// Platform_ShowWindow. Null on failure.
HWND Platform_CreateWindow(const std::string& className, const std::string& caption, int x, int y,
                           int width, int height);
void Platform_DestroyWindow(HWND window);
void Platform_ShowWindow(HWND window);
void Platform_SetFocus(HWND window);
void Platform_SetWindowText(HWND window, const std::string& text);
std::string Platform_GetWindowText(HWND window);
// Position and size are the window's outer rectangle: its client area is
// that rectangle less the window's frame (none unless set).
void Platform_SetWindowPos(HWND window, int x, int y, int width, int height);
// The frame (sizing border and caption) around the client area, in pixels.
void Platform_SetWindowFrame(HWND window, int left, int top, int right, int bottom);
void Platform_GetWindowRect(HWND window, int* x, int* y, int* width, int* height);
void Platform_GetClientSize(HWND window, int* width, int* height);
// A point of the window's client area (pixels from its top left corner) in
// screen pixels, where the window stands now; unchanged for a window that
// is gone.
void Platform_ClientToScreen(HWND window, int* x, int* y);
bool Platform_IsWindowVisible(HWND window);
// The toolkit's own window handle (an SDL_Window*), for the device layer.
void* Platform_GetNativeWindow(HWND window);

// Screen size in pixels (the desktop mode of the first display).
int Platform_GetScreenWidth();
int Platform_GetScreenHeight();

// Cursor visibility counter, as ShowCursor: returns the new count; the
// cursor shows while the count is 0 or more.
int Platform_ShowCursor(bool show);
// Cursor position in screen pixels: the last mouse event or warp. On a
// display with one pointer for all windows (X11) the device's own mouse
// events read where the display has the pointer, so that a window moved or
// given the focus back reads as no move of the mouse.
void Platform_SetCursorPos(int x, int y);
void Platform_GetCursorPos(int* x, int* y);
// Where the display's one pointer (X11) stands for the window, for a game
// that holds the pointer only while it is the player's: over the window's
// client area (not over the desktop's frame around it, nor over another
// window), and whether a mouse button is held that was not pressed in the
// client area (on the frame, to move, resize or close the window; over
// another window; with the desktop's own modifier held). Asked of the
// display each time. False on a display without such a pointer (offscreen),
// where the window has the pointer alone.
struct PlatformPointerPlace {
    bool overClientArea = false;
    bool buttonFromOutside = false;
};
bool Platform_GetPointerPlace(HWND window, PlatformPointerPlace* place);
// Puts the cursor on a point of the window's client area, where the window
// stands on the display now (also just after the desktop moved it);
// Platform_GetCursorPos then answers where on the screen it went.
void Platform_SetCursorClientPos(HWND window, int x, int y);

// The message queue. PeekMessage with remove=false leaves the message first
// in the queue; GetMessage waits for one and returns 0 for WM_QUIT.
bool Platform_PeekMessage(WindowMessage* message, bool remove);
int Platform_GetMessage(WindowMessage* message);
void Platform_TranslateMessage(const WindowMessage& message);
LRESULT Platform_DispatchMessage(const WindowMessage& message);
void Platform_PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
void Platform_PostQuitMessage(int exitCode);
// Asks the application to close, as the desktop's close request does; safe
// from any thread (tests and signal-driven shutdown use it).
void Platform_RequestQuit();
// True while a quit request (the desktop's, a termination signal, a queued
// close or quit message) waits to be served. Cheap enough to ask between
// the records of a long load, which it lets end early; the request itself
// stays queued for the message loop.
bool Platform_QuitRequested();
// A termination signal (SIGTERM, SIGINT) becomes a quit request from now on,
// as Platform_Init makes it; for what waits before that (a message box).
void Platform_CatchQuitSignals();
// The last resort after a termination signal: the process ends with status
// 0, saying the line on standard error, once the calling thread (the one
// that serves quits) has spent graceMilliseconds of its CPU time since the
// signal, or mostWaitMilliseconds have passed, without the program ending
// by itself. Set once; false when it could not be set.
bool Platform_EndAfterQuitSignal(uint32_t graceMilliseconds, uint32_t mostWaitMilliseconds, const char* line);
// True while a termination signal waits to be served; safe from any
// thread, for a wait that has no message loop to see it.
bool Platform_QuitSignalled();
LRESULT Platform_DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Down state of a virtual key as the key and mouse events left it (non-zero
// while down): the mouse buttons (1, 2, 4, 5, 6), the generic and the sided
// Shift, Ctrl and Alt keys (0x10 to 0x12, 0xA0 to 0xA5) included. Asking
// pumps the toolkit's events first, so a loop that handles no messages
// still sees keys go down.
int Platform_GetAsyncKeyState(int virtualKey);

// Keyboard and mouse events as the toolkit delivers them, for a recording of
// what a player did and for pushing such a recording back through the pump,
// where it becomes window messages exactly as the device's own events do.
struct PlatformInputEvent {
    enum Kind : uint8_t { KEY, MOUSE_MOTION, MOUSE_BUTTON, MOUSE_WHEEL };
    Kind kind = KEY;
    bool down = false;    // KEY, MOUSE_BUTTON
    bool repeat = false;  // KEY: the device's auto-repeat of a held key
    int key = 0;          // KEY: the physical key (see Platform_KeyName)
    int button = 0;       // MOUSE_BUTTON: PLATFORM_BUTTON_LEFT ...
    int x = 0, y = 0;     // MOUSE_MOTION, MOUSE_BUTTON: the cursor in screen pixels
    int wheel = 0;        // MOUSE_WHEEL: steps, forward (away from the user) positive
};
enum : int {
    PLATFORM_BUTTON_LEFT = 1,
    PLATFORM_BUTTON_MIDDLE = 2,
    PLATFORM_BUTTON_RIGHT = 3,
    PLATFORM_BUTTON_X1 = 4,
    PLATFORM_BUTTON_X2 = 5,
};
// Queues the event with the toolkit, as the device would, for the pump to
// take; it goes to the first window. The held Shift, Ctrl and Alt keys go
// with a key, as the device reports them. False when the toolkit refused it.
bool Platform_PushInputEvent(const PlatformInputEvent& event);
// Called with every keyboard and mouse event the pump takes, before it
// becomes a message; null stops the calls.
using PlatformInputObserver = void (*)(const PlatformInputEvent& event);
void Platform_SetInputObserver(PlatformInputObserver observer);
// The toolkit's name of a physical key ("W", "Escape", "Left Shift",
// "Keypad 0", "F12"); empty for a key without one.
std::string Platform_KeyName(int key);
// The physical key of a name (any case); 0 when no key has it.
int Platform_KeyFromName(const std::string& name);
