// Draws prepared ahead, on a device of their own: the draw states the
// device records (what a software driver builds code for) and the driver's
// own code, which a prepared draw must leave nothing to build for.

#include "DeviceFixture.h"
#include "DriverBuilds.h"
#include "tests/support/WindowMessages.h"

#include <SDL2/SDL.h>

#include <functional>
#include <string>

namespace {

constexpr int kWidth = 32, kHeight = 24;

// A window and a device made for the test alone: a new device's vertex
// arrays have seen no draw yet. The binary's shared device keeps its GL
// context: the one current before is made current again after.
class PreparedDraw : public testing::Test {
protected:
    void SetUp() override {
        m_OuterWindow = SDL_GL_GetCurrentWindow();
        m_OuterContext = SDL_GL_GetCurrentContext();
        std::string error;
        m_System = PlatformGraphicsSystem::Create(&error);
        ASSERT_NE(m_System, nullptr) << error;
        ASSERT_TRUE(Platform_RegisterClass(PlatformWindowClass{"PreparedDraw", IgnoreMessages}));
        m_Window = Platform_CreateWindow("PreparedDraw", "PreparedDraw", 0, 0, kWidth, kHeight);
        ASSERT_NE(m_Window, nullptr) << Platform_GetError();
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
        parameters.EnableAutoDepthStencil = 1;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(m_System->CreateDevice(0, D3DDEVTYPE_HAL, m_Window, 0x24, &parameters, &m_Device), D3D_OK)
            << m_System->GetLastError();
        m_Device->SetRenderState(D3DRS_LIGHTING, 0);
        m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    void TearDown() override {
        if (m_Device != nullptr) m_Device->Release();
        if (m_Window != nullptr) Platform_DestroyWindow(m_Window);
        delete m_System;
        if (m_OuterContext != nullptr) SDL_GL_MakeCurrent(m_OuterWindow, m_OuterContext);
    }
    void DrawQuad(D3DCOLOR color) {
        const ScreenVertex quad[4] = {{0, 0, 0.5f, 1, color, 0, 0}, {8, 0, 0.5f, 1, color, 1, 0},
                                      {0, 8, 0.5f, 1, color, 0, 1}, {8, 8, 0.5f, 1, color, 1, 1}};
        m_Device->SetVertexShader(kScreenFvf);
        ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
    }
    uint32_t StatesBuiltInDraws() const { return m_Device->GetStatistics().drawStatesBuiltInDraws; }
    PlatformTexture* Texture(D3DFORMAT format, uint32_t size, uint32_t levels) {
        PlatformTexture* texture = nullptr;
        EXPECT_EQ(m_Device->CreateTexture(size, size, levels, 0, format, D3DPOOL_MANAGED, &texture), D3D_OK);
        return texture;
    }

    SDL_Window* m_OuterWindow = nullptr;
    SDL_GLContext m_OuterContext = nullptr;
    PlatformGraphicsSystem* m_System = nullptr;
    HWND m_Window = nullptr;
    PlatformDevice* m_Device = nullptr;
};

// A state the driver builds code for, in two settings: the first prepared
// before its draw, the second drawn unprepared.
struct StateRow {
    const char* name;
    std::function<void(PlatformDevice*, int setting)> set;
};

// Each draw state prepared is not built again by its draw; one nothing
// prepared is, once. What only feeds numbers to the driver's code (a
// colour, the texture factor, the stencil reference, the viewport) makes
// no state of its own.
TEST_F(PreparedDraw, DrawStatesPreparedAreNotBuiltInTheirDraws) {
    PlatformTexture* plain = Texture(D3DFMT_A8R8G8B8, 8, 1);
    PlatformTexture* mipped = Texture(D3DFMT_A8R8G8B8, 8, 0);
    PlatformTexture* small = Texture(D3DFMT_A4R4G4B4, 8, 1);
    m_Device->SetTexture(0, plain);
    const StateRow rows[] = {
        {"addressing", [](PlatformDevice* d, int s) { d->SetTextureStageState(0, D3DTSS_ADDRESSU, s ? D3DTADDRESS_MIRROR : D3DTADDRESS_CLAMP); }},
        {"filter", [](PlatformDevice* d, int s) { d->SetTextureStageState(0, s ? D3DTSS_MIPFILTER : D3DTSS_MAGFILTER, D3DTEXF_LINEAR); }},
        {"texture", [&](PlatformDevice* d, int s) { d->SetTexture(0, s ? small : mipped); }},
        {"blending", [](PlatformDevice* d, int s) {
             d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
             d->SetRenderState(D3DRS_DESTBLEND, s ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
         }},
        {"depth test", [](PlatformDevice* d, int s) {
             d->SetRenderState(D3DRS_ZENABLE, 1);
             d->SetRenderState(D3DRS_ZFUNC, s ? D3DCMP_GREATER : D3DCMP_NOTEQUAL);
         }},
        {"stencil", [](PlatformDevice* d, int s) {
             d->SetRenderState(D3DRS_STENCILENABLE, 1);
             d->SetRenderState(D3DRS_STENCILPASS, s ? D3DSTENCILOP_INCR : D3DSTENCILOP_REPLACE);
         }},
        {"colour mask", [](PlatformDevice* d, int s) { d->SetRenderState(D3DRS_COLORWRITEENABLE, s ? 1u : 7u); }},
    };
    for (const StateRow& row : rows) {
        row.set(m_Device, 0);
        const uint32_t before = StatesBuiltInDraws();
        m_Device->SetVertexShader(kScreenFvf);
        EXPECT_EQ(m_Device->PrepareDraw(), D3D_OK);
        DrawQuad(0xFF808080);
        EXPECT_EQ(StatesBuiltInDraws(), before) << row.name << ": prepared";
        row.set(m_Device, 1);
        DrawQuad(0xFF808080);
        EXPECT_EQ(StatesBuiltInDraws(), before + 1) << row.name << ": unprepared";
        DrawQuad(0xFF404040);
        m_Device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF102030);
        m_Device->SetRenderState(D3DRS_STENCILREF, 3);
        const D3DVIEWPORT8 viewport{2, 2, 16, 16, 0.0f, 1.0f};
        m_Device->SetViewport(&viewport);
        DrawQuad(0xFF202020);
        EXPECT_EQ(StatesBuiltInDraws(), before + 1) << row.name << ": numbers only";
    }
    m_Device->SetTexture(0, nullptr);
    for (PlatformTexture* texture : {plain, mipped, small}) texture->Release();
}

// A draw prepared on a new device, before its vertex arrays had changed
// much, leaves the driver nothing to build when it is drawn after many
// draws of other vertex formats, as a level's first frame draws it after
// the loading screen, the text and the other materials. (Mesa arranges an
// array object's vertex buffers one way while it is new and another once
// it has changed often, and builds its vertex code for the arrangement.)
TEST_F(PreparedDraw, APreparedDrawLeavesTheDriverNothingToBuildAfterOtherFormats) {
    m_Device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    m_Device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    m_Device->SetVertexShader(kColorFvf);
    const uint64_t start = DriverBuilds();
    ASSERT_EQ(m_Device->PrepareDraw(), D3D_OK);
    if (DriverBuilds() == start) GTEST_SKIP() << "the driver builds no code of its own (not llvmpipe)";
    m_Device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    struct Wide {
        float x, y, z;
        float n[3];
        D3DCOLOR color;
        float uv[4];
    };
    const Wide tri[3] = {{-1, 1, 0.5f, {0, 0, 1}, 0xFFFFFFFF, {}}, {3, 1, 0.5f, {0, 0, 1}, 0xFFFFFFFF, {}},
                         {-1, -3, 0.5f, {0, 0, 1}, 0xFFFFFFFF, {}}};
    const uint32_t formats[] = {D3DFVF_XYZ, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DFVF_XYZ | D3DFVF_NORMAL,
                                D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, D3DFVF_XYZ | D3DFVF_TEX1, kScreenFvf};
    for (uint32_t fvf : formats) {
        m_Device->SetVertexShader(fvf);
        ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(Wide)), D3D_OK);
    }
    m_Device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    m_Device->SetVertexShader(kColorFvf);
    const ColorVertex drawn[3] = {{-1, 1, 0.5f, 0xFF00FF00}, {3, 1, 0.5f, 0xFF00FF00}, {-1, -3, 0.5f, 0xFF00FF00}};
    const uint64_t before = DriverBuilds();
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, drawn, sizeof(ColorVertex)), D3D_OK);
    EXPECT_EQ(DriverBuilds(), before);
    EXPECT_EQ(m_Device->GetStatistics().drawStatesBuiltInDraws, 6u) << "the six other formats";
}

}  // namespace
