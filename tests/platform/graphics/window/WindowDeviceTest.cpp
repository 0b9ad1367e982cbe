// The device in a double-buffered window on an X display (a virtual one of
// the test's own), as a desktop gives it. After a swap such a window's back
// buffer holds whatever its driver hands back: the picture presented must
// be kept where a capture reads it, whatever the driver does.

#include "platform/Window.h"
#include "platform/graphics/GLFunctions.h"
#include "platform/graphics/GraphicsDevice.h"
#include "tests/platform/graphics/DeviceFixture.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/WindowMessages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace glfn;

constexpr int kWidth = 64, kHeight = 48;

// The back buffer as a capture reads it, ARGB.
std::vector<uint32_t> Captured(PlatformDevice* device) {
    std::vector<uint32_t> pixels;
    PlatformSurface* surface = nullptr;
    if (device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface) != D3D_OK) return pixels;
    D3DLOCKED_RECT locked{};
    if (surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        pixels.resize(size_t{kWidth} * kHeight);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(pixels.data() + size_t(y) * kWidth, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch,
                        kWidth * 4);
        surface->UnlockRect();
    }
    surface->Release();
    return pixels;
}

int Differing(const std::vector<uint32_t>& pixels, uint32_t colour) {
    int differing = 0;
    for (uint32_t p : pixels) differing += (p & 0xFFFFFFu) != (colour & 0xFFFFFFu);
    return differing;
}

TEST(DoubleBufferedWindow, APresentedPictureIsCapturedWhateverTheWindowsBackBufferHolds) {
    const VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no X server (Xvfb, which scripts/install-deps installs) could be started";
    // Before the toolkit starts: this process's windows open on that display.
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    std::string error;
    PlatformGraphicsSystem* system = PlatformGraphicsSystem::Create(&error);
    ASSERT_NE(system, nullptr) << error;
    ASSERT_TRUE(Platform_RegisterClass(PlatformWindowClass{"WindowDeviceTest", IgnoreMessages}));
    HWND window = Platform_CreateWindow("WindowDeviceTest", "WindowDeviceTest", 0, 0, kWidth, kHeight);
    ASSERT_NE(window, nullptr) << Platform_GetError();
    Platform_ShowWindow(window);
    D3DPRESENT_PARAMETERS parameters = DeviceTest_WindowedParameters();
    PlatformDevice* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, D3DDEVTYPE_HAL, window, 0x24, &parameters, &device), D3D_OK)
        << system->GetLastError();
    // The window's own framebuffer is asked, and the device's binding kept.
    GLint bound = 0, doubleBuffered = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
    ASSERT_NE(doubleBuffered, 0) << "the window is single-buffered: nothing here is tested";

    // An ordinary frame: what was drawn is captured.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x0020C040, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Differing(Captured(device), 0x0020C040), 0);
    // Presented, then the window's back buffer holds what a driver may hand
    // back after a swap (an older buffer, a blank one): here another colour.
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
    EXPECT_EQ(Differing(Captured(device), 0x0020C040), 0) << "a capture after the present reads the window's buffer";

    device->Release();
    Platform_DestroyWindow(window);
    delete system;
}

}  // namespace
