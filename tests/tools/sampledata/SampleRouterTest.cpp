// The router on the sample as `make router` starts it: the folder `make run`
// plays, with what the launcher's tool adds to it as an installation has it
// (the product's settings key naming the folder, the game program in it as
// "game", and the router's "qvroute.ini" as the README shows it).

#include "tests/support/ChildProcess.h"
#include "tests/support/Scenario.h"
#include "tests/tools/sampledata/SampleMissionTestSupport.h"
#include "tools/launcherdata/LauncherData.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kShotWidth = 320, kShotHeight = 240;

// Pixels of the rectangle in the menus' gold: red and green well above blue.
int Gold(const CapturedImage& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    int count = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t p = image.At(x, y);
            count += ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) > 130 && (p & 0xFF) < 120;
        }
    return count;
}

// Waits until every writer of the pipe has closed it (what a program
// started with the pipe as its standard output keeps open while it runs);
// false when one still holds it after the time.
bool WaitForPipeEnd(int pipe, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd waiting{pipe, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
        if (::read(pipe, buffer, sizeof buffer) <= 0) return true;
    }
}

// The router started in the folder, with no arguments, as `make router`
// starts it: its standard output a pipe that the game it starts inherits,
// its standard error (and the game's) into a file of the folder. Its exit
// status, or -1.
int RunRouter(const fs::path& folder, char* const* env, int* output) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    const char* bin = std::getenv("QV_BIN_DIR");
    const std::string router = std::string(bin != nullptr ? bin : ".") + "/QVRoute";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(router.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, router.c_str(), &actions, nullptr, argv, env);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    *output = ends[0];
    return spawned == 0 ? WaitChildExit(pid, 60000) : -1;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The router started in the sample folder finds the product installed
// there, starts the built game in it and ends with status 0; the game shows
// the main menu, as `make run` does, until it is told to quit.
TEST(SampleRouter, StartsTheBuiltGameInTheSampleFolder) {
    Scenario scenario("Router", kShotWidth, kShotHeight);
    sample_mission::WriteMenuSample(scenario);
    if (HasFatalFailure()) return;
    const fs::path folder = scenario.Folder();
    const std::string config = (folder / "config").string();
    const char* bin = std::getenv("QV_BIN_DIR");
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string before = previous != nullptr ? previous : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::string error;
    const bool written = LauncherData_WriteSample(folder, std::string(bin != nullptr ? bin : ".") + "/game", &error);
    if (previous != nullptr)
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(ReadText(folder / "qvroute.ini"),
              "company = \"Marn QV\"\nproduct = Corvane\nfirst = setup\nsecond = game\n");
    // Written again, as each `make router` does, it takes the place of the
    // link it made.
    ASSERT_TRUE(LauncherData_WriteSample(folder, std::string(bin != nullptr ? bin : ".") + "/game", &error)) << error;

    ScenarioInput input;
    input.Capture(4, "menu.tga", kShotWidth, kShotHeight).Quit(5);
    scenario.UseInput(input);
    const ChildEnvironment env({"XDG_CONFIG_HOME=" + config, "QV_FRAME_STEP=0.0333333", "QV_INPUT_REPLAY=" +
                                (folder / "input.txt").string(), "QV_INPUT_RECORD"});
    int output = -1;
    EXPECT_EQ(RunRouter(folder, env.Get(), &output), 0) << ReadText(folder / "errors.txt");
    ASSERT_GE(output, 0);
    const bool ended = WaitForPipeEnd(output, std::chrono::milliseconds(120000));
    ::close(output);
    ASSERT_TRUE(ended) << "the game did not end";

    CapturedImage menu;
    ASSERT_TRUE(scenario.LoadCapture(&menu, &error, "menu.tga"))
        << "the game did not run in the sample folder: " << error << "\n" << ReadText(folder / "errors.txt");
    EXPECT_GT(Gold(menu, 80, 40, 240, 64), 200) << "the main menu's title: " << Scenario::WriteOutput("menu.png", menu);
}

}  // namespace
