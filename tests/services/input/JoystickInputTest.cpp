/*
 * Drives the input service with two virtual SDL joysticks. Only the current device, the one
 * attached last, feeds the codes from QVI_JOYB0 and QVI_JOYAXIS0. Buttons from 16 up keep their
 * state but set no flags. Axes are scaled with a dead zone, and odd axes are negated. Unplugging a
 * device hands over to the one left. SetUp attaches both devices before the base SetUp so that
 * Input_Init finds them, and TearDown starts input again to let go of them before they are
 * detached.
 */
#include "InputTestSupport.h"

namespace {

using inputtest::FlaggedCodes;
using inputtest::Input;
using inputtest::InputTest;
using Codes = std::vector<uint32_t>;

// Virtual devices attached before input starts; the last one attached is
// the current joystick.
class JoystickInput : public InputTest {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        first_ = Attach();
        second_ = Attach();
        // Comes after Attach so that input starts with two devices to count.
        InputTest::SetUp();
        ASSERT_EQ(Input().joystick->GetCount(), 2);
    }
    void TearDown() override {
        Input_Init(s_window, nullptr);  // closes the devices before they go
        Unplug(first_);
        Unplug(second_);
    }
    static SDL_Joystick* Attach() {
        // A game-controller device with 8 axes, 32 buttons and no hats. Attach returns null when
        // attaching fails, and Unplug skips a null.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 32, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        return index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    }
    // Looks the device up again by its instance ID, since device indices shift as devices go. It
    // also nulls the pointer, so TearDown's second call on a device a test already unplugged does
    // nothing.
    static void Unplug(SDL_Joystick*& driver) {
        if (driver == nullptr) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(driver);
        SDL_JoystickClose(driver);
        driver = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                EXPECT_EQ(SDL_JoystickDetachVirtual(i), 0) << SDL_GetError();
            }
        }
    }

    SDL_Joystick* first_ = nullptr;
    SDL_Joystick* second_ = nullptr;
};

TEST_F(JoystickInput, ButtonsOfTheCurrentJoystick) {
    // 264 fixed names plus 32 for each of the two devices gives 328, the last being QVI_JOYB63.
    EXPECT_EQ(Input().keyNameCount, 264u + 64u);
    EXPECT_STREQ(Input().keyNames[QVI_JOYB0 + 63], "QVI_JOYB63");

    SDL_JoystickSetVirtualButton(first_, 2, SDL_PRESSED);  // not the current device
    SDL_JoystickSetVirtualButton(second_, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(second_, 20, SDL_PRESSED);
    Frame();
    // Only button 0 is flagged. Button 2 is on the other device, and button 20 sets no flag.
    EXPECT_EQ(FlaggedCodes(true), Codes{QVI_JOYB0});
    EXPECT_TRUE(Input_IsKeyDown(QVI_JOYB0));
    EXPECT_FALSE(Input_IsKeyDown(QVI_JOYB0 + 2));
    // Buttons from 16 on have state but no flags.
    EXPECT_TRUE(Input_IsKeyDown(QVI_JOYB0 + 20));
    EXPECT_FALSE(Input_IsKeyDown(QVI_JOYB0 + 40));

    // Binds button 1 in row 0, so the action reads its press.
    Input_BindKey(QVDI_BUTTONA, QVI_JOYB0 + 1, 0);
    SDL_JoystickSetVirtualButton(second_, 0, SDL_RELEASED);
    SDL_JoystickSetVirtualButton(second_, 1, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(second_, 20, SDL_RELEASED);
    Frame();
    EXPECT_EQ(FlaggedCodes(true), Codes{QVI_JOYB0 + 1});
    EXPECT_EQ(FlaggedCodes(false), Codes{QVI_JOYB0});
    EXPECT_TRUE(Input_WasActionPressed(QVDI_BUTTONA, 0));
    EXPECT_EQ(Input_GetBindingName(QVDI_BUTTONA, 0, 0), "QVI_JOYB1");
    // Button 20 goes up and its state clears, though it was never flagged.
    EXPECT_FALSE(Input_IsKeyDown(QVI_JOYB0 + 20));
}

TEST_F(JoystickInput, AxesScaledWithDeadZoneAndOddAxesNegated) {
    SDL_JoystickSetVirtualAxis(second_, 0, 32767);
    SDL_JoystickSetVirtualAxis(second_, 1, 32767);
    // 320 of the full 32768 is 320 × 4096 / 32768 = 40 raw, inside the dead zone. -16384 is half
    // range, and negating odd axis 3 makes it +0.5.
    SDL_JoystickSetVirtualAxis(second_, 2, 320);  // raw 40 of 4096
    SDL_JoystickSetVirtualAxis(second_, 3, -16384);
    Frame();
    EXPECT_FLOAT_EQ(Input_GetAxisValue(QVI_JOYAXIS0), 1.0f);
    EXPECT_FLOAT_EQ(Input_GetAxisValue(QVI_JOYAXIS0 + 1), -1.0f);
    EXPECT_EQ(Input_GetAxisValue(QVI_JOYAXIS0 + 2), 0.0f);
    EXPECT_FLOAT_EQ(Input_GetAxisValue(QVI_JOYAXIS0 + 3), 0.5f);
    EXPECT_EQ(Input().joystick->GetAxis(8), 0.0f);
    EXPECT_EQ(Input().joystick->GetAxis(-1), 0.0f);

    // The stick's directions on the raw range.
    EXPECT_TRUE(Input().joystick->IsButtonDown(JOYDIR_DOWN));
    // The directions use raw values, so axis 1 at its maximum is down even though its value reads
    // -1.
    EXPECT_TRUE(Input().joystick->IsButtonDown(JOYDIR_RIGHT));
    EXPECT_FALSE(Input().joystick->IsButtonDown(JOYDIR_UP));
    EXPECT_FALSE(Input().joystick->IsButtonDown(JOYDIR_LEFT));

    // An action bound to a joystick axis sums primary and secondary.
    Input_BindKey(QVDI_AXIS0, QVI_JOYAXIS0 + 3, 1);
    // Axis 0 ends primary (1.0) and axis 3 secondary (0.5), and the action sums them to 1.5.
    Input_BindKey(QVDI_AXIS0, QVI_JOYAXIS0, 1);
    EXPECT_FLOAT_EQ(Input_GetActionValue(QVDI_AXIS0, 1), 1.5f);
    // Joystick axis 0 is named Axis8, in the same Axis series as the mouse's Axis0 and Axis1.
    EXPECT_EQ(Input_GetBindingName(QVDI_AXIS0, 0, 1), "Axis8");

    // Capture sees the joystick's axes after the mouse's.
    Input_CaptureAxis();
    // Two calls take the sample the move below is compared with.
    Input_CaptureAxis();
    SDL_JoystickSetVirtualAxis(second_, 2, -32768);
    Frame();
    EXPECT_EQ(Input_CaptureAxis(), QVI_JOYAXIS0 + 2);
}

TEST_F(JoystickInput, UnpluggedJoystickIsDropped) {
    SDL_JoystickSetVirtualButton(first_, 3, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(second_, 5, SDL_PRESSED);
    Frame();
    EXPECT_TRUE(Input_IsKeyDown(QVI_JOYB0 + 5));
    Unplug(second_);
    Frame();
    // The remaining device becomes the current one.
    EXPECT_EQ(Input().joystick->GetCount(), 1);
    // Button 5 is released because its device left. The first device's held button 3 arrives as a
    // new press.
    EXPECT_EQ(FlaggedCodes(false), Codes{QVI_JOYB0 + 5});
    EXPECT_EQ(FlaggedCodes(true), Codes{QVI_JOYB0 + 3});
    EXPECT_TRUE(Input_IsKeyDown(QVI_JOYB0 + 3));

    Unplug(first_);
    Frame();
    // With no device left, buttons, axes and directions all read idle.
    EXPECT_EQ(Input().joystick->GetCount(), 0);
    EXPECT_FALSE(Input_IsKeyDown(QVI_JOYB0 + 3));
    EXPECT_EQ(Input_GetAxisValue(QVI_JOYAXIS0), 0.0f);
    EXPECT_FALSE(Input().joystick->IsButtonDown(JOYDIR_LEFT));
    Frame();
    // One more frame gives capture no axis change to report.
    EXPECT_EQ(Input_CaptureAxis(), 0u);
}

}  // namespace
