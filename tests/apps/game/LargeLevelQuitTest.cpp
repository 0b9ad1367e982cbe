// A termination signal or an interrupt that comes while the game reads a
// level of 975,000 timed records (fifteen actors of 65,000 each, a file of
// 18.5 MB), or while it starts a level of many actors, ends the game within
// seconds, as it would between two levels: its status below 128, no stop
// named, not ended by its last resort, and no file written but the markers
// its scripts saved before the signal. The loops of a level's start that
// take longest in a large world (its emitters' quads made) end once a quit
// is asked for.

#include "actors/scene/Particle.h"
#include "apps/game/ActorClasses.h"
#include "apps/game/ActorSystemServices.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ActorSystemHandler.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Work.h"
#include "services/engine/Engine.h"
#include "services/library/Library.h"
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

// The start scene, with an actor whose "Start Game" runs the script.
bool WriteStart(const fs::path& game, const char* source) {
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
    script.source = source;
    starter->m_Scripts.push_back(script);
    return g_ActorSystem->SaveActors((game / "Data" / "Start.qva").c_str(), 3000, 3001, 0) == 1;
}

// The start scene saves the marker and asks for a new game of the level;
// the level's actors each hold kRecords one-shot "Action Start" records.
bool WriteGame(const fs::path& game) {
    bool written = WriteStart(game, "sys.save_game(\"loading.sav\");\n"
                                    "sys.new_game(\"Data\\Empty.qva\", \"Data\\Level.qva\");");
    CQVActor* scenery = g_ActorSystem->GetActorById(ACTOR_ID_SCENERY);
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

// The start scene asks for a new game of a level of kStartActors actors:
// the first to be started saves the marker, the rest are started after it
// and go through the level's first frame.
constexpr uint32_t kStartActors = 20000;

bool WriteLargeLevel(const fs::path& game) {
    if (!WriteStart(game, "sys.new_game(\"Data\\Empty.qva\", \"Data\\Level.qva\");")) return false;
    CQVActor* scenery = g_ActorSystem->GetActorById(ACTOR_ID_SCENERY);
    CQVActor* first = g_ActorSystem->CreateActor(CLASS_BASE, "First", nullptr, scenery, 3000, 1, 0);
    CQVScript script;
    script.name = "Start";
    script.boundMessage = MSG_START_GAME;
    script.source = "sys.save_game(\"starting.sav\");";
    first->m_Scripts.push_back(script);
    for (uint32_t i = 1; i < kStartActors; ++i) {
        if (g_ActorSystem->CreateActor(CLASS_BASE, "Thing", nullptr, scenery, 3000 + i, 1, 0) == nullptr) return false;
    }
    const bool written =
        g_ActorSystem->SaveActors((game / "Data" / "Level.qva").c_str(), 3000, 3000 + kStartActors, 0) == 1;
    ResetGlobals();
    return written;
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
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            WaitChildExit(pid, 5000);
        }
        fs::remove_all(game);
    }

    // Starts the game, waits for the marker its scripts save, waits
    // settleMs more and sends the signal: the game ends by itself, its
    // files those it had and the marker.
    void SignalOnceMarked(const char* marker, int settleMs) {
        std::set<std::string> expected = FilesIn(game);
        expected.insert(marker);
        const ChildEnvironment env({"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"});
        pid = StartProgram("game", {"-win=1", "-w=320", "-h=240"}, game, game / "stderr.txt", env.Get());
        ASSERT_GT(pid, 0);
        bool marked = false;
        for (int waited = 0; waited < kMarkerMs && !marked; waited += 10) {
            marked = fs::exists(game / marker);
            if (!marked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(marked) << ReadText(game / "stderr.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        ASSERT_EQ(::kill(pid, GetParam()), 0);
        const int status = WaitChildExit(pid, kAnswerMs);
        const std::string errors = ReadText(game / "stderr.txt");
        ASSERT_NE(status, -1) << "no end within " << kAnswerMs << " ms of the signal\n" << errors;
        EXPECT_LT(status, 128) << errors;
        EXPECT_EQ(errors.find("stopped"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("did not end after a termination signal"), std::string::npos) << errors;
        std::set<std::string> files = FilesIn(game);
        files.erase("stderr.txt");
        EXPECT_EQ(files, expected);
    }

    fs::path game;
    pid_t pid = -1;
};

TEST_P(LargeLevelQuit, EndsTheGameWhileTheLevelIsRead) {
    ASSERT_TRUE(WriteGame(game));
    // The level change comes with the next frame; its read takes a second
    // in an optimised build and several in an instrumented one.
    SignalOnceMarked("loading.sav", 300);
}

// The signal comes as the level's start walk reaches its first actor:
// the rest of the walk, and the first frame that would go through every
// actor, end for it.
TEST_P(LargeLevelQuit, EndsTheGameWhileTheLevelStarts) {
    ASSERT_TRUE(WriteLargeLevel(game));
    SignalOnceMarked("starting.sav", 0);
}

// The start's walk over the level's emitters makes each one's quads, a
// millisecond apiece in an optimised build: it counts what they fill, and
// once a quit is asked for it makes no more.
TEST(LargeLevelStart, TheEmittersQuadsAreMadeUntilAQuitIsAskedFor) {
    ResetGlobals();
    ASSERT_EQ(CQVEngine::Create(), 1);
    // The fallback mesh and material a new mesh actor takes.
    g_Library.SetItem(3, new CQVMeshItem);
    g_Library.SetItem(4, new CQVMaterialItem);
    ActorClasses_Install();
    ASSERT_EQ(RegisterActorClasses(), 1);
    ActorSystemServices_Install();
    CQVActor* scenery = g_ActorSystem->GetActorById(ACTOR_ID_SCENERY);
    std::vector<CQVParticle*> emitters;
    for (int i = 0; i < 3; ++i) {
        emitters.push_back(static_cast<CQVParticle*>(
            g_ActorSystem->CreateActor(CLASS_PARTICLE, "Smoke", nullptr, scenery, ACTOR_ID_ANY, 1, 0)));
        ASSERT_NE(emitters.back(), nullptr);
    }
    static bool quit;
    quit = true;
    Work_SetQuitCheck([] { return quit; });
    Work_Add(WORK_POLL_UNITS);
    g_ActorSystemServices.prepareDraws();
    for (const CQVParticle* emitter : emitters) EXPECT_TRUE(emitter->m_Slots.empty());
    Work_SetQuitCheck(nullptr);
    Work_ResetQuit();
    const uint64_t before = g_WorkDone;
    g_ActorSystemServices.prepareDraws();
    uint64_t filled = 0;
    for (const CQVParticle* emitter : emitters) {
        ASSERT_FALSE(emitter->m_Slots.empty());
        filled += emitter->m_Slots.size() * sizeof(ParticleState);
    }
    EXPECT_GE(g_WorkDone - before, filled / WORK_FILLED_BYTES_PER_UNIT);
    ResetGlobals();
}

INSTANTIATE_TEST_SUITE_P(Signals, LargeLevelQuit, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "terminate" : "interrupt");
                         });

}  // namespace
