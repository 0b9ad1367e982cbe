/*
 * Checks the input service's binding table and key capture on the window that InputTest sets up.
 * It covers the start-up bindings of row zero, each with a primary and a secondary code. It checks
 * how Input_BindKey pushes an older code into the secondary place, and the key and action name
 * tables. It checks that Input_CaptureKey and Input_CaptureAxis report the first change since
 * their previous call. Codes, actions, rows and slots outside the tables read as unpressed, zero
 * or empty and are never written. Each test starts from InputTest::SetUp, which starts input again
 * and binds the defaults.
 */
#include "InputTestSupport.h"

#include <cstring>

namespace {

using inputtest::Input;
using inputtest::InputTest;
using inputtest::PushButton;
using inputtest::PushKey;

// One expected start-up binding: the action index in row zero, the codes in its two slots, and the
// names Input_GetBindingName gives them. A code of 0 with an empty name means the slot is unbound.
struct DefaultCase {
    uint32_t action;
    uint32_t primary;
    uint32_t secondary;
    const char* primaryName;
    const char* secondaryName;
};

class DefaultBinding : public InputTest, public testing::WithParamInterface<DefaultCase> {};

// Slot 0 is read as the primary and slot 1 as the secondary, both in row 0, the row the defaults
// fill.
TEST_P(DefaultBinding, PrimaryIsTheLaterCode) {
    const DefaultCase& c = GetParam();
    EXPECT_EQ(Input_GetBinding(c.action, 0), c.primary);
    EXPECT_EQ(Input_GetBinding(c.action, 1), c.secondary);
    EXPECT_EQ(Input_GetBindingName(c.action, 0, 0), c.primaryName);
    EXPECT_EQ(Input_GetBindingName(c.action, 1, 0), c.secondaryName);
}

// The name generator turns each case into "Action<n>", so a failure names the action. The last
// three cases are actions left unbound, whose names come back empty.
INSTANTIATE_TEST_SUITE_P(
    StartUp, DefaultBinding,
    testing::Values(DefaultCase{1, QVI_AXIS0, 0, "Axis0", ""}, DefaultCase{2, QVI_AXIS1, 0, "Axis1", ""},
                    DefaultCase{9, QVI_UP, 'W', "QVI_UP", "W"}, DefaultCase{10, QVI_DOWN, 'S', "QVI_DOWN", "S"},
                    DefaultCase{11, QVI_LEFT, 'A', "QVI_LEFT", "A"}, DefaultCase{12, QVI_RIGHT, 'D', "QVI_RIGHT", "D"},
                    DefaultCase{15, QVI_RCTRL, QVI_SPACE, "QVI_RCTRL", "QVI_SPACE"},
                    DefaultCase{16, QVI_RSHIFT, 'E', "QVI_RSHIFT", "E"}, DefaultCase{17, QVI_LCTRL, 0, "QVI_LCTRL", ""},
                    DefaultCase{18, 'R', 0, "R", ""}, DefaultCase{19, 'G', 0, "G", ""},
                    DefaultCase{21, QVI_PAGEDOWN, QVI_WHEEL2, "QVI_PAGEDOWN", "QVI_WHEEL2"},
                    DefaultCase{22, QVI_PAGEUP, QVI_WHEEL1, "QVI_PAGEUP", "QVI_WHEEL1"},
                    DefaultCase{24, 'Q', 0, "Q", ""}, DefaultCase{25, QVI_MOUSEL, 0, "QVI_MOUSEL", ""},
                    DefaultCase{26, QVI_MOUSER, 0, "QVI_MOUSER", ""},
                    DefaultCase{29, QVI_PAD0, QVI_LSHIFT, "QVI_PAD0", "QVI_LSHIFT"},
                    DefaultCase{30, QVI_ESC, 0, "QVI_ESC", ""}, DefaultCase{31, 'P', 0, "P", ""},
                    DefaultCase{32, QVI_TAB, 0, "QVI_TAB", ""},
                    // Unbound actions.
                    DefaultCase{3, 0, 0, "", ""}, DefaultCase{20, 0, 0, "", ""}, DefaultCase{23, 0, 0, "", ""}),
    [](const testing::TestParamInfo<DefaultCase>& info) { return "Action" + std::to_string(info.param.action); });

TEST_F(InputTest, OnlyRowZeroIsBoundAtStart) {
    // Starts one row in, at kInputRowSize, so row zero and its defaults are skipped. Every later
    // row must read 0 in both slots.
    for (uint32_t index = kInputRowSize; index < kInputRows * kInputRowSize; ++index) {
        ASSERT_EQ(Input_GetBinding(index, 0), 0u) << index;
        ASSERT_EQ(Input_GetBinding(index, 1), 0u) << index;
    }
}

TEST_F(InputTest, BindKeyMovesPrimaryToSecondary) {
    const uint32_t row = 2;
    // Input_GetBinding takes a flat index, row times kInputRowSize plus the action. Input_BindKey
    // and Input_GetBindingName take the action and the row apart.
    const uint32_t index = row * kInputRowSize + QVDI_BUTTONF;
    // A first bind returns 1 and fills only the primary slot.
    EXPECT_EQ(Input_BindKey(QVDI_BUTTONF, 'L', row), 1);
    EXPECT_EQ(Input_GetBinding(index, 0), static_cast<uint32_t>('L'));
    EXPECT_EQ(Input_GetBinding(index, 1), 0u);
    // The same code again leaves it primary with no secondary.
    Input_BindKey(QVDI_BUTTONF, 'K', row);
    // Binding the code that is already primary ends with no secondary, so 'L' does not survive
    // these two calls.
    Input_BindKey(QVDI_BUTTONF, 'K', row);
    EXPECT_EQ(Input_GetBinding(index, 0), static_cast<uint32_t>('K'));
    EXPECT_EQ(Input_GetBinding(index, 1), 0u);
    // A new code moves the old one to the secondary place.
    Input_BindKey(QVDI_BUTTONF, QVI_F1, row);
    EXPECT_EQ(Input_GetBinding(index, 0), QVI_F1);
    EXPECT_EQ(Input_GetBinding(index, 1), static_cast<uint32_t>('K'));
    // A named key reads with its QVI_ name and a letter reads as the letter itself.
    EXPECT_EQ(Input_GetBindingName(QVDI_BUTTONF, 0, row), "QVI_F1");
    EXPECT_EQ(Input_GetBindingName(QVDI_BUTTONF, 1, row), "K");
    // Code 0 clears both.
    Input_BindKey(QVDI_BUTTONF, 0, row);
    EXPECT_EQ(Input_GetBinding(index, 0), 0u);
    EXPECT_EQ(Input_GetBinding(index, 1), 0u);
    // Other rows and actions untouched.
    EXPECT_EQ(Input_GetBinding(QVDI_BUTTONFORWARD, 0), QVI_UP);
}

TEST_F(InputTest, KeyNames) {
    // 264 fixed names cover codes 0 to 263, up to QVI_WHEEL2. Then come 32 names for each joystick
    // the service counts.
    EXPECT_EQ(Input().keyNameCount, 264u + 32u * static_cast<uint32_t>(Input().joystick->GetCount()));
    // Codes with no name of their own read as "Key" plus the number, as 0, 170 and 255 show.
    EXPECT_STREQ(Input().keyNames[0], "Key0");
    EXPECT_STREQ(Input().keyNames[1], "-LBUTTON");
    EXPECT_STREQ(Input().keyNames[13], "-RETURN");
    EXPECT_STREQ(Input().keyNames[27], "QVI_ESC");
    EXPECT_STREQ(Input().keyNames[32], "QVI_SPACE");
    EXPECT_STREQ(Input().keyNames[42], "*");
    EXPECT_STREQ(Input().keyNames[65], "A");
    EXPECT_STREQ(Input().keyNames[93], "-APPS");
    EXPECT_STREQ(Input().keyNames[96], "-NUMPAD0");
    EXPECT_STREQ(Input().keyNames[98], "QVI_RETURN");
    EXPECT_STREQ(Input().keyNames[120], "QVI_F10");
    EXPECT_STREQ(Input().keyNames[144], "QVI_PAD9");
    EXPECT_STREQ(Input().keyNames[147], "QVI_LALT");
    EXPECT_STREQ(Input().keyNames[160], "-LSHIFT");
    EXPECT_STREQ(Input().keyNames[170], "Key170");
    EXPECT_STREQ(Input().keyNames[192], "\xC0");
    EXPECT_STREQ(Input().keyNames[255], "Key255");
    EXPECT_STREQ(Input().keyNames[258], "QVI_MOUSEM");
    EXPECT_STREQ(Input().keyNames[259], "QVI_MOUSE3");
    EXPECT_STREQ(Input().keyNames[261], "QVI_MOUSE5");
    EXPECT_STREQ(Input().keyNames[262], "QVI_WHEEL1");
    EXPECT_STREQ(Input().keyNames[263], "QVI_WHEEL2");
    // Action names are a table of their own, indexed by the same action numbers as the bindings.
    EXPECT_STREQ(g_ActionNames[0], "__RESEVED");
    EXPECT_STREQ(g_ActionNames[9], "QVDI_BUTTONFORWARD");
    EXPECT_STREQ(g_ActionNames[32], "QVDI_BUTTONR");
}

// Input_CaptureKey compares the current key sample with the one taken at its previous call. It
// returns the first code that changed, or 0.
TEST_F(InputTest, CaptureKeyReportsTheFirstChange) {
    // With nothing pressed both calls return 0. The first also takes the sample the later calls
    // compare with.
    EXPECT_EQ(Input_CaptureKey(), 0u);
    EXPECT_EQ(Input_CaptureKey(), 0u);
    PushKey(SDL_SCANCODE_K, true);
    inputtest::Pump();
    EXPECT_EQ(Input_CaptureKey(), static_cast<uint32_t>('K'));
    EXPECT_EQ(Input_CaptureKey(), 0u) << "held: no change";
    // Two changes in one sample: the lowest code is reported, the other is
    // already in the sample the next call compares with.
    PushKey(SDL_SCANCODE_K, false);
    PushKey(SDL_SCANCODE_M, true);
    inputtest::Pump();
    // The release of K and the press of M land in one sample, and 'K' (75) comes before 'M' (77).
    EXPECT_EQ(Input_CaptureKey(), static_cast<uint32_t>('K'));
    EXPECT_EQ(Input_CaptureKey(), 0u);
    PushKey(SDL_SCANCODE_M, false);
    inputtest::Pump();
    // Takes in M's release so that the mouse press below is the only change.
    Input_CaptureKey();
    PushButton(SDL_BUTTON_RIGHT, true);
    inputtest::Pump();
    EXPECT_EQ(Input_CaptureKey(), QVI_MOUSER);
    PushButton(SDL_BUTTON_RIGHT, false);
    PushKey(SDL_SCANCODE_RCTRL, true);
    inputtest::Pump();
    EXPECT_EQ(Input_CaptureKey(), QVI_RCTRL);
    PushKey(SDL_SCANCODE_RCTRL, false);
    inputtest::Pump();
    // Takes in the Ctrl release so the last call finds nothing changed.
    Input_CaptureKey();
    EXPECT_EQ(Input_CaptureKey(), 0u);
}

// A press and release between two calls is a change the samples cannot
// see; it counts once. A tap before the call that starts the wait does not.
TEST_F(InputTest, CaptureKeyTakesATapBetweenTwoCalls) {
    // Each tap pushes its whole press into the queue before a single pump. The code is what
    // capture must report for it.
    const struct {
        const char* name;
        void (*tap)();
        uint32_t code;
    } taps[] = {
        {"key",
         [] {
             PushKey(SDL_SCANCODE_K, true);
             PushKey(SDL_SCANCODE_K, false);
         },
         'K'},
        {"mouse button",
         [] {
             PushButton(SDL_BUTTON_MIDDLE, true);
             PushButton(SDL_BUTTON_MIDDLE, false);
         },
         QVI_MOUSEM},
        {"wheel step", [] { inputtest::PushWheel(-1); }, QVI_WHEEL1},
    };
    for (const auto& t : taps) {
        SCOPED_TRACE(t.name);
        t.tap();
        inputtest::Pump();
        Input_CaptureKey();  // the wait begins
        // The first tap was already in the sample taken above, so it is not reported.
        EXPECT_EQ(Input_CaptureKey(), 0u) << "tapped before the wait began";
        t.tap();
        inputtest::Pump();
        EXPECT_EQ(Input_CaptureKey(), t.code);
        // A tap is reported by one call only.
        EXPECT_EQ(Input_CaptureKey(), 0u) << "once";
    }
}

TEST_F(InputTest, CaptureAxisReportsTheMovedAxis) {
    EXPECT_EQ(Input_CaptureAxis(), 0u);
    EXPECT_EQ(Input_CaptureAxis(), 0u);
    // Moves the mouse 7 pixels straight down from the centre. Only the second mouse axis changes,
    // so capture reports QVI_AXIS1.
    inputtest::PushMotionFromCentre(s_window, 0, 7);
    Frame();
    EXPECT_EQ(Input_CaptureAxis(), QVI_AXIS1);
    EXPECT_EQ(Input_CaptureAxis(), 0u);
    // Takes the cursor back to the centre and runs a frame to take in the move.
    Input_CenterCursor();
    Frame();
}

TEST_F(InputTest, CodesOutsideTheTablesReadNotPressed) {
    // The axis codes bound by default have no key state.
    EXPECT_FALSE(Input_IsActionDown(QVDI_AXISX, 0));
    EXPECT_FALSE(Input_WasActionPressed(QVDI_AXISX, 0));
    EXPECT_FALSE(Input_WasActionReleased(QVDI_AXISY, 0));
    // Every one of these codes lies past the key tables, which FlaggedCodes scans below 512.
    for (uint32_t code : {512u, 4096u, 4097u, 4111u, 9990u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(Input_WasKeyPressed(code)) << code;
        EXPECT_FALSE(Input_WasKeyReleased(code)) << code;
        EXPECT_FALSE(Input_IsKeyDown(code)) << code;
    }
    // Button 40 is past the 32 codes of the first device.
    EXPECT_FALSE(Input_IsKeyDown(QVI_JOYB0 + 40));
    // Index 8 is past the joystick's axes, which read 0 there in JoystickInputTest. A key code
    // such as 'W' has no axis value.
    EXPECT_EQ(Input_GetAxisValue(QVI_JOYAXIS0 + 8), 0.0f);
    EXPECT_EQ(Input_GetAxisValue(0xFFFFFFFFu), 0.0f);
    EXPECT_EQ(Input_GetAxisValue('W'), 0.0f);
}

TEST_F(InputTest, BindingsOutsideTheTableAreIgnored) {
    // A copy of the whole table, both slots for every row and action, to show that refused binds
    // write nothing.
    uint32_t before[2][kInputRows * kInputRowSize];
    std::memcpy(before, Input().keyBindings, sizeof(before));
    // An action equal to kInputRowSize and a row equal to kInputRows are each one past the end,
    // and both are refused with 0.
    EXPECT_EQ(Input_BindKey(kInputRowSize, 'X', 0), 0);
    EXPECT_EQ(Input_BindKey(1, 'X', kInputRows), 0);
    EXPECT_EQ(Input_BindKey(0xFFFFFFFFu, 'X', 0xFFFFFFFFu), 0);
    EXPECT_EQ(std::memcmp(before, Input().keyBindings, sizeof(before)), 0);
    EXPECT_EQ(Input_GetBinding(kInputRows * kInputRowSize, 0), 0u);
    // Slot 2 is past the primary and the secondary.
    EXPECT_EQ(Input_GetBinding(9, 2), 0u);
    EXPECT_EQ(Input_GetBindingName(QVDI_BUTTONFORWARD, 2, 0), "");
    EXPECT_EQ(Input_GetBindingName(200, 0, 0), "");
    EXPECT_FALSE(Input_IsActionDown(200, 9));
    EXPECT_EQ(Input_GetActionValue(200, 9), 0.0f);
    // A joystick button that no device has is still named.
    Input_BindKey(QVDI_BUTTONM, QVI_JOYB0 + 32 * kMaxJoysticks, 1);
    EXPECT_EQ(Input_GetBindingName(QVDI_BUTTONM, 0, 1), "Key776");
}

}  // namespace
