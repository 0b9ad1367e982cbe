#include "platform/DisplayPointer.h"

#include "platform/Window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

// The window's top-level ancestor: the desktop's frame around it, or the
// window itself on a display without a desktop. Found again whenever another
// top-level window is under the pointer, as the desktop may have framed
// the window anew since.
::Window g_FramedWindow = 0;
::Window g_TopLevel = 0;

// The desktop's windows may go at any moment (a frame destroyed as the
// desktop restarts): a question about one that is gone fails, where Xlib's
// own handler would end the program.
int g_XErrors = 0;
int CountXError(Display*, XErrorEvent*) {
    ++g_XErrors;
    return 0;
}

// Frames nest a few windows deep; the walk stops at the root or at this depth.
constexpr int kMostFrameDepth = 32;

::Window TopLevelOf(Display* display, ::Window window) {
    ::Window at = window;
    for (int depth = 0; depth < kMostFrameDepth; ++depth) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, at, &root, &parent, &children, &count)) return 0;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return at;
        at = parent;
    }
    return 0;
}

uint32_t ButtonBits(unsigned int mask) {
    uint32_t bits = 0;
    if (mask & Button1Mask) bits |= 1u << PLATFORM_BUTTON_LEFT;
    if (mask & Button2Mask) bits |= 1u << PLATFORM_BUTTON_MIDDLE;
    if (mask & Button3Mask) bits |= 1u << PLATFORM_BUTTON_RIGHT;
    return bits;
}

}  // namespace

bool DisplayPointer_Query(SDL_Window* sdl, DisplayPointer* pointer) {
    *pointer = {};
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    const ::Window window = info.info.x11.window;
    g_XErrors = 0;
    const auto previous = XSetErrorHandler(&CountXError);
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // Against the window: the point comes from the window's corner where
    // the server has the window now.
    const bool sameScreen = XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask) != 0;
    const bool answered = g_XErrors == 0 && root != 0;
    pointer->buttons = answered ? ButtonBits(mask) : 0;
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    if (answered && sameScreen && x >= 0 && y >= 0 && x < width && y < height) {
        // Over the client area's rectangle, and the window standing there is
        // this one's frame, not another window over it.
        int atX = 0, atY = 0;
        ::Window under = 0;
        if (XTranslateCoordinates(display, root, root, rootX, rootY, &atX, &atY, &under) && under != 0) {
            if (g_FramedWindow != window || under != g_TopLevel) {
                g_FramedWindow = window;
                g_TopLevel = TopLevelOf(display, window);
            }
            pointer->overWindow = g_XErrors == 0 && under == g_TopLevel;
        }
        if (g_XErrors != 0) g_FramedWindow = g_TopLevel = 0;
    }
    XSetErrorHandler(previous);
    return answered;
}

bool DisplayPointer_ClientPlace(SDL_Window* sdl, int* x, int* y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    g_XErrors = 0;
    const auto previous = XSetErrorHandler(&CountXError);
    ::Window child = 0;
    const bool translated = XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, x,
                                                  y, &child) != 0;
    XSetErrorHandler(previous);
    return translated && g_XErrors == 0;
}

bool DisplayPointer_PutClient(SDL_Window* sdl, int x, int y, int atX, int atY) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    g_XErrors = 0;
    auto previous = XSetErrorHandler(&CountXError);
    XMoveWindow(display, info.info.x11.window, x - (atX - x), y - (atY - y));
    XSync(display, False);
    XSetErrorHandler(previous);
    if (g_XErrors != 0) return false;
    // The desktop moves the frame when it has read the request: a few looks
    // a few milliseconds apart.
    constexpr int kLooks = 20;
    for (int look = 0; look < kLooks; ++look) {
        int nowX = 0, nowY = 0;
        if (!DisplayPointer_ClientPlace(sdl, &nowX, &nowY)) return false;
        if (nowX == x && nowY == y) return true;
        if (nowX != atX || nowY != atY) return false;
        SDL_Delay(5);
    }
    return false;
}
