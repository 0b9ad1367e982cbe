// The game program in a window on a desktop: a real window manager
// (openbox, then jwm, each as its system settings have it) on a 2560 x 1440
// virtual display, the pointer moved and pressed as a mouse does.
// `game -win=1 -w=1024 -h=768` opens a window of that client size centred
// on the screen, which the desktop never takes for a full-screen one; a title-bar
// drag with the focus on another window moves it as far as the drag and no
// further; and its close button ends the game with status 0.

#include "tests/support/ChildProcess.h"
#include "tests/support/VirtualDisplay.h"
#include "tools/fixtures/EmptyActorFile.h"

#include <gtest/gtest.h>
// After the test framework: the X headers define words such as None and Bool.
#include "tests/support/Desktop.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1024, kHeight = 768;

DesktopPoint operator+(DesktopPoint a, DesktopPoint b) { return {a.x + b.x, a.y + b.y}; }

class GameWindowOnADesktop : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", GetParam()}) {
            if (!Desktop_ProgramInstalled(program)) GTEST_SKIP() << "no " << program << " (scripts/install-deps installs it)";
        }
        m_Folder = fs::temp_directory_path() / ("qv_desktop_game_" + std::to_string(::getpid()));
        fs::create_directories(m_Folder);
        // An empty world: the game runs its frames on a black screen.
        std::ofstream(m_Folder / "init.txt", std::ios::binary) << ".\nStart.qva\n\nDesktop Test\n";
        ASSERT_TRUE(EmptyActorFile_WriteStartContent(m_Folder));
        m_Display = std::make_unique<VirtualDisplay>("2560x1440x24");
        ASSERT_FALSE(m_Display->Name().empty()) << "no X server could be started";
        m_Manager = std::make_unique<DesktopManager>(GetParam(), m_Display->Name(), m_Folder / "home");
        ASSERT_TRUE(m_Manager->Started()) << GetParam() << " could not be started";
        desktop = std::make_unique<Desktop>(m_Display->Name());
        ASSERT_TRUE(desktop->Open());
        ASSERT_TRUE(desktop->WaitForManager()) << GetParam() << " took no screen";
        other = desktop->MakeWindow("Other", {100, 100, 400, 300});
        ASSERT_TRUE(Desktop_WaitUntil([&] { return desktop->Managed(other); })) << "the other window was not framed";
        desktop->MovePointer(desktop->ClientArea(other).Centre());
    }
    void TearDown() override {
        if (m_Game > 0) {
            ::kill(m_Game, SIGKILL);
            WaitChildExit(m_Game, 10000);
        }
        desktop.reset();
        m_Manager.reset();
        m_Display.reset();
        std::error_code error;
        if (!m_Folder.empty()) fs::remove_all(m_Folder, error);
    }

    // Starts the game with the options and waits until its window is framed
    // and the game answers from its message loop.
    void StartGame(std::vector<std::string> options) {
        const ChildEnvironment env({"DISPLAY=" + m_Display->Name(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
        m_Game = StartProgram("game", std::move(options), m_Folder, m_Folder / "stderr.txt", env.Get());
        ASSERT_GT(m_Game, 0);
        ASSERT_TRUE(Desktop_WaitUntil([&] {
            client = desktop->ClientOf(m_Game);
            return client != 0 && desktop->Managed(client);
        })) << "the game's window was not framed: "
            << Said();
        ASSERT_TRUE(desktop->Answers(client)) << Said();
    }
    // The game has run with what reached it: it answers three pings in turn
    // from its pump, between which, having the focus, it runs its frames.
    void GameRuns() {
        for (int ping = 0; ping < 3; ++ping) ASSERT_TRUE(desktop->Answers(client)) << "the game stopped answering";
    }
    void Move(DesktopPoint to) {
        desktop->MovePointer(to);
        ASSERT_TRUE(desktop->Settle());
    }
    void Press(bool down) {
        desktop->Button(1, down);
        ASSERT_TRUE(desktop->Settle());
    }
    void FocusOn(::Window window) {
        desktop->Activate(window);
        ASSERT_TRUE(Desktop_WaitUntil([&] { return desktop->Focus() == window; })) << "the focus did not move";
    }
    // A press with the focus on another window, which gives the game the focus.
    void PressGivingTheFocus(DesktopPoint at) {
        FocusOn(other);
        if (testing::Test::HasFatalFailure()) return;
        Move(at);
        Press(true);
        ASSERT_TRUE(Desktop_WaitUntil([&] { return desktop->Focus() == client; })) << "the game never got the focus";
        GameRuns();
    }
    std::string Said() const {
        std::ifstream file(m_Folder / "stderr.txt");
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<Desktop> desktop;
    ::Window other = 0;
    ::Window client = 0;
    pid_t m_Game = -1;

private:
    fs::path m_Folder;
    std::unique_ptr<VirtualDisplay> m_Display;
    std::unique_ptr<DesktopManager> m_Manager;
};

TEST_P(GameWindowOnADesktop, OpensAtItsOwnSizeMovesWithItsTitleBarAndClosesWithItsButton) {
    StartGame({"-win=1", "-w=" + std::to_string(kWidth), "-h=" + std::to_string(kHeight), "-s=0"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(desktop->Settle());
    const DesktopRect before = desktop->ClientArea(client);
    // Where the engine centres it, from its first showing: a window that
    // moved there later could be pressed on its way.
    const DesktopRect screen = desktop->Screen();
    EXPECT_EQ(before, (DesktopRect{(screen.width - kWidth - 10) / 2 + 5, (screen.height - kHeight - 40) / 2 + 35, kWidth,
                                   kHeight}));
    EXPECT_FALSE(desktop->HasState(client, "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_TRUE(screen.Contains({before.x, before.y}) && screen.Contains({before.x + kWidth - 1, before.y + kHeight - 1}))
        << before;

    const DesktopPoint title = desktop->TitleBar(client), drag{60, 40};
    PressGivingTheFocus(title);
    if (HasFatalFailure()) return;
    // In two steps: a manager starts its move at the first motion and
    // follows the next ones.
    Move(title + DesktopPoint{drag.x / 2, drag.y / 2});
    GameRuns();
    Move(title + drag);
    GameRuns();
    Press(false);
    GameRuns();
    ASSERT_TRUE(desktop->Settle());
    EXPECT_EQ(desktop->ClientArea(client), (DesktopRect{before.x + drag.x, before.y + drag.y, kWidth, kHeight}));
    EXPECT_EQ(desktop->Pointer(), title + drag);
    EXPECT_FALSE(desktop->HasState(client, "_NET_WM_STATE_FULLSCREEN"));

    PressGivingTheFocus(desktop->CloseButton(client));
    if (HasFatalFailure()) return;
    desktop->Button(1, false);
    EXPECT_EQ(WaitChildExit(m_Game, 60000), 0) << Said();
}

INSTANTIATE_TEST_SUITE_P(Managers, GameWindowOnADesktop, testing::Values("openbox", "jwm"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
