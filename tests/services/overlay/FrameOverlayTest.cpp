// The frame draws the overlays after the scene, also while paused, and
// shows the frame rate in the top right corner when asked.

#include "actors/characters/CharactersState.h"
#include "apps/game/ActorSystemServices.h"
#include "apps/game/FrameLoop.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/LoadingScreen.h"
#include "services/library/LibraryItem.h"
#include "services/overlay/Overlay.h"
#include "tests/kernel/actors/ActorTestSupport.h"
#include "tests/services/overlay/OverlayTestSupport.h"

#include <deque>

namespace {

// Frame intervals in seconds for the frame clock, popped from the front; an empty queue yields
// 1/50 s, which shows as "FPS: 50.00".
std::deque<double> g_Intervals;

double NextInterval() {
    if (g_Intervals.empty()) return 1.0 / 50.0;
    const double interval = g_Intervals.front();
    g_Intervals.pop_front();
    return interval;
}

class FrameOverlay : public ActorSystemFixture {
protected:
    // The engine is started once for the whole suite, not once per test.
    static void SetUpTestSuite() { OverlayTest_StartEngine(); }
    void SetUp() override {
        ActorSystemFixture::SetUp();
        Font_CreateDefault();
        g_Intervals.clear();
        FrameClock_SetSource(&NextInterval);
        // Font draws record each batch's vertex count in batches.
        g_FontBatchLog = &batches;
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) ASSERT_EQ(FrameStep(system), 1);
    }
    static std::vector<uint32_t> Screen() {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(CQVGraphics::GetInstance()->GetDevice()->ReadBackBuffer(&pixels));
        return pixels;
    }
    static int Ink(const std::vector<uint32_t>& screen, int left, int top, int right, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) count += (screen[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF) != 0;
        return count;
    }
    std::vector<uint32_t> batches;
};

TEST_F(FrameOverlay, FrameRateTextInTheTopRightCorner) {
    const OverlayState& overlay = CQVOverlay::Get().State();
    g_ShowFps = 1;
    Run(60);
    // g_ShowFps on its own queues nothing until g_DeveloperMode is set.
    EXPECT_TRUE(overlay.texts.empty()) << "only while the developer display is on";
    EXPECT_EQ(Ink(Screen(), 0, 0, 800, 600), 0);

    g_DeveloperMode = 1;
    Run(1);
    ASSERT_EQ(overlay.texts.size(), 1u);
    const OverlayText& text = overlay.texts[0];
    EXPECT_EQ(text.text, "FPS: 50.00");
    EXPECT_EQ(text.x, 786.0f);
    EXPECT_EQ(text.y, 10.0f);
    EXPECT_EQ(text.flags, 12u);
    EXPECT_EQ(text.font, Font_GetDefault());
    // The text queued on one frame is drawn with the next frame's overlays.
    Run(1);
    // Drawn with the next frame's overlays, ending at x 786.
    const std::vector<uint32_t> screen = Screen();
    // Ink right up to x 786 and none from 786 on places the text's right end at 786.
    EXPECT_GT(Ink(screen, 700, 10, 786, 22), 20);
    EXPECT_EQ(Ink(screen, 786, 0, 800, 600), 0);
    EXPECT_EQ(Ink(screen, 0, 30, 800, 600), 0);
}

TEST_F(FrameOverlay, ClampedFramesShowAStar) {
    g_DeveloperMode = 1;
    // The 0.1 s interval shows one glyph, a single 6-vertex batch; the 0.5 s and 0.02 s frames add
    // no batch.
    g_Intervals = {0.1, 0.5, 0.02};
    Run(1);
    EXPECT_EQ(batches, (std::vector<uint32_t>{6})) << "one glyph, drawn at once";
    EXPECT_GT(Ink(Screen(), 785, 8, 800, 22), 0);
    Run(2);
    EXPECT_EQ(batches.size(), 1u) << "a stalled frame and a normal one show nothing";
}

TEST_F(FrameOverlay, PausedFramesDrawTheOverlays) {
    CQVEngine* engine = CQVEngine::GetInstance();
    auto* material = new CQVMaterialItem();
    material->material.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
    g_Library.SetItem(9, material);
    system->SetPaused(1, nullptr, 0);
    engine->AddQuad(10, 10, 5, 5, 1, 1, 1, 1, material);
    engine->AddText(100, 100, 1, 1, 1, 1, "Paused", 0);
    Run(1);
    const std::vector<uint32_t> screen = Screen();
    // The 5 x 5 quad inks 25 pixels while paused, and both queues are empty afterwards.
    EXPECT_EQ(Ink(screen, 0, 0, 50, 50), 25);
    EXPECT_GT(Ink(screen, 100, 100, 150, 115), 10);
    EXPECT_TRUE(CQVOverlay::Get().State().quads.empty());
    EXPECT_TRUE(CQVOverlay::Get().State().texts.empty());
    system->SetPaused(0, nullptr, 0);
}

}  // namespace

namespace {

// A level change's loading screen shows its text through the overlay queues.
TEST_F(FrameOverlay, LoadingScreenShowsItsText) {
    ActorSystemServices_Install();
    system->StartLoadingScreen(10);
    // Keeps updating, up to 1000 times, until the loading screen has redrawn at least once.
    for (int i = 0; i < 1000 && g_LoadingScreen.redraws == 0; ++i) system->UpdateLoadingScreen("Loading the level");
    ASSERT_GT(g_LoadingScreen.redraws, 0u);
    system->EndLoadingScreen();
    EXPECT_EQ(batches.size(), 1u);
    // "Loading the level" is 17 glyphs, 17 * 6 = 102 vertices in one batch.
    EXPECT_EQ(batches[0], 6u * 17);
    EXPECT_GT(Ink(Screen(), 0, 0, 800, 600 - 90), 50) << "the text above the bar";
    EXPECT_TRUE(CQVOverlay::Get().State().texts.empty());
}

}  // namespace
