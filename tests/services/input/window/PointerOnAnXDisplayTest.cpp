// The input service in a real window on an X display (a virtual one of the
// test's own, a 2560 x 1440 screen), where the pointer is the X server's:
// the game's window stands at the screen's top left corner, far from the
// screen's centre, with another window beside it. The pointer is held at
// the centre of the game's window while it has the focus, and left where
// the player takes it while the other window has it.

#include "tests/services/input/InputTestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using inputtest::Input;
using inputtest::Pump;

constexpr int kWidth = 1024, kHeight = 768;

SDL_Window* Native(HWND window) { return static_cast<SDL_Window*>(Platform_GetNativeWindow(window)); }

// Pumps the display's events into the windows' procedures until the
// condition holds; false when it did not within ten seconds.
bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        Pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Point& p) { return os << "(" << p.x << ", " << p.y << ")"; }

// Where the X server has the pointer.
Point RealPointer() {
    Point at;
    SDL_GetGlobalMouseState(&at.x, &at.y);
    return at;
}

// One frame's input as the game runs it: the update, then the centring.
void Frame() {
    Pump();
    Input_Update(0.01f);
    Input_CenterCursor();
}

TEST(PointerOnAnXDisplay, IsHeldAtTheGameWindowsCentreAndLeftAloneWithoutTheFocus) {
    const VirtualDisplay display("2560x1440x24");
    ASSERT_FALSE(display.Name().empty()) << "no X server (Xvfb, which scripts/install-deps installs) could be started";
    // Before the toolkit starts: this process's windows open on that display.
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(Platform_Init()) << Platform_GetError();
    ASSERT_EQ(Platform_GetScreenWidth(), 2560);
    ASSERT_TRUE(Platform_RegisterClass(PlatformWindowClass{"PointerTest", inputtest::InputWindowProc}));
    HWND other = Platform_CreateWindow("PointerTest", "Other", 1400, 300, 800, 600);
    HWND game = Platform_CreateWindow("PointerTest", "Game", 0, 0, kWidth, kHeight);
    ASSERT_NE(other, nullptr) << Platform_GetError();
    ASSERT_NE(game, nullptr) << Platform_GetError();
    Platform_ShowWindow(other);
    Platform_ShowWindow(game);
    ASSERT_EQ(SDL_SetWindowInputFocus(Native(game)), 0) << SDL_GetError();
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetKeyboardFocus() == Native(game); })) << "the game's window took no focus";

    ASSERT_EQ(Input_Init(game, nullptr), 1);
    Input_BindDefaultKeys();
    const Point centre{kWidth / 2, kHeight / 2};
    EXPECT_EQ(RealPointer(), centre) << "the screen's centre (1280, 720) lies outside the window";
    Frame();
    EXPECT_EQ(Input_GetAxisValue(QVI_AXIS0), 0.0f);

    // The player moves the mouse 40 pixels right and 12 up; the frame reads
    // that and brings the pointer back.
    SDL_WarpMouseGlobal(centre.x + 40, centre.y - 12);
    ASSERT_TRUE(PumpUntil([] {
        int x = 0, y = 0;
        Platform_GetCursorPos(&x, &y);
        return x == kWidth / 2 + 40;
    })) << "the move never reached the window";
    Frame();
    EXPECT_FLOAT_EQ(Input_GetActionValue(QVDI_AXISX, 0), 1.28f);
    EXPECT_FLOAT_EQ(Input_GetActionValue(QVDI_AXISY, 0), -0.384f);
    EXPECT_EQ(RealPointer(), centre);

    // The other window takes the focus, and the player the pointer to it:
    // the frames leave it there and read no motion.
    ASSERT_EQ(SDL_SetWindowInputFocus(Native(other)), 0) << SDL_GetError();
    ASSERT_TRUE(PumpUntil([] { return Input().windowActive == 0; })) << "the game's window never lost the focus";
    const Point elsewhere{1800, 600};
    SDL_WarpMouseGlobal(elsewhere.x, elsewhere.y);
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        EXPECT_EQ(Input_GetAxisValue(QVI_AXIS0), 0.0f);
        EXPECT_EQ(Input_GetAxisValue(QVI_AXIS1), 0.0f);
    }
    EXPECT_EQ(RealPointer(), elsewhere) << "the pointer was taken from the other window";

    // The focus back: the first frame reads no motion from where the pointer
    // was left, and brings it back to the window's centre.
    ASSERT_EQ(SDL_SetWindowInputFocus(Native(game)), 0) << SDL_GetError();
    ASSERT_TRUE(PumpUntil([] { return Input().windowActive == 1; })) << "the game's window never got the focus back";
    Frame();
    EXPECT_EQ(Input_GetAxisValue(QVI_AXIS0), 0.0f);
    EXPECT_EQ(Input_GetAxisValue(QVI_AXIS1), 0.0f);
    EXPECT_EQ(RealPointer(), centre);

    Platform_DestroyWindow(game);
    Platform_DestroyWindow(other);
}

}  // namespace
