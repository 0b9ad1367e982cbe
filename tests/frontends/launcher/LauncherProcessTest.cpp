// The launcher program started as a user would, in a folder with its menu.

#include "tests/frontends/launcher/LauncherFixture.h"
#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

class LauncherProcess : public LauncherFolderTest {
protected:
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            WaitChildExit(pid, 10000);
        }
        LauncherFolderTest::TearDown();
    }
    pid_t pid = -1;
};

// Without a display, and no headless driver asked for, the menu would open
// where no one sees it: the launcher ends with status 1 and one line on
// standard error. Asked for by name, the headless driver runs the menu (this
// one, without a background picture, fails at its start-up, which also ends
// the launcher with status 1).
TEST_F(LauncherProcess, WithoutADisplayItEndsWithFailureAndOneLine) {
    struct Case {
        const char* name;
        std::vector<std::string> environment;  // changes: "NAME=value" sets, "NAME" removes
        int status;
        const char* says;
        bool menu = true;
        int lines = 1;
    };
    const Case cases[] = {
        {"display that cannot be opened",
         {"DISPLAY=:4093", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
         1,
         "Ambrel: Could not open the menu window: no display (DISPLAY=\":4093\" cannot be opened)"},
        {"no display set",
         {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
         1,
         "Ambrel: Could not open the menu window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"headless asked for", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=offscreen"}, 1,
         "Ambrel: Error creating offscreen! exiting..."},
        // The messages that say the launcher exits are failures, and its
        // status says so to whoever started it.
        {"no menu description", {"SDL_VIDEODRIVER=offscreen"}, 1,
         "Ambrel: Error! Did not find .shl file. Exiting...\nAmbrel: Error creating context", false, 2},
    };
    const auto errors = root / "errors.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root / "shellmedia");
        if (c.menu) WriteMenu(LauncherMenu{});
        const ChildEnvironment env(c.environment);
        pid = StartProgram("Ambrel", {}, root, errors, env.Get());
        ASSERT_GT(pid, 0);
        EXPECT_EQ(WaitChildExit(pid, 20000), c.status);
        std::ifstream file(errors);
        const std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.lines) << said;
    }
}

}  // namespace
