// A termination signal or an interrupt that comes while the game reads a
// level of 975,000 timed records (fifteen actors of 65,000 each, a file of
// 18.5 MB) ends the game within seconds, as it would between two levels:
// its status below 128, no stop named, and no file written but the marker
// its start scene saved before it asked for the level.

#include "apps/game/ActorClasses.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ResetGlobals.h"
#include "tests/support/TestFolder.h"
#include "tools/fixtures/EmptyActorFile.h"
#include "tools/fixtures/TimedRecordLevel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kActors = 15;
constexpr uint32_t kRecords = 65000;
// The game is given this long to write its marker (start-up included, a
// sanitizer build on a busy machine), then this long to end once signalled.
constexpr int kMarkerMs = 60000;
constexpr int kAnswerMs = 20000;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The start scene saves the marker and asks for a new game of the level;
// the level's actors each hold kRecords one-shot "Action Start" records.
bool WriteGame(const fs::path& game) {
    if (!EmptyActorFile_WriteStartContent(game) || !EmptyActorFile_Write(game / "Data" / "Empty.qva", 8000))
        return false;
    std::ofstream(game / "init.txt") << ".\nStart.qva\n\nHostile\n";
    ResetGlobals();
    ActorClasses_Install();
    if (RegisterActorClasses() != 1) return false;
    CQVActor* scenery = g_ActorSystem->GetActorById(ACTOR_ID_SCENERY);
    CQVActor* starter = g_ActorSystem->CreateActor(CLASS_BASE, "Starter", nullptr, scenery, 3000, 1, 0);
    CQVScript script;
    script.name = "Start";
    script.boundMessage = MSG_START_GAME;
    script.source = "sys.save_game(\"loading.sav\");\nsys.new_game(\"Data\\Empty.qva\", \"Data\\Level.qva\");";
    starter->m_Scripts.push_back(script);
    bool written = g_ActorSystem->SaveActors((game / "Data" / "Start.qva").c_str(), 3000, 3001, 0) == 1;
    std::string level;
    for (uint32_t word : {ACTOR_FILE_VERSION, kActors, 3000u, kActors}) TimedRecordLevel_Append(&level, word);
    for (uint32_t i = 0; i < kActors && written; ++i) {
        CQVActor* actor = g_ActorSystem->CreateActor(CLASS_BASE, "Timed", nullptr, scenery, 4000 + i, 1, 0);
        std::string record = TimedRecordLevel_Actor(actor, game / "One.qva", kRecords);
        written = !record.empty();
        // The level's ids from 3000 on.
        const uint32_t id = 3000 + i;
        if (written) record.replace(4, 4, reinterpret_cast<const char*>(&id), 4);
        level += record;
    }
    ResetGlobals();
    std::ofstream(game / "Data" / "Level.qva", std::ios::binary) << level;
    return written && fs::file_size(game / "Data" / "Level.qva") == level.size();
}

std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
}

class LargeLevelQuit : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        game = TestFolder_Path("qv_largelevel_");
        fs::remove_all(game);
        ASSERT_TRUE(WriteGame(game));
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            WaitChildExit(pid, 5000);
        }
        fs::remove_all(game);
    }

    fs::path game;
    pid_t pid = -1;
};

TEST_P(LargeLevelQuit, EndsTheGameWhileTheLevelIsRead) {
    std::set<std::string> expected = FilesIn(game);
    expected.insert("loading.sav");
    const ChildEnvironment env({"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"});
    pid = StartProgram("game", {"-win=1", "-w=320", "-h=240"}, game, game / "stderr.txt", env.Get());
    ASSERT_GT(pid, 0);
    bool marked = false;
    for (int waited = 0; waited < kMarkerMs && !marked; waited += 10) {
        marked = fs::exists(game / "loading.sav");
        if (!marked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(marked) << ReadText(game / "stderr.txt");
    // The level change comes with the next frame; its read takes a second
    // in an optimised build and several in an instrumented one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(pid, GetParam()), 0);
    const int status = WaitChildExit(pid, kAnswerMs);
    const std::string errors = ReadText(game / "stderr.txt");
    ASSERT_NE(status, -1) << "no end within " << kAnswerMs << " ms of the signal\n" << errors;
    EXPECT_LT(status, 128) << errors;
    EXPECT_EQ(errors.find("stopped"), std::string::npos) << errors;
    std::set<std::string> files = FilesIn(game);
    files.erase("stderr.txt");
    EXPECT_EQ(files, expected);
}

INSTANTIATE_TEST_SUITE_P(Signals, LargeLevelQuit, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "terminate" : "interrupt");
                         });

}  // namespace
