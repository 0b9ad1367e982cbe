// The game program started as a process, headless.

#include "tests/support/ChildProcess.h"
#include "tests/support/NotAFile.h"
#include "tests/support/VirtualDisplay.h"
#include "tools/content/MovieWriter.h"
#include "tools/fixtures/EmptyActorFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <unistd.h>

extern char** environ;

namespace {

class GameProcess : public testing::Test {
protected:
    std::filesystem::path dir;
    pid_t pid = -1;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("qv_proc_" + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(dir);
    }
    void Start(std::vector<std::string> args) {
        pid = StartProgram("game", std::move(args), dir);
        ASSERT_GT(pid, 0);
    }
    // "init.txt": base folder ".", start scene "Start.qva", the default globals file.
    bool WriteStartFile() {
        std::FILE* f = std::fopen((dir / "init.txt").c_str(), "wb");
        if (f == nullptr) return false;
        std::fputs(".\nStart.qva\n\nProcess Test\n", f);
        return std::fclose(f) == 0;
    }
    // Waits until the game holds a file of this name open (by then, at its
    // logo, its quit handling is in place); false when it ended first or
    // did not get there in time.
    bool WaitForOpenFile(const std::string& name) {
        const std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
        for (int waited = 0; waited <= 20000; waited += 10) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
                const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
                if (!error && target.filename() == name) return true;
            }
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // A logo movie longer than the start takes: four seconds.
    void WriteLongLogo() {
        MovieClip logo;
        logo.settings.width = 64;
        logo.settings.height = 48;
        logo.frameColours.assign(100, 0xFF2080C0u);
        std::string error;
        ASSERT_TRUE(MovieWriter_WriteClip((dir / "Data" / "logo_01.mpg").string(), logo, &error)) << error;
    }
    int WaitExit(int timeoutMs) { return WaitChildExit(pid, timeoutMs); }
    // Starts the game in a window and waits for its end: its status (-1 when
    // it did not end within 20 s: it is then ended) and what it said on
    // standard error.
    std::pair<int, std::string> RunToItsEnd() {
        const auto errors = dir / "stderr.txt";
        pid = StartProgram("game", {"-win=1"}, dir, errors);
        if (pid <= 0) return {-1, "the game did not start"};
        const int status = WaitExit(20000);
        if (status == -1) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
        std::ifstream file(errors);
        return {status, std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>())};
    }
};

// Every failed start ends the program with a non-zero status (not a signal)
// and one line on standard error, so a launcher can tell it from a game
// that ran and quit.
TEST_F(GameProcess, AFailedStartEndsWithFailureAndOneLine) {
    struct Case {
        const char* name;
        const char* removed;    // from a complete game folder; "" keeps it whole
        const char* truncated;  // cut to half its size; "" cuts nothing
        std::vector<std::string> environment;  // changes: "NAME=value" sets, "NAME" removes
        const char* says;
    };
    const Case cases[] = {
        // Started outside a data folder: where it was started, and where to start it.
        {"no start file", "init.txt", "", {},
         "cannot read the start file \"init.txt\": no such file in {dir}; start the game in its data folder, the one "
         "that holds init.txt"},
        {"no library", "DARarezev.edo", "", {}, "cannot read the resource library"},
        {"truncated library", "", "DARarezev.edo", {}, "cannot read the resource library"},
        {"no start scene", "Data/Start.qva", "", {}, "cannot load the actor file"},
        // No OpenGL 3.3: the device cannot be made.
        {"no device", "", "", {"MESA_GL_VERSION_OVERRIDE=3.0"}, "cannot open the graphics device"},
        // A display that cannot be opened, and no headless driver asked for:
        // the window would open where no one sees it.
        {"no display", "", "", {"DISPLAY=:4093", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
         "cannot open the window: no display (DISPLAY=\":4093\" cannot be opened)"},
        // Nor does the toolkit's look for a Wayland session, which needs a
        // runtime folder, add lines of its own.
        {"no display, no runtime folder", "", "", {"DISPLAY=:4093", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"},
         "cannot open the window: no display (DISPLAY=\":4093\" cannot be opened)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(WriteStartFile());
        ASSERT_TRUE(EmptyActorFile_WriteStartContent(dir));
        if (*c.removed) {
            ASSERT_TRUE(std::filesystem::remove(dir / c.removed));
        }
        if (*c.truncated) {
            const auto path = dir / c.truncated;
            std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
        }
        const auto errors = std::filesystem::temp_directory_path() /
                            ("qv_proc_errors_" + std::to_string(::getpid()) + ".txt");
        const ChildEnvironment env(c.environment);
        pid = StartProgram("game", {"-win=1"}, dir, errors, env.Get());
        ASSERT_GT(pid, 0);
        EXPECT_EQ(WaitExit(20000), 1);
        std::ifstream file(errors);
        const std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::filesystem::remove(errors);
        EXPECT_EQ(said.rfind("game: start-up failed: ", 0), 0u) << said;
        std::string says = c.says;
        if (const size_t at = says.find("{dir}"); at != std::string::npos) says.replace(at, 5, dir.string());
        EXPECT_NE(said.find(says), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

// A start scene or globals file that is a named pipe is refused at once, as
// a damaged one is: the game does not wait at its opening for a writer.
TEST_F(GameProcess, AnActorFileThatIsAPipeIsRefusedAtOnce) {
    for (const char* piped : {"Start.qva", "Globals.qva"}) {
        SCOPED_TRACE(piped);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(WriteStartFile());
        ASSERT_TRUE(EmptyActorFile_WriteStartContent(dir));
        const auto pipe = dir / "Data" / piped;
        ASSERT_TRUE(std::filesystem::remove(pipe));
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const auto [status, said] = RunToItsEnd();
        EXPECT_EQ(status, 1) << said;
        EXPECT_NE(said.find(std::string("game: start-up failed: cannot load the actor file \".\\Data\\") + piped +
                            "\": Error - Loading Actors"),
                  std::string::npos)
            << said;
    }
}

// Asked for help the game lists its options and ends; it starts nothing,
// so it needs no "init.txt" and changes no screen mode.
TEST_F(GameProcess, HelpListsTheOptions) {
    for (const char* asking : {"--help", "-h"}) {
        SCOPED_TRACE(asking);
        const std::string command = std::string(std::getenv("QV_BIN_DIR")) + "/game -win=1 " + asking;
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string said;
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, n);
        const int status = ::pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << said;
        for (const char* option : {"-njoin=VALUE", "-tq=0|16|32", "-s=0|1", "-win=0|1 ", "-w=800|1024|1280|1600",
                                   "-h=600|768|960|1200", "-d=16|32", "-ldump=0|1"}) {
            EXPECT_NE(said.find(option), std::string::npos) << option << " in:\n" << said;
        }
        EXPECT_NE(said.find("(default 800)"), std::string::npos) << said;
    }
}

// An option the game does not know is named once on standard error, and
// so is a value the game does not take, with the values it does; the start
// goes on with the rest (here to the missing start file).
TEST_F(GameProcess, UnknownOptionsAreNamedOnce) {
    const auto errors = dir / "errors.txt";
    pid = StartProgram("game", {"-fullscreen", "-win=1", "--fullscreen=1", "-x=2", "bogus", "-w=1000"}, dir, errors);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitExit(20000), 1);
    std::ifstream file(errors);
    const std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t failed = said.find("game: start-up failed: cannot read the start file");
    ASSERT_NE(failed, std::string::npos) << said;
    EXPECT_EQ(said.substr(0, failed),
              "game: unknown option \"-fullscreen\" ignored (game --help lists the options)\n"
              "game: unknown option \"-x=2\" ignored (game --help lists the options)\n"
              "game: unknown option \"bogus\" ignored (game --help lists the options)\n"
              "game: option \"-w=1000\" ignored: it takes -w=800|1024|1280|1600 (game --help lists the options)\n");
}

// A hundred thousand distinct unknown options: the start gets on
// (here to the missing start file), names a screenful of them and counts
// the rest.
TEST_F(GameProcess, ManyUnknownOptionsAreCounted) {
    const auto errors = dir / "errors.txt";
    std::vector<std::string> arguments{"-win=1"};
    for (int i = 0; i < 100000; ++i) arguments.push_back("-o" + std::to_string(i));
    pid = StartProgram("game", arguments, dir, errors);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitExit(120000), 1);
    std::ifstream file(errors);
    const std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 22) << said.substr(0, 4000);
    EXPECT_NE(said.find("game: unknown option \"-o19\" ignored"), std::string::npos) << said.substr(0, 4000);
    EXPECT_NE(said.find("game: 99980 more unknown options ignored\n"), std::string::npos) << said.substr(0, 4000);
    EXPECT_NE(said.find("game: start-up failed: cannot read the start file"), std::string::npos) << said.substr(0, 4000);
}

// A start that fails while the logo movie plays its sound (a refused
// globals file) ends as any failed start does, every time: the movie's
// worker and the streaming thread are out of the sound library, and its
// device closed, before the library's own clean-up at the exit.
TEST_F(GameProcess, AFailedStartDuringTheLogoEndsWithFailureEveryTime) {
    ASSERT_TRUE(WriteStartFile());
    ASSERT_TRUE(EmptyActorFile_WriteStartContent(dir));
    {
        std::ofstream globals(dir / "Data" / "Globals.qva", std::ios::binary | std::ios::trunc);
        globals << "no actor file";
    }
    ASSERT_NO_FATAL_FAILURE(WriteLongLogo());
    // A sound device that plays nowhere, on any machine.
    const ChildEnvironment env({"ALSOFT_DRIVERS=null"});
    const auto errors = dir / "stderr.txt";
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        pid = StartProgram("game", {"-win=1"}, dir, errors, env.Get());
        ASSERT_GT(pid, 0);
        const int status = WaitExit(30000);
        std::ifstream file(errors);
        const std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_EQ(status, 1) << said;
        EXPECT_NE(said.find("game: start-up failed: cannot load the actor file \".\\Data\\Globals.qva\""), std::string::npos)
            << said;
    }
}

TEST_F(GameProcess, RunsUntilAskedToQuit) {
    ASSERT_TRUE(WriteStartFile());
    ASSERT_TRUE(EmptyActorFile_WriteStartContent(dir));
    Start({"-win=1", "-w=1024", "-h=768"});
    // Its quit handling is in place (a signal before it would end the game
    // unserved, on a slow start), and it is still running: it pumps messages
    // and runs frames.
    ASSERT_TRUE(WaitUntilCaught(pid, SIGTERM, 120000));
    ASSERT_EQ(WaitExit(1500), -1);
    ASSERT_GT(pid, 0);
    // The desktop's quit request (here a termination signal) ends it with quit code 0.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(20000), 0);
}

// A quit request that arrives while the game is still starting (here: while
// its logo plays) ends it with quit code 0 once it gets that far.
TEST_F(GameProcess, QuitDuringStartUpIsServed) {
    ASSERT_TRUE(WriteStartFile());
    ASSERT_TRUE(EmptyActorFile_WriteStartContent(dir));
    ASSERT_NO_FATAL_FAILURE(WriteLongLogo());
    const ChildEnvironment env({"ALSOFT_DRIVERS=null"});
    pid = StartProgram("game", {"-win=1", "-w=1024", "-h=768"}, dir, {}, env.Get());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForOpenFile("logo_01.mpg"));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(20000), 0);
}

// A game held where it never looks at a termination signal (here its X
// server stopped answering, as a hung desktop's does) is ended by the last
// resort once its grace has passed: status 0, and the line that says so.
TEST_F(GameProcess, AGameHeldPastItsGraceAfterASignalIsEndedByTheLastResort) {
    const VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no X server (Xvfb, which scripts/install-deps installs) could be started";
    ASSERT_TRUE(WriteStartFile());
    ASSERT_TRUE(EmptyActorFile_WriteStartContent(dir));
    ASSERT_NO_FATAL_FAILURE(WriteLongLogo());
    const ChildEnvironment env({"DISPLAY=" + display.Name(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                "ALSOFT_DRIVERS=null", "QV_QUIT_GRACE_MS=1000"});
    const auto errors = dir / "stderr.txt";
    pid = StartProgram("game", {"-win=1", "-w=800", "-h=600"}, dir, errors, env.Get());
    ASSERT_GT(pid, 0);
    // By its logo the game has set its last resort.
    ASSERT_TRUE(WaitForOpenFile("logo_01.mpg"));
    ASSERT_TRUE(display.Hang(true));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // Only a hung run waits this long.
    const int status = WaitExit(60000);
    display.Hang(false);
    std::ifstream file(errors);
    const std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("game: the game did not end after a termination signal and was ended\n"), std::string::npos)
        << said;
}

// An "init.txt" that is no file (a pipe no one writes to, a link to a
// device that never ends, a folder) ends the start at once, as a missing
// one does, with the line saying what stands there; the game neither
// waits nor reads without end, and a termination signal is not needed.
TEST_F(GameProcess, AStartFileThatIsNoFileEndsTheStartAtOnce) {
    for (const NotAFile& notAFile : kNotAFiles) {
        SCOPED_TRACE(notAFile.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(EmptyActorFile_WriteStartContent(dir));
        ASSERT_TRUE(NotAFile_Make(dir / "init.txt", notAFile.kind));
        const auto [status, said] = RunToItsEnd();
        EXPECT_EQ(status, 1) << said;
        EXPECT_EQ(said, std::string("game: start-up failed: cannot read the start file \"init.txt\": ") + notAFile.why + "\n");
    }
}

}  // namespace
