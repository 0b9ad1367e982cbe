// The sample game in a real window on an X display (a virtual one of the
// test's own), as `make run` opens it on a desktop: what a recorded input's
// capture saves is what the window shows.

#include "tests/support/ChildProcess.h"
#include "tests/support/ResetGlobals.h"
#include "tests/support/Scenario.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/tools/sampledata/SampleMissionTestSupport.h"
#include "tools/sampledata/SampleData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1024, kHeight = 768;
// The title "init.txt" gives the sample's window.
constexpr const char* kTitle = "QV Engine Sample";

// The main menu shows from the first frames and stays as it is while no key
// or mouse moves: the capture thirty frames in, at the window's own size,
// holds the window's pixels as it shows them after (the capture's last row
// and column repeat the ones before them, as the capture samples). Its gold
// title and blue buttons are there, not a black screen: a window's buffer
// is not read after the picture was handed to the display.
TEST(SampleWindow, ACaptureInAWindowOnAnXDisplayHoldsWhatTheWindowShows) {
    const VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no X server (Xvfb, which scripts/install-deps installs) could be started";
    Scenario scenario("WindowCapture", kWidth, kHeight, {kWidth, kHeight});
    sample_mission::WriteMenuSample(scenario);
    ScenarioInput input;
    input.Capture(30, "window.tga", kWidth, kHeight);
    const fs::path replay = scenario.Folder() / "window-input.txt";
    std::ofstream(replay, std::ios::binary) << input.Text();

    // The game runs on, showing the menu, until it is told to end.
    const ChildEnvironment env({"DISPLAY=" + display.Name(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                "QV_FRAME_STEP=0.0333333", "QV_INPUT_REPLAY=" + replay.string(), "QV_INPUT_RECORD"});
    const fs::path errors = scenario.Folder() / "stderr.txt";
    pid_t game = StartProgram("game", {"-win=1", "-w=" + std::to_string(kWidth), "-h=" + std::to_string(kHeight), "-s=0"},
                              scenario.Folder(), errors, env.Get());
    ASSERT_GT(game, 0);
    const fs::path capture = scenario.Folder() / "window.tga";
    int ended = -1;
    for (int waited = 0; waited < 120000 && !fs::exists(capture) && ended < 0; waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = WaitChildExit(game, 0);
    }
    CapturedImage shown;
    std::string shownError;
    const bool looked = ended < 0 && display.Shows(kTitle, &shown, &shownError);
    if (game > 0) {
        ::kill(game, SIGTERM);
        if (WaitChildExit(game, 20000) < 0) {
            ::kill(game, SIGKILL);
            WaitChildExit(game, 10000);
        }
    }
    ASSERT_LT(ended, 0) << "the game ended early: " << scenario.ReadText("stderr.txt");
    ASSERT_TRUE(looked) << shownError;

    CapturedImage captured;
    std::string error;
    ASSERT_TRUE(scenario.LoadCapture(&captured, &error, "window.tga")) << error;
    ASSERT_EQ(shown.width, static_cast<uint32_t>(kWidth));
    ASSERT_EQ(shown.height, static_cast<uint32_t>(kHeight));
    ASSERT_EQ(captured.width, shown.width);
    ASSERT_EQ(captured.height, shown.height);
    EXPECT_GT(shown.Brightness(0, 0, kWidth, kHeight), 20.0) << "the window shows nothing";
    int differing = 0;
    for (uint32_t y = 0; y + 1 < shown.height; ++y)
        for (uint32_t x = 0; x + 1 < shown.width; ++x)
            differing += (captured.At(x, y) & 0xFFFFFFu) != (shown.At(x, y) & 0xFFFFFFu);
    EXPECT_EQ(differing, 0) << "the capture: " << Scenario::WriteOutput("capture.png", captured)
                            << "; the window: " << Scenario::WriteOutput("window.png", shown);
}

}  // namespace
