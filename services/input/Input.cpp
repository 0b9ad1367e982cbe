#include "services/input/Input.h"

#include "platform/Window.h"
#include "services/input/InputTables.h"
#include "services/input/Joystick.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Joystick buttons that produce pressed and released flags.
constexpr uint32_t kFlaggedJoystickButtons = 16;
// Pixels of mouse travel to one unit of axis value.
constexpr float kMouseAxisScale = 0.032f;
constexpr uint32_t kCaptureKeyFirst = 10;

InputState& Input() { return CQVInput::Get().State(); }

void BuildVirtualKeyTables() {
    InputState& input = Input();
    std::memset(input.virtualKeyToKey, 0, sizeof(input.virtualKeyToKey));
    std::memset(input.keyToVirtualKey, 0, sizeof(input.keyToVirtualKey));
    // Letters, digits and the keys above the own codes map to themselves.
    // The own codes end at 147: a virtual key there would share its code
    // with another key.
    for (uint32_t vk = 0; vk < 256; ++vk) {
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk > QVI_LALT) input.virtualKeyToKey[vk] = vk;
    }
    for (const KeyCodeRow& row : g_OwnKeyCodes) {
        if (row.virtualKey != 0) input.virtualKeyToKey[row.virtualKey] = row.code;
    }
    for (uint32_t vk = 0; vk < 256; ++vk) {
        if (input.virtualKeyToKey[vk] != 0) input.keyToVirtualKey[input.virtualKeyToKey[vk]] = vk;
    }
}

// Shift, Ctrl and Alt messages carry the generic key; the scan code and the
// extended flag (lParam bits 16 to 24) tell the side.
uint32_t SidedVirtualKey(uint32_t virtualKey, LPARAM lParam) {
    const uint32_t scan = static_cast<uint32_t>(lParam >> 16) & 0x1FF;
    const bool extended = (scan & 0x100) != 0;
    switch (virtualKey) {
    case VK_SHIFT: return scan <= 0x32 ? VK_LSHIFT : VK_RSHIFT;
    case VK_CONTROL: return scan <= 0x32 ? VK_LCONTROL : VK_RCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return virtualKey;
    }
}

bool IsKeyMessage(uint32_t message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

bool IsKeyDownMessage(uint32_t message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

void ClearFlags(std::vector<uint32_t>& codes, uint8_t* flags) {
    for (uint32_t code : codes) flags[code] = 0;
    codes.clear();
}

void ApplyEvents(std::vector<uint32_t>& events, uint8_t* flags, std::vector<uint32_t>& flagged) {
    for (uint32_t code : events) {
        if (code >= kInputFlagCodes) continue;
        flags[code] = 1;
        flagged.push_back(code);
    }
    events.clear();
}

// A code went down: its pressed flag at the next update, and a change for
// the binding menu's next key sample.
void KeyDown(InputState& input, uint32_t code) {
    input.keyDownEvents.push_back(code);
    if (code < kCaptureKeyCodes) input.captureDowns[code] = 1;
}

bool ValidBinding(uint32_t action, uint32_t row) { return action < kInputRowSize && row < kInputRows; }

uint32_t Binding(uint32_t action, uint32_t row, uint32_t slot) {
    if (!ValidBinding(action, row) || slot > 1) return 0;
    return Input().keyBindings[slot][row * kInputRowSize + action];
}

// Whether the pointer is the game's to hold now. A replay's recorded moves
// are its own; otherwise it takes the focus, and on a display whose one
// pointer the desktop shares (X11) also no mouse button held that was
// pressed outside the client area (on the frame, to move, resize or close
// the window, or with the desktop's own modifier: pulling the pointer away
// would drag the window after it), and the pointer brought over the client
// area before it is taken: from the frame, another window or wherever it
// stood as the game started, it is the player's until then.
bool MayHoldPointer(const InputState& input) {
    if (input.holdWithoutFocus != 0) return true;
    if (input.windowActive == 0) return false;
    PlatformPointerPlace place;
    if (input.window == nullptr || !Platform_GetPointerPlace(input.window, &place)) return true;
    if (place.buttonFromOutside) return false;
    return input.pointerHeld != 0 || place.overClientArea;
}

// The pointer is let go with the focus: once back, it stands wherever the
// player left it, and it reads no motion before the centring takes it again.
void SetWindowActive(InputState& input, bool active) {
    input.windowActive = active ? 1 : 0;
    if (!active && input.holdWithoutFocus == 0) input.pointerHeld = 0;
}

}  // namespace

CQVInput& CQVInput::Get() {
    static CQVInput input;
    return input;
}

int Input_Init(HWND window, void* instance) {
    InputState& input = Input();
    input.window = window;
    input.windowActive = 1;
    input.pointerHeld = 0;
    CQVJoystick::Create()->Init(window, instance);
    InputTables_BuildKeyNames(static_cast<uint32_t>(input.joystick->GetCount()));
    BuildVirtualKeyTables();
    Input_Reset();
    // The mouse axes read the cursor's distance from the window's centre:
    // from there, the first frame reads no motion wherever the mouse stood.
    Input_CenterCursor();
    return 1;
}

void Input_Reset() {
    InputState& input = Input();
    input.keyPollEnabled = 1;
    input.wheelDelta = 0;
    std::memset(input.pressed, 0, sizeof(input.pressed));
    std::memset(input.released, 0, sizeof(input.released));
    std::memset(input.mouseState, 0, sizeof(input.mouseState));
    input.keyDownEvents.clear();
    input.keyUpEvents.clear();
    input.pressedCodes.clear();
    input.releasedCodes.clear();
    input.mouseDx = input.mouseDy = 0;
    std::memset(input.keyBindings, 0, sizeof(input.keyBindings));
    std::memset(input.captureKeys, 0, sizeof(input.captureKeys));
    std::memset(input.captureDowns, 0, sizeof(input.captureDowns));
    std::memset(input.captureAxes, 0, sizeof(input.captureAxes));
    input.captureKeyBuffer = input.captureAxisBuffer = 0;
}

int Input_GetAsyncKeyState(int virtualKey) {
    return Input().keyPollEnabled ? Platform_GetAsyncKeyState(virtualKey) : 0;
}

int Input_WasPolledKeyPressed(int virtualKey) {
    if (!Input().keyPollEnabled || virtualKey < 0 || virtualKey >= 256) return 0;
    return Input_WasKeyPressed(Input_VirtualKeyToKey(static_cast<uint32_t>(virtualKey))) ? 1 : 0;
}

void Input_SetKeyPoll(uint32_t on) { Input().keyPollEnabled = on; }

void Input_BindDefaultKeys() {
    for (const DefaultKeyBinding& binding : g_DefaultKeyBindings) Input_BindKey(binding.action, binding.code, 0);
}

void Input_HandleWindowMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    InputState& input = Input();
    uint32_t keyCode = 0;
    if (IsKeyMessage(message)) {
        // Auto-repeat: the key was already down.
        if (IsKeyDownMessage(message) && (lParam & (1 << 30)) != 0) return;
        if (wParam >= 256) return;
        keyCode = Input_VirtualKeyToKey(SidedVirtualKey(static_cast<uint32_t>(wParam), lParam));
        if (keyCode == 0) return;
    }

    input.mouseState[QVI_MOUSEL - 256] = Platform_GetAsyncKeyState(VK_LBUTTON) != 0;
    input.mouseState[QVI_MOUSER - 256] = Platform_GetAsyncKeyState(VK_RBUTTON) != 0;
    input.mouseState[QVI_MOUSEM - 256] = Platform_GetAsyncKeyState(VK_MBUTTON) != 0;

    switch (message) {
    case WM_LBUTTONDOWN: KeyDown(input, QVI_MOUSEL); break;
    case WM_RBUTTONDOWN: KeyDown(input, QVI_MOUSER); break;
    case WM_MBUTTONDOWN: KeyDown(input, QVI_MOUSEM); break;
    case WM_LBUTTONUP: input.keyUpEvents.push_back(QVI_MOUSEL); break;
    case WM_RBUTTONUP: input.keyUpEvents.push_back(QVI_MOUSER); break;
    case WM_MBUTTONUP: input.keyUpEvents.push_back(QVI_MOUSEM); break;
    case WM_MOUSEWHEEL: {
        // The delta is the signed high word; the low word holds button bits.
        input.wheelDelta = static_cast<int16_t>(HiWord(wParam));
        const uint32_t step = input.wheelDelta > 0 ? QVI_WHEEL2 : QVI_WHEEL1;
        if (input.wheelDelta != 0) {
            KeyDown(input, step);
            input.keyUpEvents.push_back(step);
        }
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: input.keyUpEvents.push_back(keyCode); break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: KeyDown(input, keyCode); break;
    case WM_ACTIVATE:
        // Another window's activation says nothing of this one's focus.
        if (window == input.window) SetWindowActive(input, LoWord(wParam) != WA_INACTIVE);
        break;
    default: break;
    }
}

void Input_FeedWindowInput() {
    std::vector<WindowMessage> waiting;
    WindowMessage message;
    while (Platform_PeekMessage(&message, true)) {
        const bool keys = message.message >= WM_KEYDOWN && message.message <= WM_SYSKEYUP;
        const bool mouse = message.message >= WM_MOUSEMOVE && message.message <= WM_XBUTTONUP;
        if (keys || mouse) {
            Input_HandleWindowMessage(message.window, message.message, message.wParam, message.lParam);
        } else {
            // The pointer is let go as soon as the focus goes, not once the
            // movie has ended; the window procedure still sees the message.
            if (message.message == WM_ACTIVATE)
                Input_HandleWindowMessage(message.window, message.message, message.wParam, message.lParam);
            waiting.push_back(message);
        }
    }
    for (const WindowMessage& m : waiting) Platform_PostMessage(m.window, m.message, m.wParam, m.lParam);
}

void Input_Update(float frameTime) {
    InputState& input = Input();
    (void)frameTime;
    if (input.joystick != nullptr) {
        bool before[kFlaggedJoystickButtons];
        for (uint32_t b = 0; b < kFlaggedJoystickButtons; ++b) before[b] = input.joystick->IsButtonDown(b);
        input.joystick->Poll();
        for (uint32_t b = 0; b < kFlaggedJoystickButtons; ++b) {
            const bool after = input.joystick->IsButtonDown(b);
            if (before[b] && !after) input.keyUpEvents.push_back(QVI_JOYB0 + b);
            if (!before[b] && after) KeyDown(input, QVI_JOYB0 + b);
        }
    }

    input.mouseState[QVI_WHEEL1 - 256] = input.wheelDelta < 0;
    input.mouseState[QVI_WHEEL2 - 256] = input.wheelDelta > 0;
    input.wheelDelta = 0;

    input.mouseDx = input.mouseDy = 0;
    // A press on the frame since the last centring is the desktop's: where it
    // took the pointer is no move of the mouse.
    if (input.pointerHeld != 0 && !MayHoldPointer(input)) input.pointerHeld = 0;
    if (input.pointerHeld != 0) {
        int x = 0, y = 0;
        Platform_GetCursorPos(&x, &y);
        input.mouseDx = x - input.cursorHomeX;
        input.mouseDy = y - input.cursorHomeY;
    }

    ClearFlags(input.pressedCodes, input.pressed);
    ClearFlags(input.releasedCodes, input.released);
    ApplyEvents(input.keyDownEvents, input.pressed, input.pressedCodes);
    ApplyEvents(input.keyUpEvents, input.released, input.releasedCodes);
}

// The window's centre, not the screen's: a window the desktop placed
// elsewhere (or a screen made of two monitors, whose centre lies between
// them) would have the pointer pulled out of it every frame, and every
// click would land outside it.
void Input_CenterCursor() {
    InputState& input = Input();
    input.pointerHeld = MayHoldPointer(input) ? 1 : 0;
    if (input.pointerHeld == 0) return;
    int width = 0, height = 0;
    if (input.window != nullptr) Platform_GetClientSize(input.window, &width, &height);
    if (width > 0 && height > 0) {
        // Home is where the pointer went: the window's place as the display
        // has it, which a window the desktop has just moved may not yet have
        // reported.
        Platform_SetCursorClientPos(input.window, width / 2, height / 2);
        Platform_GetCursorPos(&input.cursorHomeX, &input.cursorHomeY);
        return;
    }
    input.cursorHomeX = Platform_GetScreenWidth() / 2;
    input.cursorHomeY = Platform_GetScreenHeight() / 2;
    Platform_SetCursorPos(input.cursorHomeX, input.cursorHomeY);
}

void Input_GetCursorHome(int* x, int* y) {
    *x = Input().cursorHomeX;
    *y = Input().cursorHomeY;
}

void Input_HoldCursorWithoutFocus(uint32_t on) { Input().holdWithoutFocus = on != 0 ? 1 : 0; }

bool Input_IsKeyDown(uint32_t code) {
    InputState& input = Input();
    if (code >= QVI_JOYB0) return input.joystick != nullptr && input.joystick->IsButtonDown(code - QVI_JOYB0);
    if (code >= 256) return input.mouseState[code - 256] != 0;
    const uint32_t vk = Input_KeyToVirtualKey(code);
    return vk != 0 && Platform_GetAsyncKeyState(static_cast<int>(vk)) != 0;
}

bool Input_WasKeyPressed(uint32_t code) { return code < kInputFlagCodes && Input().pressed[code] != 0; }

bool Input_WasKeyReleased(uint32_t code) { return code < kInputFlagCodes && Input().released[code] != 0; }

float Input_GetAxisValue(uint32_t code) {
    InputState& input = Input();
    if (code == QVI_AXIS0) return static_cast<float>(input.mouseDx) * kMouseAxisScale;
    if (code == QVI_AXIS1) return static_cast<float>(input.mouseDy) * kMouseAxisScale;
    // Codes 4098 to 4103 and every code that is no axis read 0.
    if (code < QVI_JOYAXIS0 || input.joystick == nullptr) return 0.0f;
    const uint32_t axis = code - QVI_JOYAXIS0;
    return axis < 8 ? input.joystick->GetAxis(static_cast<int32_t>(axis)) : 0.0f;
}

int Input_BindKey(uint32_t action, uint32_t code, uint32_t row) {
    InputState& input = Input();
    if (!ValidBinding(action, row)) return 0;
    const uint32_t index = row * kInputRowSize + action;
    uint32_t& primary = input.keyBindings[0][index];
    uint32_t& secondary = input.keyBindings[1][index];
    if (code == 0) {
        primary = secondary = 0;
    } else if (code != primary) {
        secondary = primary;
        primary = code;
    } else {
        secondary = 0;
    }
    return 1;
}

uint32_t Input_GetBinding(uint32_t bindingIndex, uint32_t slot) {
    if (bindingIndex >= kInputRows * kInputRowSize || slot > 1) return 0;
    return Input().keyBindings[slot][bindingIndex];
}

std::string Input_GetBindingName(uint32_t action, uint32_t slot, uint32_t row) {
    InputState& input = Input();
    const uint32_t code = Binding(action, row, slot);
    if (code == 0) return std::string();
    char text[kKeyNameSize];
    if (code >= QVI_AXIS0) {
        std::snprintf(text, sizeof(text), "Axis%u", code - QVI_AXIS0);
        return text;
    }
    if (code < input.keyNameCount) return input.keyNames[code];
    // A joystick button beyond the devices found: named as the table names codes it has no entry for.
    std::snprintf(text, sizeof(text), "Key%u", code);
    return text;
}

bool Input_IsActionDown(uint32_t action, uint32_t row) {
    return Input_IsKeyDown(Binding(action, row, 0)) || Input_IsKeyDown(Binding(action, row, 1));
}

bool Input_WasActionPressed(uint32_t action, uint32_t row) {
    return Input_WasKeyPressed(Binding(action, row, 0)) || Input_WasKeyPressed(Binding(action, row, 1));
}

bool Input_WasActionReleased(uint32_t action, uint32_t row) {
    return Input_WasKeyReleased(Binding(action, row, 0)) || Input_WasKeyReleased(Binding(action, row, 1));
}

float Input_GetActionValue(uint32_t action, uint32_t row) {
    return Input_GetAxisValue(Binding(action, row, 1)) + Input_GetAxisValue(Binding(action, row, 0));
}

uint32_t Input_CaptureKey() {
    InputState& input = Input();
    input.captureKeyBuffer ^= 1;
    uint8_t* now = input.captureKeys[input.captureKeyBuffer];
    const uint8_t* before = input.captureKeys[input.captureKeyBuffer ^ 1];
    for (uint32_t code = 0; code < kCaptureKeyCodes; ++code) now[code] = Input_IsKeyDown(code) ? 1 : 0;
    // Only what went down after this call counts at the next one: not the
    // press of the click that focused the binding row.
    uint8_t downs[kCaptureKeyCodes];
    std::memcpy(downs, input.captureDowns, sizeof(downs));
    std::memset(input.captureDowns, 0, sizeof(input.captureDowns));
    for (uint32_t code = kCaptureKeyFirst; code < kCaptureKeyCodes; ++code) {
        if (now[code] != before[code]) return code;
    }
    // A key pressed and released between two calls.
    for (uint32_t code = kCaptureKeyFirst; code < kCaptureKeyCodes; ++code) {
        if (downs[code] != 0) return code;
    }
    return 0;
}

uint32_t Input_CaptureAxis() {
    InputState& input = Input();
    input.captureAxisBuffer ^= 1;
    float* now = input.captureAxes[input.captureAxisBuffer];
    const float* before = input.captureAxes[input.captureAxisBuffer ^ 1];
    const uint32_t joysticks = input.joystick != nullptr ? static_cast<uint32_t>(input.joystick->GetCount()) : 0;
    const uint32_t count = 3 + 8 * joysticks;
    for (uint32_t i = 0; i < count; ++i) now[i] = Input_GetAxisValue(QVI_AXIS0 + i);
    for (uint32_t i = 0; i < count; ++i) {
        if (std::memcmp(&now[i], &before[i], sizeof(float)) != 0) return QVI_AXIS0 + i;
    }
    return 0;
}

uint32_t Input_KeyToVirtualKey(uint32_t code) {
    switch (code) {
    case QVI_MOUSEL: return VK_LBUTTON;
    case QVI_MOUSER: return VK_RBUTTON;
    case QVI_MOUSEM: return VK_MBUTTON;
    default: return code < 256 ? Input().keyToVirtualKey[code] : 0;
    }
}

uint32_t Input_VirtualKeyToKey(uint32_t virtualKey) {
    switch (virtualKey) {
    case VK_LBUTTON: return QVI_MOUSEL;
    case VK_RBUTTON: return QVI_MOUSER;
    case VK_MBUTTON: return QVI_MOUSEM;
    default: return virtualKey < 256 ? Input().virtualKeyToKey[virtualKey] : 0;
    }
}
