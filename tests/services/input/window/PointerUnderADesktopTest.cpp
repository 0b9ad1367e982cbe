// The input service in a real window under a desktop's window manager
// (openbox, then jwm, each as its system settings have it) on a 2560 x 1440
// virtual display, the pointer moved and pressed as a mouse does (XTest).
// The window opens where it was asked. A press on the window's frame is the
// desktop's: a title-bar press, with the focus on another window or on the
// game, moves the window as far as the desktop's drag takes it and no
// further, and the close button closes it. The pointer is held only while
// the window has the focus and the pointer came over its client area with
// no button held from outside it.
//
// The test runs the game's frames itself and waits after each for the
// manager to have handled whatever the frame did to the pointer, so a frame
// that pulled the pointer while the desktop had it would show in where the
// window stands.

#include "tests/services/input/InputTestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
// After the test framework: the X headers define words such as None and Bool.
#include <SDL2/SDL_syswm.h>

#include "tests/support/Desktop.h"

#include <X11/keysym.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

using inputtest::Input;
using inputtest::Pump;

constexpr int kWidth = 1024, kHeight = 768;

bool g_CloseAsked = false;

// The game's window procedure as far as the input goes; a close is noted
// (the game's own answer to it, its end, is the game's test).
LRESULT GameWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Input_HandleWindowMessage(window, message, wParam, lParam);
    if (message == WM_CLOSE) {
        g_CloseAsked = true;
        return 0;
    }
    return Platform_DefWindowProc(window, message, wParam, lParam);
}

DesktopPoint operator+(DesktopPoint a, DesktopPoint b) { return {a.x + b.x, a.y + b.y}; }

// One test a process (the toolkit starts once, on the test's display).
class PointerUnderADesktop : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", GetParam()}) {
            if (!Desktop_ProgramInstalled(program)) GTEST_SKIP() << "no " << program << " (scripts/install-deps installs it)";
        }
        m_Home = std::filesystem::temp_directory_path() / ("qv_desktop_" + std::to_string(::getpid()));
        m_Display = std::make_unique<VirtualDisplay>("2560x1440x24");
        ASSERT_FALSE(m_Display->Name().empty()) << "no X server could be started";
        m_Manager = std::make_unique<DesktopManager>(GetParam(), m_Display->Name(), m_Home);
        ASSERT_TRUE(m_Manager->Started()) << GetParam() << " could not be started";
        desktop = std::make_unique<Desktop>(m_Display->Name());
        ASSERT_TRUE(desktop->Open());
        ASSERT_TRUE(desktop->WaitForManager()) << GetParam() << " took no screen";

        // Another window, and the pointer over it, away from where the game's opens.
        other = desktop->MakeWindow("Other", {100, 100, 400, 300});
        ASSERT_TRUE(Desktop_WaitUntil([&] { return desktop->Managed(other); })) << "the other window was not framed";
        desktop->MovePointer(desktop->ClientArea(other).Centre());

        setenv("DISPLAY", m_Display->Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_TRUE(Platform_Init()) << Platform_GetError();
        ASSERT_TRUE(Platform_RegisterClass(PlatformWindowClass{"DesktopTest", GameWindowProc}));
        game = Platform_CreateWindow("DesktopTest", "Game", (2560 - kWidth) / 2, (1440 - kHeight) / 2, kWidth, kHeight);
        ASSERT_NE(game, nullptr) << Platform_GetError();
        Platform_ShowWindow(game);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(Platform_GetNativeWindow(game)), &info));
        gameWindow = info.info.x11.window;
        ASSERT_TRUE(WaitPumping([&] { return desktop->Managed(gameWindow); })) << "the game's window was not framed";
        // Where it was asked to stand from its first showing, whatever place
        // the desktop's reading of that request gave its frame.
        ASSERT_EQ(desktop->ClientArea(gameWindow), (DesktopRect{(2560 - kWidth) / 2, (1440 - kHeight) / 2, kWidth, kHeight}));
        ASSERT_EQ(Input_Init(game, nullptr), 1);
        Input_BindDefaultKeys();
    }
    void TearDown() override {
        if (game != nullptr) Platform_DestroyWindow(game);
        desktop.reset();
        m_Manager.reset();
        m_Display.reset();
        std::error_code error;
        if (!m_Home.empty()) std::filesystem::remove_all(m_Home, error);
    }

    bool WaitPumping(const std::function<bool()>& done) { return Desktop_WaitUntil(done, [] { Pump(); }); }

    // One frame's input as the game runs it, then the manager catches up
    // with what it did to the pointer. Returns the largest mouse offset read.
    float Frame() {
        Pump();
        Input_Update(0.01f);
        const float read = std::max(std::fabs(Input_GetAxisValue(QVI_AXIS0)), std::fabs(Input_GetAxisValue(QVI_AXIS1)));
        Input_CenterCursor();
        EXPECT_TRUE(desktop->Settle()) << "the manager did not answer";
        return read;
    }
    // Frames that must read no motion.
    void StillFrames(int count) {
        float most = 0.0f;
        for (int frame = 0; frame < count; ++frame) most = std::max(most, Frame());
        EXPECT_EQ(most, 0.0f) << "a frame read the desktop's use of the pointer as the mouse's";
    }
    void Move(DesktopPoint to) {
        desktop->MovePointer(to);
        ASSERT_TRUE(desktop->Settle());
    }
    void Press(bool down) {
        desktop->Button(1, down);
        ASSERT_TRUE(desktop->Settle());
    }
    void FocusOn(::Window window, uint32_t gameActive) {
        desktop->Activate(window);
        ASSERT_TRUE(WaitPumping([&] { return desktop->Focus() == window && Input().windowActive == gameActive; }))
            << "the focus did not move";
    }
    // The pointer brought over the game's client area with the focus on the
    // game: the next frame takes it to the centre.
    void HoldPointer() {
        FocusOn(gameWindow, 1);
        if (HasFatalFailure()) return;
        Move(desktop->ClientArea(gameWindow).Centre() + DesktopPoint{100, -60});
        StillFrames(1);
        ASSERT_EQ(Input().pointerHeld, 1u);
        ASSERT_EQ(desktop->Pointer(), desktop->ClientArea(gameWindow).Centre());
    }

    std::unique_ptr<Desktop> desktop;
    ::Window other = 0;
    ::Window gameWindow = 0;
    HWND game = nullptr;

private:
    std::filesystem::path m_Home;
    std::unique_ptr<VirtualDisplay> m_Display;
    std::unique_ptr<DesktopManager> m_Manager;
};

// The player presses the title bar, frames run with the button held, drags
// it 60 pixels right and 40 down and lets go: the window stands where the
// drag put it, on the screen, and the pointer where the player left it.
TEST_P(PointerUnderADesktop, ATitleBarPressMovesTheWindowOnlyAsTheDesktopDragsIt) {
    const DesktopPoint drag{60, 40};
    for (const bool focusOnGame : {false, true}) {
        SCOPED_TRACE(focusOnGame ? "the focus on the game, the pointer held" : "the focus on another window");
        if (focusOnGame) {
            HoldPointer();
        } else {
            FocusOn(other, 0);
        }
        if (HasFatalFailure()) return;
        const DesktopRect before = desktop->ClientArea(gameWindow);
        // Away from where the last row let go: two presses on one spot are
        // a double click, which the managers take for something else.
        const DesktopPoint title = desktop->TitleBar(gameWindow) + DesktopPoint{focusOnGame ? -200 : 0, 0};
        // Between two frames, as a quick hand does while the game holds the pointer.
        Move(title);
        Press(true);
        // The press (or, where the focus follows the mouse, the pointer over
        // the frame) gives the game the focus.
        ASSERT_TRUE(WaitPumping([] { return Input().windowActive == 1; })) << "the game never got the focus";
        StillFrames(3);
        EXPECT_EQ(desktop->Pointer(), title) << "the pointer was pulled from the title bar";
        // In two steps: a manager starts its move at the first motion and
        // follows the next ones.
        Move(title + DesktopPoint{drag.x / 2, drag.y / 2});
        StillFrames(2);
        Move(title + drag);
        StillFrames(2);
        Press(false);
        StillFrames(3);
        EXPECT_EQ(desktop->ClientArea(gameWindow), (DesktopRect{before.x + drag.x, before.y + drag.y, kWidth, kHeight}));
        EXPECT_EQ(desktop->Pointer(), title + drag);
        EXPECT_EQ(Input().pointerHeld, 0u) << "the pointer over the frame is the desktop's";
    }
}

// With the focus on another window the player clicks the game's close
// button: the press gives the game the focus, frames run, and the release
// on the button closes the window.
TEST_P(PointerUnderADesktop, TheCloseButtonClosesTheWindow) {
    FocusOn(other, 0);
    if (HasFatalFailure()) return;
    const DesktopPoint close = desktop->CloseButton(gameWindow);
    Move(close);
    Press(true);
    ASSERT_TRUE(WaitPumping([] { return Input().windowActive == 1; })) << "the game never got the focus";
    StillFrames(3);
    EXPECT_EQ(desktop->Pointer(), close) << "the pointer was pulled from the close button";
    g_CloseAsked = false;
    Press(false);
    EXPECT_TRUE(WaitPumping([] { return g_CloseAsked; })) << "the desktop's close never reached the window";
}

// The game's window has the focus and the pointer stands over another
// window, over the game's frame, then over a notice shown over the game's
// client area: the pointer is the player's. Brought
// over the client area it is taken, held at the centre and read; a click of
// the game's own keeps it held. Pressed with the desktop's move modifier
// (openbox moves a window so; jwm's own settings have no such binding) it
// is the desktop's until the button is let go over the client area. The
// focus given away lets it go.
TEST_P(PointerUnderADesktop, ThePointerIsHeldOnlyWhileFocusedAndOverTheClientArea) {
    FocusOn(gameWindow, 1);
    if (HasFatalFailure()) return;
    DesktopRect client = desktop->ClientArea(gameWindow);
    const DesktopPoint overOther = desktop->ClientArea(other).Centre();
    const DesktopPoint title = desktop->TitleBar(gameWindow);
    // A notice shown over the game's client area, as a desktop's are.
    const ::Window notice = desktop->MakePopup({client.x + 10, client.y + 10, 200, 100});
    const DesktopPoint overNotice{client.x + 60, client.y + 40};
    for (const DesktopPoint& away : {overOther, title, overNotice}) {
        Move(away);
        StillFrames(2);
        EXPECT_EQ(desktop->Pointer(), away);
        EXPECT_EQ(Input().pointerHeld, 0u);
    }
    desktop->Close(notice);

    Move(client.Centre() + DesktopPoint{100, -60});
    StillFrames(1);
    EXPECT_EQ(Input().pointerHeld, 1u);
    EXPECT_EQ(desktop->Pointer(), client.Centre());
    Move(client.Centre() + DesktopPoint{40, -12});
    Pump();
    Input_Update(0.01f);
    EXPECT_FLOAT_EQ(Input_GetAxisValue(QVI_AXIS0), 1.28f);
    EXPECT_FLOAT_EQ(Input_GetAxisValue(QVI_AXIS1), -0.384f);
    Input_CenterCursor();
    ASSERT_TRUE(desktop->Settle());
    EXPECT_EQ(desktop->Pointer(), client.Centre());

    // The game's own click, pressed after the frame's pump: its event has
    // not reached the toolkit's queue when the frame asks the display.
    Pump();
    Press(true);
    Input_Update(0.01f);
    EXPECT_EQ(Input().pointerHeld, 1u) << "a click in the client area is the game's";
    Input_CenterCursor();
    StillFrames(1);
    EXPECT_EQ(Input().pointerHeld, 1u);
    Press(false);
    StillFrames(1);
    EXPECT_EQ(Input().pointerHeld, 1u);

    if (std::string(GetParam()) == "openbox") {
        const DesktopPoint drag{50, 30};
        desktop->Key(XK_Alt_L, true);
        Press(true);
        StillFrames(2);
        EXPECT_EQ(Input().pointerHeld, 0u) << "the desktop's move of the window";
        Move(client.Centre() + DesktopPoint{drag.x / 2, drag.y / 2});
        StillFrames(2);
        Move(client.Centre() + drag);
        StillFrames(2);
        Press(false);
        desktop->Key(XK_Alt_L, false);
        ASSERT_TRUE(desktop->Settle());
        const DesktopRect moved = desktop->ClientArea(gameWindow);
        EXPECT_EQ(moved, (DesktopRect{client.x + drag.x, client.y + drag.y, kWidth, kHeight}));
        // Let go over the client area: taken again, at the window's new centre.
        StillFrames(2);
        EXPECT_EQ(Input().pointerHeld, 1u);
        EXPECT_EQ(desktop->Pointer(), moved.Centre());
    }

    FocusOn(other, 0);
    if (HasFatalFailure()) return;
    Move(overOther);
    StillFrames(2);
    EXPECT_EQ(desktop->Pointer(), overOther);
    EXPECT_EQ(Input().pointerHeld, 0u);
}

INSTANTIATE_TEST_SUITE_P(Managers, PointerUnderADesktop, testing::Values("openbox", "jwm"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
