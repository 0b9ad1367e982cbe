// The sample level as `make run` plays it, with keys pushed into the game's
// input: its player character is the master Player's, so holding I, J, K
// and L switches the developer mode on and F12 then shows the frame rate in
// the top right corner of the screen.

#include "tests/support/ResetGlobals.h"
#include "tests/support/Scenario.h"
#include "tests/support/ScenarioInput.h"
#include "tools/sampledata/SampleData.h"

#include <gtest/gtest.h>

namespace {

// Captures scale the game's 800 x 600 screen down to this size.
constexpr int kCaptureWidth = 640, kCaptureHeight = 480;

// Near-white pixels in the top right corner, where the counter stands.
int WhiteTopRight(const CapturedImage& image) {
    int count = 0;
    for (uint32_t y = 0; y < 30; ++y) {
        for (uint32_t x = kCaptureWidth - 150; x < kCaptureWidth; ++x) {
            const uint32_t p = image.At(x, y);
            count += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
        }
    }
    return count;
}

TEST(SamplePlayer, TheDeveloperChordShowsTheFrameRateInTheSampleLevel) {
    Scenario scenario("SamplePlayerChord", kCaptureWidth, kCaptureHeight);
    SampleOptions options;
    options.start = SAMPLE_START_TOUR;
    options.fixedCamera = true;
    options.shot = SampleShot_LightMap();
    options.captures = {{0.5f, "before.tga"}, {3.0f, "after.tga"}};
    options.captureWidth = kCaptureWidth;
    options.captureHeight = kCaptureHeight;
    std::string error;
    ASSERT_TRUE(SampleData_Write(scenario.Folder(), options, &error)) << error;
    ResetGlobals();

    // After the level's start and the Player's first 0.4 s: the chord,
    // then F12.
    ScenarioInput input;
    for (const char* key : {"I", "J", "K", "L"}) input.Hold(key, 60, 65);
    input.Hold("F12", 65, 70);
    scenario.UseInput(input);
    ASSERT_EQ(scenario.Run(0.02, 120000, {"-s=0"}), 0) << scenario.ErrorOutput();

    CapturedImage before, after;
    ASSERT_TRUE(scenario.LoadCapture(&before, &error, "before.tga")) << error;
    ASSERT_TRUE(scenario.LoadCapture(&after, &error, "after.tga")) << error;
    ASSERT_EQ(before.pixels.size(), static_cast<size_t>(kCaptureWidth * kCaptureHeight));
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    EXPECT_EQ(WhiteTopRight(before), 0) << "no counter before the chord";
    EXPECT_GT(WhiteTopRight(after), 12) << "\"FPS: ...\" in white";
}

}  // namespace
