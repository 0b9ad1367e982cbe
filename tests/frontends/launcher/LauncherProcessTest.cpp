// The launcher program started as a user would, in a folder with its menu.

#include "tests/frontends/launcher/LauncherFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NotAFile.h"
#include "tests/support/VirtualDisplay.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The processes a process has started and not yet reaped.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(file, stat) || stat.rfind(')') == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + stat.rfind(')') + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            children.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
    }
    return children;
}

// True once a process has ended (gone, or ended and waiting to be reaped).
bool HasEnded(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat) || stat.rfind(')') == std::string::npos) return true;
    return stat[stat.rfind(')') + 2] == 'Z';
}

class LauncherProcess : public LauncherFolderTest {
protected:
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            WaitChildExit(pid, 10000);
        }
        LauncherFolderTest::TearDown();
    }
    // The launcher's exit status, or -1 when it did not end in time: it is
    // then ended, with what it started, so the next case starts afresh.
    int WaitForEnd(int timeoutMs) {
        const int status = WaitChildExit(pid, timeoutMs);
        if (status < 0) {
            for (pid_t child : ChildrenOf(pid)) ::kill(child, SIGKILL);
            ::kill(pid, SIGKILL);
            WaitChildExit(pid, 10000);
        }
        return status;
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

// A start-up file that is refused ends the launcher with status 1 and a
// message that names the file and why, rather than a menu with nothing to show.
TEST_F(LauncherProcess, ARefusedStartUpFileEndsItWithFailureAndSaysWhy) {
    LauncherMenu menu;
    menu.background = "menu.bmp";
    menu.buttons = {"play.btn"};
    LauncherButton play;
    play.imageNormal = "play_lo.bmp";
    const struct {
        const char* name;
        size_t backgroundBytes;  // those kept of the 640 x 480 picture's, 0: all
        const char* hover;
        const char* says;
    } cases[] = {
        {"a background cut short", 640 * 3 * 200, "null",
         "Ambrel: Error creating offscreen! exiting...\nshellmedia\\menu.bmp: the file ends before its last row of pixels.\n"},
        {"a button's picture missing", 0, "gone.bmp",
         "Ambrel: Error loading button!\nshellmedia\\play.btn, line 2: the picture shellmedia\\gone.bmp is refused: no "
         "such file.\n"},
    };
    const auto errors = root / "errors.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root / "shellmedia");
        WritePicture("menu.bmp", 640, 480, 0x204060);
        WritePicture("play_lo.bmp", 200, 40, 0x00C000);
        if (c.backgroundBytes != 0) std::filesystem::resize_file(root / "shellmedia" / "menu.bmp", c.backgroundBytes);
        play.imageHover = c.hover;
        WriteButton("play.btn", play);
        WriteMenu(menu);
        const ChildEnvironment env({"SDL_VIDEODRIVER=offscreen"});
        pid = StartProgram("Ambrel", {}, root, errors, env.Get());
        ASSERT_GT(pid, 0);
        EXPECT_EQ(WaitForEnd(20000), 1);
        std::ifstream file(errors);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), c.says);
    }
}

// What stands in the place of the menu's icon, cursors, button sounds and
// start-up movie without being a file (a pipe no one writes to, a link to
// a device that never ends, a folder) is refused at once: the launcher
// names each refused cursor and the movie with what stands there, shows
// its menu, and ends at a termination signal.
TEST_F(LauncherProcess, FilesThatAreNoFilesAreRefusedAndItRunsAndEnds) {
    for (const NotAFile& notAFile : kNotAFiles) {
        SCOPED_TRACE(notAFile.name);
        std::filesystem::remove_all(root / "shellmedia");
        WritePicture("menu.bmp", 640, 480, 0x204060);
        WritePicture("play_lo.bmp", 200, 40, 0x00C000);
        for (const char* file : {"menu.ico", "normal.cur", "hover.cur", "over.wav", "click.wav", "intro.mpg"})
            ASSERT_TRUE(NotAFile_Make(root / "shellmedia" / file, notAFile.kind));
        LauncherButton play;
        play.imageNormal = "play_lo.bmp";
        play.posX = play.rectLeft = play.posY = play.rectTop = 100;
        play.rectRight = play.rectBottom = 300;
        play.soundHover = "over.wav";
        play.soundClick = "click.wav";
        WriteButton("play.btn", play);
        LauncherMenu menu;
        menu.icon = "menu.ico";
        menu.cursorNormal = "normal.cur";
        menu.cursorHover = "hover.cur";
        menu.background = "menu.bmp";
        menu.movies = {"intro.mpg"};
        menu.playMovie = "true";
        menu.buttons = {"play.btn"};
        WriteMenu(menu);
        const auto errors = root / "errors.txt";
        const ChildEnvironment env({"SDL_VIDEODRIVER=offscreen"});
        pid = StartProgram("Ambrel", {}, root, errors, env.Get());
        ASSERT_GT(pid, 0);
        const std::string why = notAFile.why;
        const std::string expected = "Ambrel: Failed cursor 1\nshellmedia\\normal.cur: " + why +
                                     ".\nAmbrel: Failed cursor 2\nshellmedia\\hover.cur: " + why +
                                     ".\nError: IDS_CANT_RENDER_FILE -> shellmedia\\intro.mpg\nshellmedia\\intro.mpg: " +
                                     why + ".\n";
        std::string said;
        for (int waited = 0; waited < 20000 && said.size() < expected.size(); waited += 50) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream file(errors);
            said.assign(std::istreambuf_iterator<char>(file), {});
        }
        // The menu runs: the launcher is still there a moment later, its
        // quit handling in place.
        EXPECT_TRUE(WaitUntilCaught(pid, SIGTERM, 120000)) << said;
        EXPECT_EQ(WaitChildExit(pid, 500), -1) << said;
        if (pid > 0) {
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
            EXPECT_EQ(WaitForEnd(10000), 0);
        }
        std::ifstream file(errors);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), expected);
    }
}

// A name read from a file reaches standard error as text: its control
// characters (ESC, a bell) escaped as \xHH; the launcher's files are
// Windows-1252, so the byte 0x9B is the character it stands for there.
TEST_F(LauncherProcess, NamesInItsMessagesComeAsText) {
    LauncherMenu menu;
    menu.background = "\x1B]0;x\x07\x9B" "2J.bmp";
    WriteMenu(menu);
    const auto errors = root / "errors.txt";
    const ChildEnvironment env({"SDL_VIDEODRIVER=offscreen"});
    pid = StartProgram("Ambrel", {}, root, errors, env.Get());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForEnd(20000), 1);
    std::ifstream file(errors);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}),
              "Ambrel: Error creating offscreen! exiting...\nshellmedia\\\\x1B]0;x\\x07\xE2\x80\xBA" "2J.bmp: no such file.\n");
}

// A termination signal ends the launcher while a message box waits for a
// click, as it does in the menu: the box goes, no other box follows, and
// the launcher ends with the status it would have had. The box is the
// desktop's opener's, a stand-in that waits until it is ended, on a
// virtual display (an X server's own boxes wait alike).
TEST_F(LauncherProcess, ASignalEndsItWhileAMessageBoxWaits) {
    const VirtualDisplay display("1024x768x24");
    if (display.Name().empty()) GTEST_SKIP() << "no X server (Xvfb) to show message boxes on";
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_symlink(StandIn(), root / "bin" / "zenity");
    const char* path = std::getenv("PATH");
    const struct {
        const char* name;
        int signal;
        int status;  // a start-up failure's box ends the launcher as a failure
    } cases[] = {{"a cursor that is refused", SIGTERM, 0}, {"a button that is refused", SIGINT, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root / "shellmedia");
        std::filesystem::remove(RecordPath());
        WritePicture("menu.bmp", 640, 480, 0x204060);
        WriteText(root / "shellmedia" / "broken.cur", "not a cursor");
        LauncherMenu menu;
        menu.background = "menu.bmp";
        if (c.status == 0) {
            // Both cursors fail: after the first box no second one shows.
            menu.cursorNormal = menu.cursorHover = "broken.cur";
        } else {
            menu.buttons = {"gone.btn"};
        }
        WriteMenu(menu);
        const ChildEnvironment env({"DISPLAY=" + display.Name(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "QV_RECORD_WAIT=1",
                                    "PATH=" + (root / "bin").string() + ":" + (path != nullptr ? path : "")});
        pid = StartProgram("Ambrel", {}, root, root / "errors.txt", env.Get());
        ASSERT_GT(pid, 0);
        // The box is up once the opener recorded its start, or once a
        // process of the launcher's (the X server's box) has stayed a second.
        std::vector<pid_t> boxes;
        StandInRecord record;
        for (int waited = 0; waited < 30000 && boxes.empty(); waited += 500) {
            const std::vector<pid_t> before = ChildrenOf(pid);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (std::filesystem::exists(RecordPath()) || (!before.empty() && ChildrenOf(pid) == before)) boxes = ChildrenOf(pid);
        }
        ASSERT_FALSE(boxes.empty()) << "no message box showed";
        if (WaitForRecord(&record, 0)) {
            EXPECT_EQ(record.program, "zenity");
            // The box's title is the program's name.
            const auto title = std::find(record.arguments.begin(), record.arguments.end(), "--title");
            ASSERT_NE(title, record.arguments.end());
            ASSERT_NE(title + 1, record.arguments.end());
            EXPECT_EQ(*(title + 1), "Ambrel");
        }

        ASSERT_EQ(::kill(pid, c.signal), 0);
        EXPECT_EQ(WaitForEnd(10000), c.status);
        for (pid_t box : boxes) {
            bool ended = false;
            for (int waited = 0; waited < 2000 && !(ended = HasEnded(box)); waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(ended) << "the box's process " << box << " stayed";
            if (!ended) ::kill(box, SIGKILL);
        }
    }
}

}  // namespace
