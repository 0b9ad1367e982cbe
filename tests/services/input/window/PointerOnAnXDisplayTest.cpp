// The input service in a real window on an X display (a virtual one of the
// test's own, a 2560 x 1440 screen), where the pointer is the X server's:
// the game's window stands at the screen's top left corner, far from the
// screen's centre, with another window beside it. The pointer is held at
// the centre of the game's window while it has the focus, from when it
// comes over the window, and left where the player takes it while the
// other window has it. The desktop moving the game's window, and giving it
// the focus back, moves no mouse.

#include "tests/services/input/InputTestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
// After the test framework: the X headers define words such as None and Bool.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The display as the test's own X client, which moves the game's window as
// a desktop does: the toolkit hears of the move only from the X server.
class Desktop {
public:
    explicit Desktop(const std::string& display) : m_Display(XOpenDisplay(display.c_str())) {}
    ~Desktop() {
        if (m_Display != nullptr) XCloseDisplay(m_Display);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    bool Open() const { return m_Display != nullptr; }
    void Move(HWND window, int x, int y) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(Native(window), &info)) << SDL_GetError();
        XMoveWindow(m_Display, info.info.x11.window, x, y);
        XSync(m_Display, False);
    }

private:
    Display* m_Display;
};

// Starts the toolkit on the display (before it starts, this process's
// windows open there), opens the game's window of kWidth x kHeight with its
// corner at `at`, beside another, and gives the game's window the focus.
void OpenWindows(const VirtualDisplay& display, Point at, HWND* game, HWND* other) {
    ASSERT_FALSE(display.Name().empty()) << "no X server (Xvfb, which scripts/install-deps installs) could be started";
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(Platform_Init()) << Platform_GetError();
    ASSERT_EQ(Platform_GetScreenWidth(), 2560);
    ASSERT_TRUE(Platform_RegisterClass(PlatformWindowClass{"PointerTest", inputtest::InputWindowProc}));
    *other = Platform_CreateWindow("PointerTest", "Other", 1400, 300, 800, 600);
    *game = Platform_CreateWindow("PointerTest", "Game", at.x, at.y, kWidth, kHeight);
    ASSERT_NE(*other, nullptr) << Platform_GetError();
    ASSERT_NE(*game, nullptr) << Platform_GetError();
    Platform_ShowWindow(*other);
    Platform_ShowWindow(*game);
    ASSERT_EQ(SDL_SetWindowInputFocus(Native(*game)), 0) << SDL_GetError();
    ASSERT_TRUE(PumpUntil([&] { return SDL_GetKeyboardFocus() == Native(*game); })) << "the game's window took no focus";
}

TEST(PointerOnAnXDisplay, IsHeldAtTheGameWindowsCentreAndLeftAloneWithoutTheFocus) {
    const VirtualDisplay display("2560x1440x24");
    HWND game = nullptr, other = nullptr;
    OpenWindows(display, {0, 0}, &game, &other);
    if (HasFatalFailure()) return;

    ASSERT_EQ(Input_Init(game, nullptr), 1);
    Input_BindDefaultKeys();
    // The pointer stands at the screen's centre (1280, 720), outside the
    // window: it is the player's until the player brings it over the window.
    const Point start{1280, 720};
    Frame();
    EXPECT_EQ(RealPointer(), start);
    EXPECT_EQ(Input().pointerHeld, 0u);
    const Point centre{kWidth / 2, kHeight / 2};
    SDL_WarpMouseGlobal(kWidth - 100, kHeight - 100);
    Frame();
    EXPECT_EQ(Input_GetAxisValue(QVI_AXIS0), 0.0f);
    EXPECT_EQ(RealPointer(), centre);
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

    // The focus back with the pointer over the other window: it stays the
    // player's; brought over the game's window, the first frame reads no
    // motion from where it was left and brings it back to the centre.
    ASSERT_EQ(SDL_SetWindowInputFocus(Native(game)), 0) << SDL_GetError();
    ASSERT_TRUE(PumpUntil([] { return Input().windowActive == 1; })) << "the game's window never got the focus back";
    Frame();
    EXPECT_EQ(RealPointer(), elsewhere);
    SDL_WarpMouseGlobal(kWidth - 30, 40);
    Frame();
    EXPECT_EQ(Input_GetAxisValue(QVI_AXIS0), 0.0f);
    EXPECT_EQ(Input_GetAxisValue(QVI_AXIS1), 0.0f);
    EXPECT_EQ(RealPointer(), centre);

    Platform_DestroyWindow(game);
    Platform_DestroyWindow(other);
}

// The game's window opens at the screen's centre and the desktop moves it
// while the game holds the pointer: first to the screen's top left corner,
// as far as the window goes from where the pointer is held (and to where
// the toolkit, which places a new window itself, does not hear of a move),
// then back across the screen. The pointer stays where it was until the
// game brings it to the window's new centre, and no frame reads a motion.
// Then the focus goes to the other window, which the player takes the
// pointer over, and comes back with the game's window raised over it, as
// a desktop's Alt+Tab does: no motion again, and the mouse's own move after
// it reads as before.
TEST(PointerOnAnXDisplay, AWindowMovedOrGivenTheFocusBackReadsNoMotion) {
    const VirtualDisplay display("2560x1440x24");
    const Point start{(2560 - kWidth) / 2, (1440 - kHeight) / 2};
    HWND game = nullptr, other = nullptr;
    OpenWindows(display, start, &game, &other);
    if (HasFatalFailure()) return;
    Desktop desktop(display.Name());
    ASSERT_TRUE(desktop.Open());
    ASSERT_EQ(Input_Init(game, nullptr), 1);
    Input_BindDefaultKeys();
    Frame();
    EXPECT_EQ(RealPointer(), (Point{1280, 720}));

    // Frames run until the pointer stands at the window's centre again; a
    // motion read by any of them fails the test.
    const auto heldAt = [&](const char* what, Point centre) {
        SCOPED_TRACE(what);
        float most = 0.0f;
        const bool back = PumpUntil([&] {
            Frame();
            most = std::max({most, std::fabs(Input_GetAxisValue(QVI_AXIS0)), std::fabs(Input_GetAxisValue(QVI_AXIS1))});
            return RealPointer() == centre;
        });
        EXPECT_TRUE(back) << "the pointer stands at " << RealPointer() << ", not at the window's centre " << centre;
        EXPECT_EQ(most, 0.0f) << "a frame read the window's move as the mouse's";
    };
    const Point places[] = {{0, 0}, {1400, 500}};
    for (const Point& place : places) {
        desktop.Move(game, place.x, place.y);
        if (HasFatalFailure()) return;
        heldAt("the window moved", Point{place.x + kWidth / 2, place.y + kHeight / 2});
    }
    const Point centre{1400 + kWidth / 2, 500 + kHeight / 2};

    // The other window has the focus, raised over the game's; the player
    // leaves the pointer over it, near the game's window's left edge.
    ASSERT_EQ(SDL_SetWindowInputFocus(Native(other)), 0) << SDL_GetError();
    ASSERT_TRUE(PumpUntil([] { return Input().windowActive == 0; })) << "the game's window never lost the focus";
    SDL_RaiseWindow(Native(other));
    SDL_WarpMouseGlobal(1410, 880);
    Frame();
    SDL_RaiseWindow(Native(game));
    ASSERT_EQ(SDL_SetWindowInputFocus(Native(game)), 0) << SDL_GetError();
    ASSERT_TRUE(PumpUntil([] { return Input().windowActive == 1; })) << "the game's window never got the focus back";
    heldAt("the focus back", centre);
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        EXPECT_EQ(Input_GetAxisValue(QVI_AXIS0), 0.0f);
        EXPECT_EQ(Input_GetAxisValue(QVI_AXIS1), 0.0f);
    }

    SDL_WarpMouseGlobal(centre.x + 40, centre.y - 12);
    ASSERT_TRUE(PumpUntil([&] {
        int x = 0, y = 0;
        Platform_GetCursorPos(&x, &y);
        return x == centre.x + 40;
    })) << "the move never reached the window";
    Frame();
    EXPECT_FLOAT_EQ(Input_GetActionValue(QVDI_AXISX, 0), 1.28f);
    EXPECT_FLOAT_EQ(Input_GetActionValue(QVDI_AXISY, 0), -0.384f);

    Platform_DestroyWindow(game);
    Platform_DestroyWindow(other);
}

}  // namespace
