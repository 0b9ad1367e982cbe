// Input events pushed back into the toolkit, as a recorded play is: the
// pump turns them into the same window messages the device's events give,
// and the observer sees each event the pump takes, pushed or not.

#include "kernel/base/Work.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "tests/support/WindowMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every event the observer is handed, in order; it is shared by all tests, so SetUp clears it.
std::vector<PlatformInputEvent> g_Seen;
void Watch(const PlatformInputEvent& event) { g_Seen.push_back(event); }

class PushedInput : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(Platform_Init()) << Platform_GetError();
        ASSERT_TRUE(Platform_RegisterClass(PlatformWindowClass{"PushedInput", IgnoreMessages}));
        s_Window = Platform_CreateWindow("PushedInput", "PushedInput", 0, 0, 320, 200);
        ASSERT_NE(s_Window, nullptr) << Platform_GetError();
    }
    void SetUp() override {
        TakeMessages();
        g_Seen.clear();
        // Installed per test and removed in TearDown, so only pumps inside a test record into
        // g_Seen.
        Platform_SetInputObserver(&Watch);
    }
    void TearDown() override { Platform_SetInputObserver(nullptr); }

    // Builds a key event from its display name; an unknown name gives key 0, which
    // Platform_PushInputEvent refuses, as the refusal test shows.
    static PlatformInputEvent Key(const char* name, bool down) {
        PlatformInputEvent event;
        event.kind = PlatformInputEvent::KEY;
        event.key = Platform_KeyFromName(name);
        event.down = down;
        return event;
    }
    static inline HWND s_Window = nullptr;
};

TEST_F(PushedInput, KeysBecomeTheMessagesTheDeviceWouldGiveWithTheHeldAlt) {
    // Each push returns true when the toolkit can carry the event; the messages appear only when
    // TakeMessages pumps.
    ASSERT_TRUE(Platform_PushInputEvent(Key("W", true)));
    ASSERT_TRUE(Platform_PushInputEvent(Key("Left Alt", true)));
    ASSERT_TRUE(Platform_PushInputEvent(Key("Space", true)));
    ASSERT_TRUE(Platform_PushInputEvent(Key("Space", false)));
    ASSERT_TRUE(Platform_PushInputEvent(Key("Left Alt", false)));
    ASSERT_TRUE(Platform_PushInputEvent(Key("W", false)));
    const auto m = TakeMessages();
    // Six pushed events give seven messages: the Alt+Space system key adds one WM_SYSCOMMAND after
    // its WM_SYSKEYDOWN, so W's key-up is m[6].
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(m[0].message, static_cast<uint32_t>(WM_KEYDOWN));
    EXPECT_EQ(m[0].wParam, static_cast<WPARAM>('W'));
    // Space while Alt is held is the system key and opens the window menu.
    EXPECT_EQ(m[2].message, static_cast<uint32_t>(WM_SYSKEYDOWN));
    EXPECT_EQ(m[2].wParam, static_cast<WPARAM>(VK_SPACE));
    EXPECT_EQ(m[3].message, static_cast<uint32_t>(WM_SYSCOMMAND));
    EXPECT_EQ(m[6].message, static_cast<uint32_t>(WM_KEYUP));
    // After the pump, W's release shows in polled state too.
    EXPECT_EQ(Platform_GetAsyncKeyState('W'), 0);
    // The observer sees the six pushed events but not the extra system command, with keys as codes
    // that Platform_KeyName turns back into names.
    ASSERT_EQ(g_Seen.size(), 6u);
    EXPECT_EQ(Platform_KeyName(g_Seen[1].key), "Left Alt");
    EXPECT_TRUE(g_Seen[1].down);
    EXPECT_FALSE(g_Seen[5].down);
}

TEST_F(PushedInput, TheMouseGoesWhereItWasPushedOnTheScreen) {
    PlatformInputEvent motion;
    motion.kind = PlatformInputEvent::MOUSE_MOTION;
    motion.x = 37;
    motion.y = 29;
    PlatformInputEvent button;
    button.kind = PlatformInputEvent::MOUSE_BUTTON;
    button.button = PLATFORM_BUTTON_RIGHT;
    button.down = true;
    button.x = 37;
    button.y = 29;
    PlatformInputEvent wheel;
    wheel.kind = PlatformInputEvent::MOUSE_WHEEL;
    // Two notches in the negative direction; the message carries the count scaled by WHEEL_DELTA.
    wheel.wheel = -2;
    ASSERT_TRUE(Platform_PushInputEvent(motion));
    ASSERT_TRUE(Platform_PushInputEvent(button));
    ASSERT_TRUE(Platform_PushInputEvent(wheel));
    button.down = false;
    ASSERT_TRUE(Platform_PushInputEvent(button));
    const auto m = TakeMessages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].message, static_cast<uint32_t>(WM_MOUSEMOVE));
    EXPECT_EQ(m[1].message, static_cast<uint32_t>(WM_RBUTTONDOWN));
    EXPECT_EQ(m[2].message, static_cast<uint32_t>(WM_MOUSEWHEEL));
    // The wheel distance sits in the high word of wParam as a signed 16-bit value: -2 notches give
    // -2 * WHEEL_DELTA.
    EXPECT_EQ(static_cast<int16_t>(HiWord(m[2].wParam)), -2 * WHEEL_DELTA);
    EXPECT_EQ(m[3].message, static_cast<uint32_t>(WM_RBUTTONUP));
    int x = 0, y = 0;
    // The cursor ends where the motion and button were pushed, read back as 37, 29.
    Platform_GetCursorPos(&x, &y);
    EXPECT_EQ(x, 37);
    EXPECT_EQ(y, 29);
    ASSERT_EQ(g_Seen.size(), 4u);
    EXPECT_EQ(g_Seen[0].kind, PlatformInputEvent::MOUSE_MOTION);
    EXPECT_EQ(g_Seen[0].x, 37);
    EXPECT_EQ(g_Seen[0].y, 29);
    EXPECT_EQ(g_Seen[1].button, PLATFORM_BUTTON_RIGHT);
    EXPECT_EQ(g_Seen[2].wheel, -2);
}

TEST_F(PushedInput, EventsTheToolkitCannotCarryAreRefused) {
    // An unknown key name and a button number the toolkit has no button for are both refused and
    // queue nothing, as the empty pump below shows.
    EXPECT_FALSE(Platform_PushInputEvent(Key("No Such Key", true)));
    PlatformInputEvent button;
    button.kind = PlatformInputEvent::MOUSE_BUTTON;
    button.button = 9;
    EXPECT_FALSE(Platform_PushInputEvent(button));
    EXPECT_TRUE(TakeMessages().empty());
    // An empty name maps to key 0, and key 0 maps back to an empty name.
    EXPECT_EQ(Platform_KeyFromName(""), 0);
    EXPECT_EQ(Platform_KeyName(0), "");
}

// The desktop's quit (a window closed, Alt+F4) is heard inside long work,
// when the work count next looks at its quit check, without waiting for the
// frame's pump; it stays asked, and the pump still takes it as the close.
TEST_F(PushedInput, TheDesktopsQuitIsHeardInsideLongWorkAndLeftForThePump) {
    // Quit state belongs to the work count and outlives a test, so it is reset here and again at
    // the end.
    Work_ResetQuit();
    // The work count calls Platform_QuitRequested to learn of the desktop's quit.
    Work_SetQuitCheck(&Platform_QuitRequested);
    // 4 * WORK_POLL_UNITS of work with no quit pending leaves quit unasked.
    Work_Add(4 * WORK_POLL_UNITS);
    EXPECT_FALSE(Work_QuitAsked());
    Platform_RequestQuit();
    Work_Add(1);
    EXPECT_FALSE(Work_QuitAsked()) << "looked at only every so many units";
    // Another WORK_POLL_UNITS carries the count to its next look, which now finds the request.
    Work_Add(WORK_POLL_UNITS);
    EXPECT_TRUE(Work_QuitAsked());
    const auto m = TakeMessages();
    // The request stays queued too: the pump delivers it as a single WM_CLOSE and clears it, so
    // Platform_QuitRequested turns false.
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].message, static_cast<uint32_t>(WM_CLOSE));
    EXPECT_FALSE(Platform_QuitRequested());
    EXPECT_TRUE(Work_QuitAsked()) << "a quit asked stays asked";
    // Unhooks the check so work done by later tests does not poll the platform.
    Work_SetQuitCheck(nullptr);
    Work_ResetQuit();
}

}  // namespace
