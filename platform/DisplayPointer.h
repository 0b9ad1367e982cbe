#pragma once
// The pointer of an X display as its server has it now, against one of the
// toolkit's windows: asked of the server itself, so that neither the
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
