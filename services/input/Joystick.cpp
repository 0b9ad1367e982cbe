#include "services/input/Joystick.h"

#include "services/input/Input.h"

#include <cmath>

namespace {

// Raw axis range of every device.
constexpr int32_t kAxisRange = 4096;
// Stick travel that counts as a direction press.
constexpr int32_t kDirectionThreshold = 500;
// Fraction of the range read as rest.
constexpr float kDeadZone = 0.02f;

}  // namespace

CQVJoystick* CQVJoystick::Create() {
    CQVJoystick*& joystick = CQVInput::Get().State().joystick;
    delete joystick;
    joystick = new CQVJoystick();
    return joystick;
}

void CQVJoystick::CloseDevices() {
    for (int i = 0; i < m_Count; ++i) {
        PlatformJoystick_Close(m_Devices[i]);
        m_Devices[i] = nullptr;
    }
    m_Count = 0;
    m_Current = -1;
}

CQVJoystick::~CQVJoystick() { CloseDevices(); }

bool CQVJoystick::Init(HWND window, void* instance) {
    const bool created = CreateDevices(window, instance);
    for (JoystickState& state : m_States) state = JoystickState{};
    return created;
}

bool CQVJoystick::CreateDevices(HWND window, void* instance) {
    (void)window;
    (void)instance;
    CloseDevices();
    if (!PlatformJoystick_Init()) return false;
    // Devices beyond the sixteenth are not kept; one that fails to open
    // takes no slot.
    const int attached = PlatformJoystick_GetDeviceCount();
    for (int i = 0; i < attached && m_Count < static_cast<int>(kMaxJoysticks); ++i) {
        PlatformJoystick* device = PlatformJoystick_Open(i);
        if (device == nullptr) continue;
        PlatformJoystick_SetAxisRange(device, -kAxisRange, kAxisRange);
        m_Devices[m_Count] = device;
        m_Current = m_Count;
        ++m_Count;
    }
    return true;
}

bool CQVJoystick::IsButtonDown(uint32_t button) const {
    if (m_Current < 0) return false;
    const JoystickState& state = m_States[m_Current];
    switch (button) {
    case JOYDIR_UP: return state.axes[1] < -kDirectionThreshold;
    case JOYDIR_DOWN: return state.axes[1] > kDirectionThreshold;
    case JOYDIR_LEFT: return state.axes[0] < -kDirectionThreshold;
    case JOYDIR_RIGHT: return state.axes[0] > kDirectionThreshold;
    default: break;
    }
    if (button >= 32) return false;
    return (state.buttons[button] & 0x80) != 0;
}

float CQVJoystick::GetAxis(int32_t axis) const {
    if (m_Current < 0 || axis < 0 || axis >= 8) return 0.0f;
    float value = static_cast<float>(m_States[m_Current].axes[axis]) / kAxisRange;
    if (std::fabs(value) < kDeadZone) return 0.0f;
    if (axis & 1) value = -value;
    return value;
}

int CQVJoystick::GetCount() const { return m_Count; }

bool CQVJoystick::Poll() {
    PlatformJoystick_Update();
    for (int i = 0; i < m_Count;) {
        if (PlatformJoystick_Read(m_Devices[i], &m_States[i])) {
            ++i;
        } else {
            // Unplugged: reading it again would never succeed.
            DropDevice(i);
        }
    }
    return true;
}

bool CQVJoystick::Acquire(int deviceIndex) {
    return deviceIndex >= 0 && deviceIndex < m_Count;
}

// The later devices move down one slot; the last remaining device stays the
// current one, as it is after start-up.
void CQVJoystick::DropDevice(int deviceIndex) {
    PlatformJoystick_Close(m_Devices[deviceIndex]);
    for (int i = deviceIndex; i + 1 < m_Count; ++i) {
        m_Devices[i] = m_Devices[i + 1];
        m_States[i] = m_States[i + 1];
    }
    --m_Count;
    m_Devices[m_Count] = nullptr;
    m_States[m_Count] = JoystickState{};
    m_Current = m_Count - 1;
}
