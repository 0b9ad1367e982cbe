#pragma once
// The pointer of an X display as its server has it now, against one of the
// toolkit's windows, and where the window stands on it: asked of the server
// itself, so that neither the
// toolkit's event queue nor its idea of where the window stands (which lag
// behind a window the desktop has just moved) colours the answer.

#include <cstdint>

struct SDL_Window;

struct DisplayPointer {
    // Over the window's client area and not under another window.
    bool overWindow = false;
    // Buttons held, as PLATFORM_BUTTON_* bits (1 << button): the left, the
    // middle and the right one, which the server reports.
    uint32_t buttons = 0;
};

// False when the window is on no X display (the offscreen driver, Wayland)
// or the server gave no answer.
bool DisplayPointer_Query(SDL_Window* window, DisplayPointer* pointer);

// Where the window's client area stands on the screen as the server has it
// now (its top left corner). False as above.
bool DisplayPointer_ClientPlace(SDL_Window* window, int* x, int* y);

// Puts a window that was asked to stand at (x, y) and stands at (atX, atY)
// at (x, y), reading the desktop's placement as it read that first request
// (a frame's offset, as a desktop that places a window's frame where its
// client was asked to stand does), and waits a little for the desktop to
// do it. True when the client area stands at (x, y) then.
bool DisplayPointer_PutClient(SDL_Window* window, int x, int y, int atX, int atY);
