// A quit that comes as any step of the game's start-up begins (the window,
// the graphics context, its shaders and buffers, the sound device, the
// logo, the start content) ends the game there: by itself, status 0,
// neither its last resort nor a failure said, and no later step begun.

#include "tests/support/ChildProcess.h"
#include "tests/support/TestFolder.h"
#include "tools/content/MovieWriter.h"
#include "tools/fixtures/EmptyActorFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every step of a start with a logo, in order ("black frame" once for each
// of the two frames before anything shows).
const std::vector<std::string> kSteps = {
    "window",           "engine",       "graphics context", "graphics functions", "gamma shader",
    "vertex arrays",    "back buffer",  "ramp pass",        "sound device",       "black frame",
    "black frame",      "logo movie",   "text table",       "actor system",       "resource library",
    "logo",             "device preparations", "start content", "rest of the logo", "content preparations",
    "message loop",
};

// The steps the game's trace on standard error says it began.
std::vector<std::string> TracedSteps(const std::string& said) {
    std::vector<std::string> steps;
    std::istringstream lines(said);
    const std::string mark = "game: start step \"";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(mark, 0) == 0) steps.push_back(line.substr(mark.size(), line.find('"', mark.size()) - mark.size()));
    }
    return steps;
}

class QuitAtAStartStep : public testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        dir = TestFolder_Path("qv_steps_");
        fs::remove_all(dir);
        ASSERT_TRUE(EmptyActorFile_WriteStartContent(dir));
        std::ofstream(dir / "init.txt") << ".\nStart.qva\n\nSteps\n";
        MovieClip logo;
        logo.settings.width = 32;
        logo.settings.height = 24;
        logo.frameColours.assign(10, 0xFF2080C0u);
        std::string error;
        ASSERT_TRUE(MovieWriter_WriteClip((dir / "Data" / "logo_01.mpg").string(), logo, &error)) << error;
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            WaitChildExit(pid, 5000);
        }
        fs::remove_all(dir);
    }

    fs::path dir;
    pid_t pid = -1;
};

TEST_P(QuitAtAStartStep, EndsTheStartThere) {
    const std::string& step = kSteps[GetParam()];
    // The logo's frames follow the run's own clock, not the wall clock.
    const ChildEnvironment env({"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "QV_FRAME_STEP=0.02",
                                "QV_START_TRACE=1", "QV_QUIT_AT_START_STEP=" + step});
    pid = StartProgram("game", {"-win=1", "-w=800", "-h=600"}, dir, dir / "stderr.txt", env.Get());
    ASSERT_GT(pid, 0);
    // Only a hung run waits this long.
    const int status = WaitChildExit(pid, 120000);
    std::ifstream file(dir / "stderr.txt");
    const std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said.find("did not end after a termination signal"), std::string::npos) << said;
    EXPECT_EQ(said.find("start-up failed"), std::string::npos) << said;
    // The steps before the first of that name, and none from it on.
    const auto end = kSteps.begin() + static_cast<std::ptrdiff_t>(GetParam());
    EXPECT_EQ(TracedSteps(said), std::vector<std::string>(kSteps.begin(), end)) << said;
}

// Each step where a quit leaves the start in a state of its own: before the
// window, at each step of the graphics device (nothing made, the context
// alone, its objects in part, the device whole), before the sound device,
// in the black frames, at a step of the start itself, and at the message
// loop, whose row sees every step go by.
std::vector<size_t> RowsOf(const std::vector<std::string>& names) {
    std::vector<size_t> rows;
    for (const std::string& name : names)
        rows.push_back(static_cast<size_t>(std::find(kSteps.begin(), kSteps.end(), name) - kSteps.begin()));
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Steps, QuitAtAStartStep,
                         testing::ValuesIn(RowsOf({"window", "graphics context", "graphics functions", "gamma shader",
                                                   "vertex arrays", "back buffer", "ramp pass", "sound device",
                                                   "black frame", "logo movie", "message loop"})),
                         [](const testing::TestParamInfo<size_t>& info) {
                             std::string name = kSteps[info.param];
                             for (char& c : name) c = c == ' ' ? '_' : c;
                             return name;
                         });

}  // namespace
