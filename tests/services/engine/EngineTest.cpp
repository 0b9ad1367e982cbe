/*
 * Exercises the engine singleton: its one-time creation and the defaults it installs in the
 * library, render, sound and clock services, then a windowed Init on an offscreen display. After
 * that it drives the device through frame nesting, screen fills, ambient colour, view planes and
 * texture options. The Engine fixture creates the engine and initialises it once per suite on a
 * 300 x 200 window with an explicit frame, so every fixture test shares one device and one window.
 * Results are read back from the device's back buffer, transforms and render states.
 */
#include "services/engine/Engine.h"

#include "kernel/base/Clock.h"
#include "platform/Window.h"
#include "services/graphics/Graphics.h"
#include "services/library/Library.h"
#include "services/sound/SoundService.h"
#include "services/render/Render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// A window procedure that handles nothing and returns 0 for every message.
LRESULT NoProcedure(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

PlatformDevice* Device() { return CQVGraphics::GetInstance()->GetDevice(); }

// Reads the whole back buffer and indexes it row by row, with BackBufferWidth as the stride: (400,
// 300) on an 800-wide buffer is element 300 * 800 + 400 = 240400. x and y must lie inside the
// buffer, since the index is not checked.
uint32_t Pixel(int x, int y) {
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(Device()->ReadBackBuffer(&pixels));
    return pixels[static_cast<size_t>(y) * Device()->GetPresentParameters().BackBufferWidth + x];
}

// Runs before the engine exists in the process.
TEST(EngineCreate, MakesTheEngineWithItsDefaultsOnce) {
    // Nothing has made the engine yet, so the singleton reads null.
    EXPECT_EQ(CQVEngine::GetInstance(), nullptr);
    ASSERT_EQ(CQVEngine::Create(), 1);
    CQVEngine* engine = CQVEngine::GetInstance();
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(CQVGraphics::GetInstance(), nullptr);
    EXPECT_NE(g_Clock, nullptr);
    // A second Create succeeds and keeps the first instance rather than making another.
    ASSERT_EQ(CQVEngine::Create(), 1);
    EXPECT_EQ(CQVEngine::GetInstance(), engine);

    ASSERT_EQ(CQVLibrary::Get().Items().GetSlotCount(), 7000u);
    // The item library starts with 7000 slots, all empty.
    for (uint32_t id = 0; id < 7000; ++id) ASSERT_EQ(CQVLibrary::Get().Items().At(id), nullptr);
    // Render buckets do not exist until Init sets up the device.
    EXPECT_EQ(CQVRender::Get().Queue().buckets, nullptr);
    const std::pair<const char*, uint32_t> modes[] = {{"Normal", 0x19},
                                                      {"Texture Alpha", 0x0D},
                                                      {"Multiply", 0x0B},
                                                      {"Add", 0x0A},
                                                      {"* Env", 0x2019},
                                                      {"* Add Env", 0x201A},
                                                      {"* 1(Normal) <ADD> 2(ENV)", 0x4219},
                                                      {"* 1(ENV) <Texture2Alpha> 2", 0x2619}};
    ASSERT_EQ(CQVRender::Get().BlendModes().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(CQVRender::Get().BlendModes()[i].name, modes[i].first);
        EXPECT_EQ(CQVRender::Get().BlendModes()[i].code, modes[i].second);
        EXPECT_EQ(CQVRender::Get().BlendModes()[i].available, 1u);
    }
    // Default view: a field of view of pi/2 radians and a 4:3 aspect ratio.
    EXPECT_FLOAT_EQ(CQVRender::Get().View().fieldOfView, 1.5707964f);
    EXPECT_FLOAT_EQ(CQVRender::Get().View().aspectRatio, 1.3333334f);
    EXPECT_EQ(CQVRender::Get().View().nearPlane, 10.0f);
    EXPECT_EQ(CQVRender::Get().View().farPlane, 4000.0f);
    // World scale and its inverse are reciprocals, 100 and 0.01.
    EXPECT_EQ(engine->GetWorldScale(), 100.0f);
    EXPECT_EQ(engine->GetInverseWorldScale(), 0.01f);
    EXPECT_EQ(CQVLibrary::Get().Settings().textureFormat, 0u);
    EXPECT_EQ(CQVLibrary::Get().Settings().textureDivisor, 1u);
    EXPECT_EQ(engine->IsSoundEnabled(), 1u);
    for (float volume : CQVSoundService::Get().State().groupVolumes) EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(CQVRender::Get().View().gammaScale[0], 1.0f);
    EXPECT_EQ(CQVRender::Get().View().gammaAdd[2], 0.0f);
    // SetError formats printf-style into the engine's error text and returns 0.
    EXPECT_EQ(CQVEngine::SetError("%s %d", "Error", 7), 0);
    EXPECT_STREQ(engine->GetErrorText(), "Error 7");
}

class Engine : public testing::Test {
protected:
    static HWND s_Window;
    static void SetUpTestSuite() {
        ASSERT_EQ(CQVEngine::Create(), 1);
        // The window has to exist before Init, which sizes and centres it and binds the device to
        // it.
        Platform_RegisterClass(PlatformWindowClass{"EngineTest", NoProcedure});
        s_Window = Platform_CreateWindow("EngineTest", "EngineTest", 0, 0, 300, 200);
        // A frame of 5, 35, 5 and 5 pixels; the window test below expects it to add 10 to the
        // width and 40 to the height.
        Platform_SetWindowFrame(s_Window, 5, 35, 5, 5);
        // 800 x 600, windowed and without sound; Init returns 1 on success and leaves its reason
        // in the error text otherwise.
        ASSERT_EQ(CQVEngine::GetInstance()->Init(800, 600, 32, 32, ENGINE_WINDOWED | ENGINE_NO_SOUND, s_Window), 1)
            << CQVEngine::GetInstance()->GetErrorText();
    }
    CQVEngine* engine() { return CQVEngine::GetInstance(); }
};
HWND Engine::s_Window = nullptr;

TEST_F(Engine, WindowedInitCentresTheWindowAroundTheRequestedClientArea) {
    // The offscreen screen is 1024 x 768.
    ASSERT_EQ(Platform_GetScreenWidth(), 1024);
    int x = 0, y = 0, w = 0, h = 0;
    Platform_GetWindowRect(s_Window, &x, &y, &w, &h);
    // The 800 x 600 client area plus the frame gives 810 x 640; centred on 1024 x 768 that puts
    // the window at x = (1024 - 810) / 2 = 107 and y = (768 - 640) / 2 = 64.
    EXPECT_EQ(w, 810);
    EXPECT_EQ(h, 640);
    EXPECT_EQ(x, 107);
    EXPECT_EQ(y, 64);
    EXPECT_EQ(Device()->GetPresentParameters().BackBufferWidth, 800u);
    EXPECT_EQ(Device()->GetPresentParameters().BackBufferHeight, 600u);
    // Init records the window it was given as the engine's window.
    EXPECT_EQ(g_EngineWindow, s_Window);
    EXPECT_EQ(engine()->IsSoundEnabled(), 0u);  // started without sound
}

TEST_F(Engine, DeviceSetUpLeavesFiltersAndBuckets) {
    uint32_t value = 0;
    for (uint32_t stage = 0; stage < 4; ++stage) {
        // Stages 0 to 3 get linear mip filtering; stage 4 below gets point minification.
        Device()->GetTextureStageState(stage, D3DTSS_MIPFILTER, &value);
        EXPECT_EQ(value, static_cast<uint32_t>(D3DTEXF_LINEAR));
    }
    Device()->GetTextureStageState(4, D3DTSS_MINFILTER, &value);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DTEXF_POINT));
    ASSERT_NE(CQVRender::Get().Queue().buckets, nullptr);
    const RenderBucket* b = CQVRender::Get().Queue().buckets;
    EXPECT_EQ(b[3].insertMode, 1u);
    EXPECT_EQ(b[5].insertMode, 1u);
    EXPECT_EQ(b[7].insertMode, 2u);
    EXPECT_EQ(b[4].insertMode, 0u);
    EXPECT_EQ(b[4].noLighting + b[4].noWorldTransform + b[4].noMaterial + b[4].noMeshDraw, 4u);
    EXPECT_NE(b[11].beginCallback, nullptr);
    // Exactly buckets 3, 4, 5, 7 and 11 have their option flag set; every other bucket reads 0.
    for (uint32_t i = 0; i < kRenderBucketCount; ++i) {
        const bool option = i == 3 || i == 4 || i == 5 || i == 7 || i == 11;
        EXPECT_EQ(b[i].option, option ? 1u : 0u) << i;
    }
    EXPECT_EQ(g_Clock->initialized, 1u);

    // Bucket 11 begins by clearing depth and stencil: a far quad then passes the depth test.
    Device()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
    b[11].beginCallback(11);
    engine()->FillScreenRect(0, 0, 4, 4, 1, 1, 1, 1);
    // Leaves depth testing on for the tests that follow.
    Device()->SetRenderState(D3DRS_ZENABLE, 1);
}

TEST_F(Engine, NestedFramesBeginAndPresentOnce) {
    engine()->SetClearColor(0x00336699);
    const uint32_t presented = Device()->GetPresentCount();
    // The outer BeginFrame clears to the clear colour, which reads back with an opaque alpha byte,
    // as 0xFF336699.
    ASSERT_EQ(engine()->BeginFrame(1, 0), 1);
    EXPECT_EQ(Pixel(400, 300), 0xFF336699u);
    engine()->SetClearColor(0x00FFFFFF);
    // The nested begin returns 0 and only raises the nesting count, so the white clear colour set
    // above never reaches the buffer.
    EXPECT_EQ(engine()->BeginFrame(1, 0), 0);  // nested: counted, clears nothing
    EXPECT_EQ(engine()->GetFrameNesting(), 2u);
    EXPECT_EQ(Pixel(400, 300), 0xFF336699u);
    EXPECT_EQ(engine()->EndFrame(1), 0);  // inner end: no present
    EXPECT_EQ(Device()->GetPresentCount(), presented);
    // Only the end that brings the nesting back to 0 presents, and only once.
    EXPECT_EQ(engine()->EndFrame(1), 1);
    EXPECT_EQ(Device()->GetPresentCount(), presented + 1);
    EXPECT_EQ(engine()->GetFrameNesting(), 0u);

    engine()->SetSuspended(1);
    // While suspended, BeginFrame refuses with 0 and leaves the nesting at 0.
    EXPECT_EQ(engine()->BeginFrame(1, 0), 0);
    EXPECT_EQ(engine()->GetFrameNesting(), 0u);  // a refused frame is not counted
    engine()->SetSuspended(0);

    engine()->SetWaitForVerticalBlank(1);
    // A frame begun with arguments 0 and 1 and ended with EndFrame(0) succeeds yet adds no
    // present.
    ASSERT_EQ(engine()->BeginFrame(0, 1), 1);
    EXPECT_EQ(engine()->EndFrame(0), 1);  // ended without presenting
    EXPECT_EQ(Device()->GetPresentCount(), presented + 1);
    engine()->SetWaitForVerticalBlank(0);
}

struct FillCase {
    float r, g, b, a;
    uint32_t expected;
};
// Runs on the Engine fixture's device, once for each FillCase.
class FillScreenRect : public Engine, public testing::WithParamInterface<FillCase> {};

TEST_P(FillScreenRect, ConvertsTheColourAndCoversTheRectangle) {
    // Clears the target to black and depth to 1.0, so any pixel the fill misses reads 0xFF000000.
    Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // Zeroed first so the test can see FillScreenRect set the material force mask to all ones.
    CQVRender::Get().Materials().forceMask = 0;
    const FillCase& c = GetParam();
    engine()->FillScreenRect(100, 50, 200, 150, c.r, c.g, c.b, c.a);
    EXPECT_EQ(CQVRender::Get().Materials().forceMask, 0xFFFFFFFFu);
    // The rectangle covers x from 100 up to but not including 200 and y from 50 up to 150: (199,
    // 149) is its last pixel, while (200, 100) and (150, 150) lie just outside and stay black.
    EXPECT_EQ(Pixel(100, 50), c.expected | 0xFF000000u);
    EXPECT_EQ(Pixel(199, 149), c.expected | 0xFF000000u);
    EXPECT_EQ(Pixel(200, 100), 0xFF000000u);
    EXPECT_EQ(Pixel(150, 150), 0xFF000000u);
    uint32_t value = 0;
    Device()->GetRenderState(D3DRS_ZENABLE, &value);
    // The fill leaves depth testing and lighting on afterwards.
    EXPECT_EQ(value, 1u);
    Device()->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, 1u);
}
INSTANTIATE_TEST_SUITE_P(Colours, FillScreenRect,
                         testing::Values(FillCase{1.0f, 0.5f, -0.1f, 1.0f, 0xFF8000u},
                                         FillCase{2.0f, 0.0f, 0.999f, 0.0f, 0xFF00FFu},
                                         FillCase{0.25f, 0.75f, 0.1f, 0.5f, 0x40BF1Au}));

TEST_F(Engine, AmbientColourIsTruncatedAndPacked) {
    // Unlike the fill, ambient channels are truncated, not rounded: alpha 0.25 gives 63 = 0x3F,
    // red 1.0 gives 0xFF, green 0.5 gives 127 = 0x7F, blue 0.999 gives 254 = 0xFE, packed as
    // alpha, red, green, blue.
    engine()->SetAmbientColor(1.0f, 0.5f, 0.999f, 0.25f);
    uint32_t value = 0;
    Device()->GetRenderState(D3DRS_AMBIENT, &value);
    EXPECT_EQ(value, 0x3FFF7FFEu);
    // 2.0 gives 510, kept as 0xFE; -1.0 gives -255, kept as 0x01.
    engine()->SetAmbientColor(2.0f, -1.0f, 0.0f, 1.0f);  // channels masked to 8 bits
    Device()->GetRenderState(D3DRS_AMBIENT, &value);
    EXPECT_EQ(value, 0xFFFE0100u);
    // A level's colour may hold channels that are no number: they are 0.
    const float none = std::numeric_limits<float>::quiet_NaN();
    // Both signs of NaN become 0; only green's 0.5 survives, as 0x7F.
    engine()->SetAmbientColor(none, 0.5f, -none, none);
    Device()->GetRenderState(D3DRS_AMBIENT, &value);
    EXPECT_EQ(value, 0x00007F00u);
}

TEST_F(Engine, ViewPlanesSetTheProjection) {
    auto projection = [] {
        D3DMATRIX m{};
        Device()->GetTransform(D3DTS_PROJECTION, &m);
        return m;
    };
    // After each setter, the projection read back matches Mat4_PerspectiveFov on the current view
    // values, compared byte for byte.
    engine()->SetFarPlane(35000.0f);
    engine()->SetNearPlane(1.5f);
    Matrix expected;
    Mat4_PerspectiveFov(&expected, CQVRender::Get().View().fieldOfView, CQVRender::Get().View().aspectRatio, 1.5f, 35000.0f);
    D3DMATRIX m = projection();
    EXPECT_EQ(std::memcmp(&m, &expected, sizeof m), 0);
    // With fog on, the near plane's projection ends at the fog's far distance.
    CQVRender::Get().View().fogEnabled = 1;
    CQVRender::Get().View().fogFar = 800.0f;
    engine()->SetNearPlane(2.0f);
    Mat4_PerspectiveFov(&expected, CQVRender::Get().View().fieldOfView, CQVRender::Get().View().aspectRatio, 2.0f, 800.0f);
    m = projection();
    EXPECT_EQ(std::memcmp(&m, &expected, sizeof m), 0);
    // SetFarPlane uses its own value even with fog still on: far becomes 4000, not fogFar.
    engine()->SetFarPlane(4000.0f);
    Mat4_PerspectiveFov(&expected, CQVRender::Get().View().fieldOfView, CQVRender::Get().View().aspectRatio, 2.0f, 4000.0f);
    m = projection();
    EXPECT_EQ(std::memcmp(&m, &expected, sizeof m), 0);
    // Fog is turned back off so later tests see the default view.
    CQVRender::Get().View().fogEnabled = 0;
}

TEST_F(Engine, BaseFolderAndTextureOptions) {
    engine()->SetBaseFolder("C:\\Game");
    EXPECT_EQ(engine()->GetBaseFolder(), "C:\\Game");
    // The two values land in the library's settings as format 2 and divisor 4.
    engine()->SetTextureOptions(2, 4);
    EXPECT_EQ(CQVLibrary::Get().Settings().textureFormat, 2u);
    EXPECT_EQ(CQVLibrary::Get().Settings().textureDivisor, 4u);
}

// Declared last: it leaves the engine without a device.
TEST_F(Engine, DeviceThatCannotBeMadeFailsInitWithTheLayersText) {
    // The layer's text, then the platform's reason.
    EXPECT_EQ(engine()->Init(0, 600, 32, 32, 0, s_Window), 0);
    // The refused mode is written width x height, so width 0 and height 600 read 0x600; flags of 0
    // ask for a full-screen device.
    EXPECT_STREQ(engine()->GetErrorText(), "Create Full Screeen Device: display mode 0x600 not available");
    EXPECT_EQ(engine()->Init(640, 480, 32, 32, 0, nullptr), 0);
    // A null window fails with its own reason.
    EXPECT_STREQ(engine()->GetErrorText(), "Create Full Screeen Device: no window");
    // After a failed Init there is no device, so frames are refused with 0 at both ends.
    EXPECT_EQ(engine()->BeginFrame(1, 0), 0);
    EXPECT_EQ(engine()->EndFrame(1), 0);
    engine()->FillScreenRect(0, 0, 10, 10, 1, 1, 1, 1);  // no device: nothing happens
}

}  // namespace
