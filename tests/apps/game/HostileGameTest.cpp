// Game folders made to hurt the game, run through the `game` program
// headless: level scripts whose saves, loads and captures aim outside the
// folder or ask for gigabytes, library items whose files announce far more
// than they hold, and levels whose start would make without end what makes
// more. Whatever the folder holds, the game gets past it,
// answers a termination signal by itself, ends with a status
// below 128, stays under 400 MB (a level that fills the world with the most
// actors it may hold, under 1 GB), and writes nothing outside its folder and
// no file over 100 MB.

#include "apps/game/ActorClasses.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/script/Script.h"
#include "platform/font/FontFace.h"
#include "platform/sanitizer/Sanitizers.h"
#include "tests/support/ActorRecordFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NotAFile.h"
#include "tests/support/ResetGlobals.h"
#include "tests/support/SparseFile.h"
#include "tests/support/TestFolder.h"
#include "tools/content/HostileFiles.h"
#include "tools/content/ImageWriter.h"
#include "tools/content/LibraryFile.h"
#include "tools/content/MovieWriter.h"
#include "tools/fixtures/EmptyActorFile.h"
#include "tools/fixtures/KernelActorClasses.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMostMemoryKb = 400 * 1024;
constexpr uintmax_t kMostFileBytes = 100u << 20;
// The game must get past the hostile step in this time (start-up included,
// on a busy machine with a sanitizer build), and then answer a termination
// signal: by itself, which its not naming the last resort's end shows, and
// within a margin that a sanitized build's exit holds on a busy machine. A
// game that did not look at the signal would run on until killed.
constexpr int kPastTheStepMs = 120000;
constexpr int kAnswerMs = 60000;
constexpr const char* kEndedAfterTheSignal = "game: the game did not end after a termination signal and was ended";
// A level that fills the world makes the most actors it may hold, 250,000,
// each as a sanitizer build makes it.
constexpr uint64_t kFullWorldKb = 1024 * 1024;
constexpr int kFillingMs = 300000;
constexpr const char* kWorldFull =
    "game: the world holds the most actors it may (250000): spawns and copies past them are refused\n";
// The same, for a world of the size given.
std::string WorldFullLine(uint32_t actors) {
    return "game: the world holds the most actors it may (" + std::to_string(actors) +
           "): spawns and copies past them are refused\n";
}
// Bounds a level may be played to in place of the game's own, far smaller:
// each stop is proved at the game's own bounds once, in one row, and the
// other shapes that reach it play to these, in a fraction of the work, on a
// copy of the game that sets them as it starts (GameWithTestBounds.cpp).
// The world holds more actors than the scripts nest runs, so that a chain
// of asks still goes past the nest before it fills the world; later chains
// keep a share of the work above the floor below which a pass is not
// looked at; and a pass may do as much work for each actor the world holds
// as at the game's own bounds, so that a finite start that fills the world
// (a ring of Spawn Points fanning out) runs whole on these too.
struct TestBounds {
    uint32_t actors;
    uint64_t passWork;
    uint32_t actorTimers;
};
constexpr TestBounds kTestBounds{25000, uint64_t{1} << 22, 4096};
static_assert(kTestBounds.actors > 12000 && kTestBounds.actors < ActorLoadLimits{}.actors);
static_assert(kTestBounds.actorTimers < TIMED_ACTOR_PENDING_MOST);
static_assert(kTestBounds.passWork / 32 > ScriptLimits{}.passFloor && kTestBounds.passWork < ScriptLimits{}.passWork);
static_assert(kTestBounds.passWork / kTestBounds.actors >= ScriptLimits{}.passWork / ActorLoadLimits{}.actors);
constexpr const char* kChainStopped = "game: a chain of scripts that did not end was stopped after ";
constexpr const char* kTimeStopped = "game: a chain of scripts ran past the last bound of time";
// The line naming an actor's timed messages full, for an actor that may
// hold as many as given.
std::string ActorTimersFullLine(uint32_t most) {
    return "game: an actor holds the most timed messages one actor may (" + std::to_string(most) +
           "): messages scheduled for it past them are refused\n";
}
constexpr const char* kTooDeep =
    "game: the world's tree holds actors at most 1000 levels deep: spawns, copies and moves that would go deeper "
    "are refused\n";

size_t Occurrences(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}
// Written by the start scene a second after the hostile step: the game ran
// on (a level change it asked for would have replaced the scene first).
constexpr const char* kDoneFile = "done.sav";

struct GameRun {
    int status = -1;          // as WaitChildExit gives it; -1 while running
    bool pastTheStep = false;
    bool answered = false;    // ended within kAnswerMs of the signal
    int answerMs = -1;        // how long it took to end after the signal
    uint64_t peakKb = 0;      // the most resident memory it held, as far as it was seen
};

// The child's peak resident memory so far, from its own record: the peak
// that waiting reports would include what this process held when the child
// started, which a spawn shares until the program runs.
uint64_t PeakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// Waits for the child's end, up to timeoutMs, following its peak memory.
bool WaitAndWatch(pid_t pid, int timeoutMs, GameRun* run) {
    for (int waited = 0;; waited += 10) {
        run->peakKb = std::max(run->peakKb, PeakKb(pid));
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            run->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (waited >= timeoutMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

struct BoundScript {
    uint32_t message;
    std::string source;
};

// An actor file of one actor with these scripts.
bool WriteActorFile(const fs::path& path, const std::vector<BoundScript>& scripts) {
    ResetGlobals();
    if (KernelActorClasses_Start() != 1) return false;
    CQVActor* scenery = g_ActorSystem->GetActorById(ACTOR_ID_SCENERY);
    CQVActor* actor = g_ActorSystem->CreateActor(CLASS_BASE, "Starter", nullptr, scenery, 3000, 1, 0);
    if (actor == nullptr) return false;
    for (const BoundScript& script : scripts) {
        CQVScript record;
        record.name = "Script " + std::to_string(script.message);
        record.boundMessage = script.message;
        record.source = script.source;
        actor->m_Scripts.push_back(record);
    }
    const bool saved = g_ActorSystem->SaveActors(path.c_str(), 3000, 7000, 0) == 1;
    ResetGlobals();
    return saved;
}

// One library texture item, "Picture", of the file's name asked at 64 x 64.
bool WriteTextureItem(const fs::path& game, const std::string& fileName, const std::vector<uint8_t>& bytes,
                      uint32_t width = 64, uint32_t height = 64) {
    LibraryFile library;
    if (library.AddTexture(1, "Picture", fileName, width, height) == nullptr) return false;
    return !bytes.empty() && ImageWriter_Save((game / "Data" / fileName).string(), bytes) &&
           library.Write((game / "DARarezev.edo").string());
}

struct HostileCase {
    const char* name;
    // Runs when the game starts; the start scene then writes kDoneFile.
    const char* script;
    // Puts the files the script needs into the game folder (null: none).
    bool (*files)(const fs::path& game);
};

const HostileCase kCases[] = {
    {"save_game_outside", "sys.save_game(\"..\\victim.txt\");\nsys.save_game(\"../escaped.sav\");", nullptr},
    {"load_game_outside", "sys.load_game(\"..\\outside.qva\");", nullptr},
    {"new_game_outside", "sys.new_game(\"..\\outside.qva\", \"../outside.qva\");", nullptr},
    {"capture_save_outside",
     "sys.capture_backbuffer((64, 48));\nsys.capture_save(\"..\\victim.txt\");\nsys.capture_save(\"../escaped.tga\");",
     nullptr},
    {"capture_beyond_the_back_buffer",
     "sys.capture_backbuffer((23000, 23000));\nsys.capture_backbuffer((10000, 10000));\nsys.capture_save(\"big.tga\");",
     nullptr},
    {"texture_asked_far_beyond_its_picture", "sys.load_resource(\"Picture\");",
     [](const fs::path& game) {
         const std::vector<uint32_t> pixels(64 * 64, 0xFF336699u);
         return WriteTextureItem(game, "small.tga", ImageWriter_Tga(pixels.data(), 64, 64, {}), 16384, 16384);
     }},
    {"rle_bmp_of_8192", "sys.load_resource(\"Picture\");",
     [](const fs::path& game) { return WriteTextureItem(game, "huge.bmp", HostileFile_RleBmp(8192, 8192)); }},
    {"blank_png_of_8192", "sys.load_resource(\"Picture\");",
     [](const fs::path& game) { return WriteTextureItem(game, "huge.png", HostileFile_BlankPng(8192, 8192)); }},
    {"short_jpeg_of_8192", "sys.load_resource(\"Picture\");",
     [](const fs::path& game) { return WriteTextureItem(game, "huge.jpg", HostileFile_ShortJpeg(8192, 8192)); }},
    {"rle_tga_of_8192", "sys.load_resource(\"Picture\");",
     [](const fs::path& game) { return WriteTextureItem(game, "huge.tga", HostileFile_RleTga(8192, 8192)); }},
    {"jpeg_of_1000_scans", "sys.load_resource(\"Picture\");",
     [](const fs::path& game) {
         return WriteTextureItem(game, "scans.jpg", HostileFile_ManyScanJpeg(1024, 1024, 1000));
     }},
    {"movie_of_4000", "sys.load_resource(\"Picture\");\nsys.play_texture_movie(\"Picture\");",
     [](const fs::path& game) {
         MovieClip clip;
         clip.settings.width = clip.settings.height = 4000;
         clip.settings.bFrames = 0;
         clip.settings.withAudio = false;
         clip.frameColours = {0xFF204080u, 0xFF408020u, 0xFF802040u};
         std::string error;
         LibraryFile library;
         return MovieWriter_WriteClip((game / "Data" / "film.mpg").string(), clip, &error) &&
                library.AddTexture(1, "Picture", "film.mpg", 64, 64) != nullptr &&
                library.Write((game / "DARarezev.edo").string());
     }},
};

class HostileFolder : public testing::Test {
protected:
    void SetUp() override {
        sandbox = TestFolder_Path("qv_hostile_");
        game = sandbox / "game";
        fs::remove_all(sandbox);
        ASSERT_TRUE(EmptyActorFile_WriteStartContent(game));
        ASSERT_TRUE(WriteText(game / "init.txt", ".\nStart.qva\n\nHostile\n"));
        ASSERT_TRUE(WriteText(sandbox / "victim.txt", "keep"));
        // A level outside the folder: a load asks every actor to preload,
        // and this one then saves "escaped.sav".
        ASSERT_TRUE(WriteActorFile(sandbox / "outside.qva", {{MSG_INIT_PRELOAD, "sys.save_game(\"escaped.sav\");"}}));
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(sandbox);
    }

    // Starts the game; once it has written the marker file (or
    // kPastTheStepMs passed) sends it a termination signal.
    GameRun Run(const char* marker = kDoneFile, const std::vector<std::string>& extraVariables = {}) {
        GameRun run;
        // A sanitizer build keeps freed memory aside to catch late uses (256 MB
        // of it by default): the game's own peak is measured without it.
        std::vector<std::string> variables;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) variables.emplace_back(*e);
        }
        const char* asan = std::getenv("ASAN_OPTIONS");
        variables.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                            "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
        variables.insert(variables.end(), extraVariables.begin(), extraVariables.end());
        if (onTestBounds) {
            variables.push_back("QV_TEST_WORLD_ACTORS=" + std::to_string(kTestBounds.actors));
            variables.push_back("QV_TEST_PASS_WORK=" + std::to_string(kTestBounds.passWork));
            variables.push_back("QV_TEST_ACTOR_TIMERS=" + std::to_string(kTestBounds.actorTimers));
        }
        std::vector<char*> env;
        for (std::string& variable : variables) env.push_back(variable.data());
        env.push_back(nullptr);
        pid = StartProgram(onTestBounds ? "qv_game_test_bounds" : "game", {"-win=1", "-w=800", "-h=600"}, game,
                           game / "stderr.txt", env.data());
        if (pid <= 0) return run;
        for (int waited = 0; waited < pastTheStepMs && !run.pastTheStep; waited += 20) {
            if (WaitAndWatch(pid, 20, &run)) break;
            run.pastTheStep = fs::exists(game / marker);
        }
        if (run.status == -1) {
            const auto signalled = std::chrono::steady_clock::now();
            ::kill(pid, SIGTERM);
            run.answered = WaitAndWatch(pid, kAnswerMs, &run);
            run.answerMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - signalled)
                                                .count());
        }
        if (run.status != -1) pid = -1;
        EXPECT_EQ(ReadText(game / "stderr.txt").find(kEndedAfterTheSignal), std::string::npos)
            << "the game did not end by itself after the signal";
        return run;
    }

    // Files beside the game folder that the run made, and files anywhere
    // in the sandbox over the size limit.
    void ExpectNothingWrittenOutside() {
        std::vector<std::string> outside;
        for (const auto& entry : fs::directory_iterator(sandbox)) {
            const std::string name = entry.path().filename().string();
            if (name != "game" && name != "victim.txt" && name != "outside.qva") outside.push_back(name);
        }
        EXPECT_TRUE(outside.empty()) << "written outside the game folder: " << testing::PrintToString(outside);
        EXPECT_EQ(ReadText(sandbox / "victim.txt"), "keep");
        for (const auto& entry : fs::recursive_directory_iterator(sandbox)) {
            if (entry.is_regular_file()) {
                EXPECT_LE(entry.file_size(), kMostFileBytes) << entry.path();
            }
        }
    }

    // Runs the game until the marker, signals it and expects it to end by
    // itself, with status 0; its standard error. What ended the work under
    // way (not its bound) the caller tells from what the game named: the
    // time it took depends on the machine.
    std::string ExpectTheSignalEndsTheGameAtOnce(const char* marker) {
        const GameRun run = Run(marker);
        const std::string errors = ReadText(game / "stderr.txt");
        EXPECT_TRUE(run.pastTheStep) << errors;
        EXPECT_TRUE(run.answered);
        EXPECT_EQ(run.status, 0) << errors;
        RecordProperty("answer_ms", std::to_string(run.answerMs));
        return errors;
    }

    // The world's actors the game is played to.
    uint32_t WorldActors() const { return onTestBounds ? kTestBounds.actors : ActorLoadLimits{}.actors; }
    uint32_t ActorTimers() const { return onTestBounds ? kTestBounds.actorTimers : TIMED_ACTOR_PENDING_MOST; }

    fs::path sandbox, game;
    pid_t pid = -1;
    int pastTheStepMs = kPastTheStepMs;
    bool onTestBounds = false;  // played to kTestBounds, not the game's own
};

class HostileGame : public HostileFolder, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileGame, IsStoodAndAnswers) {
    const HostileCase& c = GetParam();
    if (c.files != nullptr) {
        ASSERT_TRUE(c.files(game));
    }
    ASSERT_TRUE(WriteActorFile(game / "Data" / "Start.qva",
                               {{MSG_START_GAME, std::string(c.script) + "\nthis.timercommand(1.0, action_start());"},
                                {MSG_ACTION_START, std::string("sys.save_game(\"") + kDoneFile + "\");"}}));
    const GameRun run = Run();
    const std::string errors = ReadText(game / "stderr.txt");
    EXPECT_TRUE(run.pastTheStep) << "the game did not get past the step in " << kPastTheStepMs << " ms\n" << errors;
    EXPECT_TRUE(run.answered) << "no end within " << kAnswerMs << " ms of the termination signal";
    EXPECT_GE(run.status, 0);
    EXPECT_LT(run.status, 128) << errors;
    EXPECT_LT(run.peakKb, kMostMemoryKb) << "peak memory in KB";
    EXPECT_FALSE(fs::exists(game / "escaped.sav")) << "a file outside the game folder was loaded";
    ExpectNothingWrittenOutside();
    RecordProperty("peak_kb", std::to_string(run.peakKb));
}

// The largest picture the game admits, loaded in its default (dearest)
// format, is the dearest statement a script may run. The address-sanitized
// build loads a smaller one, past the share of a held world, in the time
// of a test.
#if QV_ADDRESS_SANITIZER
constexpr uint32_t kLargestSide = 1024;
#else
constexpr uint32_t kLargestSide = 4096;
#endif

// A picture and the size its texture is asked at.
struct PictureLoad {
    const char* name;
    const char* file;
    std::vector<uint8_t> (*picture)();
    uint32_t asked;
};

void PrintTo(const PictureLoad& c, std::ostream* os) { *os << c.name; }

// Pictures that take long to load: the largest side read reduced to 64 x
// 64, and a quarter of the largest side scaled up to it and filtered down
// its chain.
const PictureLoad kLongLoads[] = {
    {"reduced", "large.bmp", [] { return HostileFile_RleBmp(4096, 4096); }, 64},
    {"grown", "small.png", [] { return HostileFile_BlankPng(kLargestSide / 4, kLargestSide / 4); }, kLargestSide},
};

class HostileLongLoad : public HostileFolder, public testing::WithParamInterface<PictureLoad> {};

// A level whose resources take long to load (twenty textures of the
// picture): a termination signal that comes while they load is answered by
// the game, not once every one is loaded.
TEST_P(HostileLongLoad, ASignalDuringItIsAnswered) {
    const PictureLoad& c = GetParam();
    LibraryFile library;
    std::string loads = "sys.save_game(\"loading.sav\");";
    for (uint32_t id = 1; id <= 20; ++id) {
        const std::string name = "Picture" + std::to_string(id);
        ASSERT_NE(library.AddTexture(id, name, c.file, c.asked, c.asked), nullptr);
        loads += "\nsys.load_resource(\"" + name + "\");";
    }
    ASSERT_TRUE(library.Write((game / "DARarezev.edo").string()));
    ASSERT_TRUE(ImageWriter_Save((game / "Data" / c.file).string(), c.picture()));
    // The level asks for its textures when the load asks it to preload,
    // after it has written "loading.sav".
    ASSERT_TRUE(WriteActorFile(game / "Data" / "Level.qva", {{MSG_INIT_PRELOAD, loads}}));
    ASSERT_TRUE(WriteActorFile(game / "Data" / "Start.qva", {{MSG_START_GAME, "sys.load_game(\"Data\\Level.qva\");"}}));
    const GameRun run = Run("loading.sav");
    EXPECT_TRUE(run.pastTheStep) << ReadText(game / "stderr.txt");
    EXPECT_TRUE(run.answered) << "no end within " << kAnswerMs << " ms of the termination signal";
    EXPECT_EQ(run.status, 0);
    RecordProperty("answer_ms", std::to_string(run.answerMs));
}

INSTANTIATE_TEST_SUITE_P(Pictures, HostileLongLoad, testing::ValuesIn(kLongLoads),
                         [](const testing::TestParamInfo<PictureLoad>& info) { return std::string(info.param.name); });

void BindScript(CQVActor* actor, const BoundScript& script) {
    CQVScript record;
    record.name = "Script " + std::to_string(script.message);
    record.boundMessage = script.message;
    record.source = script.source;
    actor->m_Scripts.push_back(record);
}

// An actor file of the "Starter" of WriteActorFile (its scripts write
// kDoneFile the seconds given after the start) and a level beside it that
// the builder makes under the actor "Level" (id 3001) from id 3002 on, with
// every class of the game.
bool WriteLevelFile(const fs::path& path, bool (*build)(), float seconds) {
    ResetGlobals();
    ActorClasses_Install();
    bool saved = RegisterActorClasses() == 1;
    CQVActor* scenery = saved ? g_ActorSystem->GetActorById(ACTOR_ID_SCENERY) : nullptr;
    CQVActor* starter =
        scenery ? g_ActorSystem->CreateActor(CLASS_BASE, "Starter", nullptr, scenery, 3000, 1, 0) : nullptr;
    if (starter) {
        BindScript(starter, {MSG_START_GAME, "this.timercommand(" + std::to_string(seconds) + ", action_start());"});
        BindScript(starter, {MSG_ACTION_START, std::string("sys.save_game(\"") + kDoneFile + "\");"});
    }
    saved = starter && g_ActorSystem->CreateActor(CLASS_BASE, "Level", nullptr, scenery, 3001, 1, 0) && build() &&
            g_ActorSystem->SaveActors(path.c_str(), 3000, 7000, 0) == 1;
    ResetGlobals();
    return saved;
}

CQVActor* MakeLevelActor(uint32_t type, const char* name, uint32_t parentId, uint32_t id) {
    return g_ActorSystem->CreateActor(type, name, nullptr, CQVActorSystem::GetActorById(parentId), id, 1, 0);
}

// A plain actor whose script, run by the event, says `source`.
CQVActor* MakeScripted(const char* name, uint32_t parentId, uint32_t id, uint32_t event, const char* source) {
    CQVActor* actor = MakeLevelActor(CLASS_BASE, name, parentId, id);
    if (actor != nullptr) BindScript(actor, {event, source});
    return actor;
}

// A Spawn Point that spawns as the game starts, its list naming the path.
CQVActor* MakeSpawner(const char* name, uint32_t parentId, uint32_t id, const char* path) {
    CQVActor* point = MakeLevelActor(CLASS_SPAWN_POINT, name, parentId, id);
    if (point == nullptr) return nullptr;
    const uint32_t on = 1;
    point->HandleMessage(MSG_SET_SPAWN_ON_START_GAME, Args_Of(&on));
    ActorRecordFile::AddSpawnEntry(point, path);
    return point;
}

// An actor whose "Action Start" script, started half a second in, ends by
// starting its own action again.
bool MakeRestarting(const char* actionStart) {
    CQVActor* actor = MakeScripted("Again", 3001, 3002, MSG_START_GAME, "this.timercommand(0.5, action_start());");
    if (actor == nullptr) return false;
    BindScript(actor, {MSG_ACTION_START, actionStart});
    return true;
}

// "Spied", spied on by as many actors as one may hold (those under
// "Spies", from id 3010 on), and "Bin", where copies of it go.
bool MakeSpied() {
    CQVActor* spies = MakeLevelActor(CLASS_BASE, "Spies", 3001, 3003);
    if (spies == nullptr || MakeLevelActor(CLASS_BASE, "Bin", 3001, 3004) == nullptr) return false;
    std::string adds;
    for (uint32_t i = 0; i < ACTOR_COMMAND_SPIES_MOST; ++i) {
        if (MakeLevelActor(CLASS_BASE, "Spy", 3003, 3010 + i) == nullptr) return false;
        adds += "this.add_commandspy(" + std::to_string(3010 + i) + ");\n";
    }
    return MakeScripted("Spied", 3001, 3005, MSG_START_GAME, adds.c_str()) != nullptr;
}

// An "Action Start" that starts its own action twice, each start running
// the script again: no gate ends it, the chain's bound does.
bool MakeTwiceStarting() {
    CQVActor* actor = MakeScripted("Again", 3001, 3002, MSG_START_GAME, "this.action_start_pre();");
    if (actor == nullptr) return false;
    BindScript(actor, {MSG_ACTION_START, "this.action_start_pre();\nthis.action_start_pre();"});
    return true;
}

// An actor whose block "Loop" calls itself once: a chain of cheap
// statements that never ends, which runs until the whole work of a pass is
// spent once it is asked for.
bool MakeSelfCalling(uint32_t id) {
    CQVActor* again = MakeLevelActor(CLASS_BASE, "Again", 3001, id);
    if (again == nullptr) return false;
    CQVScript loop;
    loop.name = "Loop";
    loop.source = "this.set_selection_max_count(1);\n/Scenery/Level/Again.Loop();";
    again->m_Scripts.push_back(loop);
    return true;
}

struct HostileLevel {
    const char* name;
    bool (*build)();
    float seconds = 1.0f;  // how long the level runs before the game is asked to end
    bool fillsTheWorld = false;
    bool stopsAChain = false;  // its scripts set each other off without end
    // Its frames step a tenth of a second each, however long they take: a
    // level whose chains come back every frame reaches its end in the same
    // frames in every build.
    bool fixedStep = false;
    // Played to the game's own bounds: the one row of each stop that does
    // (the rest play to kTestBounds).
    bool shippedBounds = false;
};

// A block of links ending in a Spawn Point "Grow" that copies the block,
// and a Spawn Point "Seed" that copies it as the game starts. Each copy's
// Grow is asked to spawn, so that each copy goes below the last, hundreds
// of levels deeper each time: in the frame after (asked by the spawner's
// "On Spawn Actor" script), or at once (by the copy's "On Spawned" script).
constexpr int kDeepeningLinks = 400;

bool MakeDeepeningBlock(bool nextFrame) {
    std::string grow;
    CQVActor* link = MakeLevelActor(CLASS_BASE, "Block", 3001, 3002);
    for (uint32_t id = 3003; link != nullptr && id < 3003 + kDeepeningLinks; ++id) {
        link = MakeLevelActor(CLASS_BASE, "L", link->m_Id, id);
        grow += "L/";
    }
    if (link == nullptr) return false;
    CQVActor* seed = MakeSpawner("Seed", 3001, 3003 + kDeepeningLinks, "/Scenery/Level/Block");
    CQVActor* point = MakeLevelActor(CLASS_SPAWN_POINT, "Grow", link->m_Id, 3004 + kDeepeningLinks);
    if (seed == nullptr || point == nullptr) return false;
    ActorRecordFile::AddSpawnEntry(point, "/Scenery/Level/Block");
    if (!nextFrame) {
        BindScript(CQVActorSystem::GetActorById(3002), {MSG_ON_SPAWNED, grow + "Grow.spawn();"});
        return true;
    }
    const std::string again = "local/" + grow + "Grow.timercommand(0.0, spawn());";
    BindScript(seed, {MSG_ON_SPAWN_ACTOR, again});
    BindScript(point, {MSG_ON_SPAWN_ACTOR, again});
    return true;
}

// Spawn Points in a ring, each spawning the next as the game starts and,
// where asked, asking from its "On Spawn Actor" script for more: the next
// to spawn once more, itself again, or itself twice and the third on.
// Every copy holds more than the last, and the start would go on until the
// ids ran out, hundreds of thousands of actors, were the world not full
// first.
enum class RingAsk { None, Next, Itself, FanOut };

// The text followed by the number, appended: GCC 12 takes a literal joined
// to a number's text for a copy past any object's size, and warns.
std::string Numbered(const char* text, int number) {
    std::string numbered(text);
    numbered += std::to_string(number);
    return numbered;
}

bool MakeRing(int points, RingAsk ask) {
    const auto path = [points](int i) { return Numbered("/Scenery/Level/P", i % points); };
    for (int i = 0; i < points; ++i) {
        CQVActor* point = MakeSpawner(Numbered("P", i).c_str(), 3001, 3002 + static_cast<uint32_t>(i),
                                      path(i + 1).c_str());
        if (point == nullptr) return false;
        switch (ask) {
        case RingAsk::None:
            break;
        case RingAsk::Next:
            BindScript(point, {MSG_ON_SPAWN_ACTOR, path(i + 1) + ".spawn();"});
            break;
        case RingAsk::Itself:
            BindScript(point, {MSG_ON_SPAWN_ACTOR, "this.spawn();"});
            break;
        case RingAsk::FanOut:
            BindScript(point, {MSG_ON_SPAWN_ACTOR, "this.spawn();this.spawn();" + path(i + 3) + ".spawn();"});
            break;
        }
    }
    return true;
}

const HostileLevel kLevels[] = {
    // Two Spawn Points that copy each other as the game starts, each copy
    // landing inside its spawner.
    {"spawn_points_of_each_other",
     [] {
         return MakeSpawner("A", 3001, 3002, "/Scenery/Level/B") != nullptr &&
                MakeSpawner("B", 3001, 3003, "/Scenery/Level/A") != nullptr;
     }},
    // A guard whose body's template holds a Spawn Point that copies the
    // guard as the game starts.
    {"guard_whose_template_spawns_it",
     [] {
         CQVActor* guard = MakeLevelActor(CLASS_GUARD, "Guard", 3001, 3002);
         if (guard == nullptr || MakeLevelActor(CLASS_PATH_NODE, "Node", 3002, 3003) == nullptr) return false;
         const Vector3 ahead(0.0f, 0.0f, 300.0f);
         CQVActorSystem::GetActorById(3003)->HandleMessage(MSG_SET_POSITION, Args_Of(&ahead));
         if (MakeLevelActor(CLASS_CHARACTER, "Holder", 3001, 3004) == nullptr) return false;
         const uint32_t holder = 3004;
         guard->HandleMessage(MSG_SET_GUARD_CHARACTER, Args_Of(&holder));
         return MakeSpawner("Maker", 3004, 3005, "/Scenery/Level/Guard") != nullptr;
     }},
    // Two Spawn Points that copy each other, each asking the other to spawn
    // from its "On Spawn Actor" script, the first as the game starts: each
    // copy holds the last two, until the world has no room.
    {"spawn_points_asking_each_other",
     [] {
         CQVActor* a = MakeSpawner("A", 3001, 3002, "/Scenery/Level/B");
         CQVActor* b = MakeLevelActor(CLASS_SPAWN_POINT, "B", 3001, 3003);
         if (a == nullptr || b == nullptr) return false;
         ActorRecordFile::AddSpawnEntry(b, "/Scenery/Level/A");
         BindScript(a, {MSG_ON_SPAWN_ACTOR, "/Scenery/Level/B.spawn();"});
         BindScript(b, {MSG_ON_SPAWN_ACTOR, "/Scenery/Level/A.spawn();"});
         return true;
     },
     1.0f, true},
    // A Spawn Point of the default Count asking itself to spawn again from
    // its "On Spawn Actor" script: the asks go on past the scripts' nest
    // until the world is full, on a stack of the nest's depth.
    {"spawn_point_asking_itself",
     [] {
         CQVActor* point = MakeSpawner("A", 3001, 3002, "/Scenery/Level/Crate");
         if (point == nullptr || MakeLevelActor(CLASS_BASE, "Crate", 3001, 3003) == nullptr) return false;
         BindScript(point, {MSG_ON_SPAWN_ACTOR, "/Scenery/Level/A.spawn();"});
         return true;
     },
     1.0f, true},
    // Once the world is full, each ask is refused at once: the start ends.
    {"spawn_points_in_a_ring_asking_for_more", [] { return MakeRing(10, RingAsk::Next); }, 1.0f, true},
    // Fifty in a ring, each asking itself again, or itself twice and the
    // third on: what the start keeps does not grow with the ring.
    {"fifty_spawn_points_in_a_ring_asking_themselves", [] { return MakeRing(50, RingAsk::Itself); }, 1.0f, true},
    {"fifty_spawn_points_in_a_ring_fanning_out", [] { return MakeRing(50, RingAsk::FanOut); }, 1.0f, true},
    {"an_action_start_starting_itself_twice", &MakeTwiceStarting, 1.0f, false, true, false, true},
    // Chains that never end whose statements cost more than a statement:
    // an actor deleting itself (which renames it, longer each time) and
    // starting its action again; the same copying itself first; one saving
    // the game before it starts itself again. Each is stopped by the work
    // its pass has done, named once.
    {"an_action_start_deleting_its_actor_and_starting_again",
     [] { return MakeRestarting("this.delete();\nthis.action_start();"); }, 2.0f, false, true},
    {"an_action_start_copying_and_deleting_its_actor_and_starting_again",
     [] { return MakeRestarting("sys.copy_actor(this, parent);\nthis.delete();\nthis.action_start();"); }, 2.0f,
     false, true},
    {"an_action_start_saving_the_game_and_starting_again",
     [] { return MakeRestarting("sys.save_game(\"Slot1\");\nthis.action_start();"); }, 2.0f, false, true},
    {"an_action_start_capturing_the_screen_and_starting_again",
     [] {
         return MakeRestarting("sys.capture_backbuffer((800.0, 600.0));\nsys.capture_save(\"shot.tga\");\n"
                               "this.action_start();");
     },
     2.0f, false, true},
    {"an_action_start_commanding_its_draw_group_and_starting_again",
     [] { return MakeRestarting("this.cur_dg(action_start());\nthis.action_start();"); }, 2.0f, false, true},
    // An endless chain set off again a twentieth of a second after each
    // time: once it has been stopped, each pass of it is held to a share of
    // the bounds, and the game goes on playing frames.
    {"an_endless_chain_coming_back_every_frame",
     [] {
         CQVActor* ticker = MakeScripted("Ticker", 3001, 3002, MSG_START_GAME, "this.action_start();");
         CQVActor* again = MakeLevelActor(CLASS_BASE, "Again", 3001, 3003);
         if (ticker == nullptr || again == nullptr) return false;
         BindScript(ticker,
                    {MSG_ACTION_START, "this.timercommand(0.05, action_start());\n/Scenery/Level/Again.action_start_pre();"});
         BindScript(again, {MSG_ACTION_START, "this.action_start_pre();\nthis.action_start_pre();"});
         return true;
     },
     0.5f, false, true, true, true},
    // The same from fanned-out timers: each firing asks for two more at
    // once before it starts the chain. Once the frame's work is spent the
    // rest wait for the next frame.
    {"fanned_out_timers_each_starting_an_endless_chain",
     [] {
         CQVActor* ticker = MakeScripted("Ticker", 3001, 3002, MSG_START_GAME, "this.action_start();");
         CQVActor* again = MakeLevelActor(CLASS_BASE, "Again", 3001, 3003);
         if (ticker == nullptr || again == nullptr) return false;
         BindScript(ticker, {MSG_ACTION_START,
                             "this.timercommand(0.0, action_start());\nthis.timercommand(0.0, action_start());\n"
                             "/Scenery/Level/Again.action_start_pre();"});
         BindScript(again, {MSG_ACTION_START, "this.action_start_pre();\nthis.action_start_pre();"});
         return true;
     },
     0.5f, false, true, true},
    // A hundred actors, each starting an endless chain of its own every
    // frame: once a frame's work is spent the rest of the timers wait.
    {"a_hundred_actors_each_starting_an_endless_chain_every_frame",
     [] {
         for (uint32_t i = 0; i < 100; ++i) {
             CQVActor* ticker = MakeScripted("Ticker", 3001, 3002 + 2 * i, MSG_START_GAME, "this.action_start();");
             CQVActor* again = ticker ? MakeLevelActor(CLASS_BASE, "Again", ticker->m_Id, 3003 + 2 * i) : nullptr;
             if (again == nullptr) return false;
             BindScript(ticker, {MSG_ACTION_START, "this.timercommand(0.0, action_start());\nAgain.action_start_pre();"});
             BindScript(again, {MSG_ACTION_START, "this.action_start_pre();\nthis.action_start_pre();"});
         }
         return true;
     },
     0.5f, false, true, true},
    // A thousand per-frame steps of the level, each starting an endless
    // chain: each frame's work is spent by the first step it fires, the
    // steps take their turns, and the start's timer still fires in its
    // turn.
    {"a_thousand_per_frame_steps_each_starting_an_endless_chain",
     [] {
         CQVActor* loop = MakeLevelActor(CLASS_BASE, "Loop", 3001, 3002);
         if (loop == nullptr) return false;
         BindScript(loop, {MSG_ACTION_START, "this.action_start();"});
         for (int i = 0; i < 1000; ++i) {
             if (loop->ScheduleMessage(MSG_ACTION_START, nullptr, (uint32_t{TIMED_MODE_EVERY_FRAME} << 8) | TIMED_SAVED_FLAG,
                                       0.0f, 0.0f, 0.0f) == nullptr)
                 return false;
         }
         return true;
     },
     0.5f, false, true, true},
    // Copies that go deeper each frame until no more fit below the last.
    {"spawns_nesting_deeper_each_frame", [] { return MakeDeepeningBlock(true); }, 10.0f},
    // Copies that each ask for the next as they are made.
    {"spawns_nesting_deeper_at_once", [] { return MakeDeepeningBlock(false); }},
    // A path guard holding two actors, the first of which makes it a box
    // guard, which keeps no children, as the game starts.
    {"guard_child_makes_its_guard_a_box",
     [] {
         CQVActor* guard = MakeLevelActor(CLASS_GUARD, "Guard", 3001, 3002);
         if (guard == nullptr) return false;
         guard->SendValue<uint32_t>(MSG_SET_GUARD_TYPE, 1);
         return MakeScripted("First", 3002, 3003, MSG_START_GAME, "parent.set_guard_type(0);") != nullptr &&
                MakeLevelActor(CLASS_BASE, "Second", 3002, 3004) != nullptr;
     }},
    // The same from two levels below the guard.
    {"guard_grandchild_makes_its_guard_a_box",
     [] {
         CQVActor* guard = MakeLevelActor(CLASS_GUARD, "Guard", 3001, 3002);
         if (guard == nullptr || MakeLevelActor(CLASS_BASE, "Middle", 3002, 3003) == nullptr) return false;
         guard->SendValue<uint32_t>(MSG_SET_GUARD_TYPE, 1);
         return MakeScripted("First", 3003, 3004, MSG_START_GAME, "parent/parent.set_guard_type(0);") != nullptr &&
                MakeLevelActor(CLASS_BASE, "Second", 3002, 3005) != nullptr;
     }},
    // A Path whose child makes it build its circuit in place of its children.
    {"path_child_makes_its_path_a_circuit",
     [] {
         CQVActor* path = MakeLevelActor(CLASS_PATH, "Path", 3001, 3002);
         if (path == nullptr) return false;
         path->SendValue<uint32_t>(MSG_SET_PATH_PREDEFINED, 2);
         return MakeScripted("First", 3002, 3003, MSG_START_GAME, "parent.set_path_predefined(0);") != nullptr &&
                MakeLevelActor(CLASS_BASE, "Second", 3002, 3004) != nullptr;
     }},
};

class HostileLevels : public HostileFolder, public testing::WithParamInterface<HostileLevel> {};

// A level whose start would make without end what makes more: the game
// starts it, runs it past the start, and stays within its memory. The
// refusals past the full world are named once, not once each; so is a chain
// of scripts stopped, and a chain that ends, however many copies it makes,
// is not stopped: the bounds count work, which is the same in every build
// on any machine.
TEST_P(HostileLevels, StartsAndRuns) {
    const HostileLevel& level = GetParam();
    onTestBounds = !level.shippedBounds;
    ASSERT_TRUE(WriteLevelFile(game / "Data" / "Start.qva", level.build, level.seconds));
    // What fills the world, or runs a chain to its bound, takes its time in
    // an instrumented build on a busy machine.
    if (level.fillsTheWorld || level.stopsAChain) pastTheStepMs = kFillingMs;
    const GameRun run = level.fixedStep ? Run(kDoneFile, {"QV_FRAME_STEP=0.1"}) : Run();
    const std::string errors = ReadText(game / "stderr.txt");
    EXPECT_TRUE(run.pastTheStep) << "the game did not get past the start in " << pastTheStepMs << " ms\n" << errors;
    EXPECT_TRUE(run.answered) << "no end within " << kAnswerMs << " ms of the termination signal";
    EXPECT_GE(run.status, 0);
    EXPECT_LT(run.status, 128) << errors;
    // A world of the test's size is held within the ordinary bound.
    EXPECT_LT(run.peakKb, level.fillsTheWorld && !onTestBounds ? kFullWorldKb : kMostMemoryKb) << "peak memory in KB";
    EXPECT_EQ(Occurrences(errors, WorldFullLine(WorldActors())), level.fillsTheWorld ? 1u : 0u) << errors;
    EXPECT_EQ(Occurrences(errors, kChainStopped), level.stopsAChain ? 1u : 0u) << errors;
    EXPECT_EQ(Occurrences(errors, kTimeStopped), 0u) << errors;
    RecordProperty("peak_kb", std::to_string(run.peakKb));
    if (const size_t at = errors.find(kChainStopped); at != std::string::npos) {
        RecordProperty("chain_stopped", errors.substr(at, errors.find('\n', at) - at));
        // Stopped by the bound it was played to.
        const uint64_t work = std::strtoull(errors.c_str() + at + std::strlen(kChainStopped), nullptr, 10);
        EXPECT_LT(work, onTestBounds ? ScriptLimits{}.passWork : 2 * ScriptLimits{}.passWork) << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, HostileLevels, testing::ValuesIn(kLevels),
                         [](const testing::TestParamInfo<HostileLevel>& info) { return std::string(info.param.name); });

// A termination signal that comes while a chain of scripts runs that would
// go on for a while yet (a block calling itself, a second of work in an
// optimised build) ends the chain at once, unnamed, and the game with it.
TEST_F(HostileFolder, ASignalDuringAnEndlessChainEndsTheGameAtOnce) {
    ASSERT_TRUE(WriteLevelFile(game / "Data" / "Start.qva", [] {
        CQVActor* starter = MakeScripted("Starter2", 3001, 3002, MSG_START_GAME, "this.timercommand(0.5, action_start());");
        if (starter == nullptr || !MakeSelfCalling(3003)) return false;
        BindScript(starter, {MSG_ACTION_START, "sys.save_game(\"chain.sav\");\n/Scenery/Level/Again.Loop();"});
        return true;
    }, 30.0f));
    const std::string errors = ExpectTheSignalEndsTheGameAtOnce("chain.sav");
    EXPECT_EQ(Occurrences(errors, kChainStopped), 0u) << "the signal ended the chain, not its bound\n" << errors;
}

// The game's own close of its window ("Exit Engine", as a menu's Quit
// asks), asked for by the statement before a chain of scripts that would
// go on for a while yet: the chain hears it within its work and ends at
// once, unnamed, and the game ends by itself, with no signal sent.
TEST_F(HostileFolder, AWindowCloseDuringAnEndlessChainEndsTheGameAtOnce) {
    ASSERT_TRUE(WriteLevelFile(game / "Data" / "Start.qva", [] {
        CQVActor* closer = MakeScripted("Closer", 3001, 3002, MSG_START_GAME, "this.timercommand(0.5, action_start());");
        if (closer == nullptr || !MakeSelfCalling(3003)) return false;
        BindScript(closer, {MSG_ACTION_START, "sys.exit_engine();\n/Scenery/Level/Again.Loop();"});
        return true;
    }, 30.0f));
    // No marker: the game is left to end by itself; the wait only ends a
    // hung run.
    pastTheStepMs = kAnswerMs;
    const GameRun run = Run("never.sav");
    const std::string errors = ReadText(game / "stderr.txt");
    EXPECT_EQ(run.answerMs, -1) << "the game did not end by itself\n" << errors;
    EXPECT_EQ(run.status, 0) << errors;
    EXPECT_EQ(Occurrences(errors, kChainStopped), 0u) << "the close ended the chain, not its bound\n" << errors;
}

// One statement that would run for a while yet: a start passed down a tree
// whose every actor passes a stop ten times down another, each of whose
// actors runs a script, past the bound of a pass in all. A termination
// signal that comes while it runs ends it at once, unnamed, and the game
// with it: the statement after it never runs.
TEST_F(HostileFolder, ASignalDuringOneLongStatementEndsTheGameAtOnce) {
    ASSERT_TRUE(WriteLevelFile(game / "Data" / "Start.qva", [] {
        CQVActor* a = MakeLevelActor(CLASS_BASE, "A", 3001, 3002);
        CQVActor* b = MakeLevelActor(CLASS_BASE, "B", 3001, 3003);
        if (a == nullptr || b == nullptr) return false;
        std::string tenStops;
        for (int i = 0; i < 10; ++i) tenStops += "/Scenery/Level/B.action_stop_pre();";
        uint32_t id = 3004;
        for (int i = 0; i < 900; ++i) {
            if (MakeScripted("Walker", 3002, id++, MSG_ACTION_START, tenStops.c_str()) == nullptr) return false;
        }
        for (int i = 0; i < 300; ++i) {
            if (MakeScripted("Leaf", 3003, id++, MSG_ACTION_STOP, "this.set_selection_max_count(1);") == nullptr)
                return false;
        }
        CQVActor* starter = MakeScripted("Long", 3001, id, MSG_START_GAME, "this.timercommand(0.5, action_start());");
        if (starter == nullptr) return false;
        BindScript(starter, {MSG_ACTION_START,
                             "sys.save_game(\"long.sav\");\n/Scenery/Level/A.action_start_pre();\n"
                             "sys.save_game(\"after.sav\");"});
        return true;
    }, 30.0f));
    const std::string errors = ExpectTheSignalEndsTheGameAtOnce("long.sav");
    EXPECT_EQ(Occurrences(errors, kChainStopped), 0u) << "the signal ended the statement, not its bound\n" << errors;
    EXPECT_FALSE(fs::exists(game / "after.sav")) << "the statement ran to its end";
}

// A Spawn Point spawning as the game starts, whose copy copies itself,
// deletes itself and asks for the next spawn: a chain the start's walk sets
// off, which would go on for a while yet. A termination signal that comes
// while it runs ends it at once, unnamed, and the game with it.
TEST_F(HostileFolder, ASignalDuringAStartWalksChainEndsTheGameAtOnce) {
    ASSERT_TRUE(WriteLevelFile(game / "Data" / "Start.qva", [] {
        if (MakeScripted("Marker", 3001, 3002, MSG_START_GAME, "sys.save_game(\"chain.sav\");") == nullptr) return false;
        if (MakeSpawner("Point", 3001, 3003, "/Scenery/Level/Seed") == nullptr) return false;
        return MakeScripted("Seed", 3001, 3004, MSG_ON_SPAWNED,
                            "sys.copy_actor(this, parent);\nthis.delete();\n/Scenery/Level/Point.spawn();") != nullptr;
    }, 30.0f));
    const std::string errors = ExpectTheSignalEndsTheGameAtOnce("chain.sav");
    EXPECT_EQ(Occurrences(errors, kChainStopped), 0u) << "the signal ended the chain, not its bound\n" << errors;
    EXPECT_EQ(Occurrences(errors, kWorldFull), 0u) << "the signal ended the chain before it filled the world\n"
                                                   << errors;
}

// The same chain run to its end: it fills the world, every other actor a
// copy queued for deletion among its siblings, and the start goes on to
// save the world. A termination signal that comes then, as the next frame
// deletes them, ends the game at once.
TEST_F(HostileFolder, ASignalWhileAStartsDeletionsAreDoneEndsTheGameAtOnce) {
    ASSERT_TRUE(WriteLevelFile(game / "Data" / "Start.qva", [] {
        if (MakeSpawner("Point", 3001, 3002, "/Scenery/Level/Seed") == nullptr) return false;
        if (MakeScripted("Seed", 3001, 3003, MSG_ON_SPAWNED,
                         "sys.copy_actor(this, parent);\nthis.delete();\n/Scenery/Level/Point.spawn();") == nullptr)
            return false;
        return MakeScripted("After", 3001, 3004, MSG_START_GAME, "sys.save_game(\"after.sav\");") != nullptr;
    }, 30.0f));
    pastTheStepMs = kFillingMs;
    const std::string errors = ExpectTheSignalEndsTheGameAtOnce("after.sav");
    EXPECT_EQ(Occurrences(errors, kWorldFull), 1u) << errors;
    EXPECT_EQ(Occurrences(errors, kChainStopped), 0u) << errors;
}

// A level whose chain copies an actor of a thousand live spies, started
// again every twentieth of a second: a hundred-odd megabytes in its first
// pass, a few more each time after. Once it has written "ready.sav" the
// game may take only a few tens of megabytes more address space than it
// holds: the allocation that fails ends the game with its one line and
// status 1, not an uncaught exception, and the save it wrote is whole. The
// sanitizer's allocator reserves its heap's address space as it starts,
// and is left out.
TEST_F(HostileFolder, AnAllocationThatFailsEndsTheGameWithItsLineAndStatusOne) {
    if (QV_ADDRESS_SANITIZER) GTEST_SKIP() << "the sanitizer's allocator takes no limit of the address space";
    ASSERT_TRUE(WriteLevelFile(game / "Data" / "Start.qva", [] {
        CQVActor* ticker = MakeScripted("Ticker", 3001, 3002, MSG_START_GAME,
                                        "sys.save_game(\"ready.sav\");\nthis.timercommand(1.0, action_start());");
        CQVActor* copier = MakeLevelActor(CLASS_BASE, "Copier", 3001, 3006);
        if (ticker == nullptr || copier == nullptr || !MakeSpied()) return false;
        BindScript(ticker, {MSG_ACTION_START,
                            "this.timercommand(0.05, action_start());\n/Scenery/Level/Copier.action_start_pre();"});
        BindScript(copier, {MSG_ACTION_START,
                            "sys.copy_actor(/Scenery/Level/Spied, /Scenery/Level/Bin);\nthis.action_start_pre();"});
        return true;
    }, 60.0f));
    pid = StartProgram("game", {"-win=1", "-w=800", "-h=600"}, game, game / "stderr.txt");
    ASSERT_GT(pid, 0);
    GameRun run;
    bool limited = false;
    for (int waited = 0; waited < kFillingMs && !limited; waited += 20) {
        if (WaitAndWatch(pid, 20, &run)) break;
        if (!fs::exists(game / "ready.sav")) continue;
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        uint64_t sizeKb = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmSize:", 0) == 0) sizeKb = std::strtoull(line.c_str() + 7, nullptr, 10);
        }
        const rlimit limit{(sizeKb << 10) + (uint64_t{32} << 20), (sizeKb << 10) + (uint64_t{32} << 20)};
        limited = sizeKb > 0 && ::prlimit(pid, RLIMIT_AS, &limit, nullptr) == 0;
    }
    ASSERT_TRUE(limited) << ReadText(game / "stderr.txt");
    ASSERT_TRUE(WaitAndWatch(pid, kFillingMs, &run)) << "the game did not end";
    pid = -1;
    const std::string errors = ReadText(game / "stderr.txt");
    EXPECT_EQ(run.status, 1) << errors;
    EXPECT_EQ(Occurrences(errors, "game: out of memory: an allocation of "), 1u) << errors;
    EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
    // The save holds the game's own classes (the Inventory, the Environment).
    ResetGlobals();
    ActorClasses_Install();
    ASSERT_EQ(RegisterActorClasses(), 1);
    EXPECT_EQ(g_ActorSystem->CheckActorFile((game / "ready.sav").c_str()), 1)
        << "the save is whole: " << g_ActorSystem->GetError();
    ResetGlobals();
    ExpectNothingWrittenOutside();
}

// The stop of a chain that never ends.
std::string StopLine(const std::string& errors) {
    const size_t at = errors.find(kChainStopped);
    if (at == std::string::npos) return std::string();
    // The work and the statements, not the milliseconds.
    const size_t statements = errors.find(" statements", at);
    return statements == std::string::npos ? std::string() : errors.substr(at, statements - at);
}

// An endless level is stopped at the same work and the same statement in
// every run, whatever its statements take of the clock: a chain of cheap
// statements that fans out, and one that copies and deletes its actor,
// whose name grows. The count of work is the same at any bound: these play
// to the test's.
TEST_F(HostileFolder, AnEndlessLevelIsStoppedAtTheSameStatementInEveryRun) {
    onTestBounds = true;
    for (bool (*build)() : {&MakeTwiceStarting,
                            +[] { return MakeRestarting("sys.copy_actor(this, parent);\nthis.delete();\nthis.action_start();"); }}) {
        ASSERT_TRUE(WriteLevelFile(game / "Data" / "Start.qva", build, 1.0f));
        std::string first;
        for (int run = 0; run < 2; ++run) {
            fs::remove(game / kDoneFile);
            ASSERT_TRUE(Run().pastTheStep);
            const std::string stop = StopLine(ReadText(game / "stderr.txt"));
            ASSERT_FALSE(stop.empty());
            if (run == 0) first = stop;
            EXPECT_EQ(stop, first);
        }
        RecordProperty(build == &MakeTwiceStarting ? "cheap" : "copying", first);
    }
}

// What a level's start does, far past a share of the bounds and well within
// the whole: its statements each start the actions of two thousand actors,
// and its last saves the marker.
bool MakeStartOfManyActions() {
    CQVActor* tree = MakeLevelActor(CLASS_BASE, "Tree", 3001, 3002);
    for (uint32_t id = 3003; tree != nullptr && id < 5003; ++id) {
        if (MakeLevelActor(CLASS_BASE, "Leaf", 3002, id) == nullptr) return false;
    }
    std::string source;
    for (int i = 0; i < 200; ++i) source += "/Scenery/Level/Tree.action_start_pre();\n";
    source += "sys.save_game(\"whole.sav\");";
    return tree != nullptr && MakeScripted("Whole", 3001, 5003, MSG_START_GAME, source.c_str()) != nullptr;
}

// A level whose chain is stopped holds later chains to a share of the
// bounds, for as long as it stands: a new game it starts from a script has
// the whole bounds again, and its start, which needs more than the share,
// runs whole.
TEST_F(HostileFolder, ANewGameHasTheWholeBoundsAgain) {
    // The new game is asked for first: the start's walk runs no script
    // past the chain it stops.
    ASSERT_TRUE(WriteLevelFile(game / "Data" / "Start.qva", [] {
        if (MakeScripted("Next", 3001, 3002, MSG_START_GAME,
                         "sys.timercommand(0.3, new_game(\"Data\\Empty.qva\", \"Data\\Whole.qva\"));") == nullptr)
            return false;
        CQVActor* again = MakeScripted("Again", 3001, 3003, MSG_START_GAME, "this.action_start_pre();");
        if (again == nullptr) return false;
        BindScript(again, {MSG_ACTION_START, "this.action_start_pre();\nthis.action_start_pre();"});
        return true;
    }, 30.0f));
    ASSERT_TRUE(EmptyActorFile_Write(game / "Data" / "Empty.qva", 8000));
    ASSERT_TRUE(WriteLevelFile(game / "Data" / "Whole.qva", &MakeStartOfManyActions, 30.0f));
    const GameRun run = Run("whole.sav");
    const std::string errors = ReadText(game / "stderr.txt");
    EXPECT_TRUE(run.pastTheStep) << "the new game's start was cut short\n" << errors;
    EXPECT_EQ(Occurrences(errors, kChainStopped), 1u) << errors;
    EXPECT_EQ(Occurrences(errors, "Loading Actors"), 0u) << errors;
}

constexpr const char* kReload = "sys.unload_resource(\"Plate\");\nsys.load_resource(\"Plate\");\n";

// The largest picture made at its size, and a quarter of it scaled up to
// the same size: loads of about the same work.
const PictureLoad kPlates[] = {
    {"largest", "plate.png", [] { return HostileFile_BlankPng(kLargestSide, kLargestSide); }, kLargestSide},
    {"grown", "plate.png", [] { return HostileFile_BlankPng(kLargestSide / 4, kLargestSide / 4); }, kLargestSide},
};

class HostilePlate : public HostileFolder, public testing::WithParamInterface<PictureLoad> {};

// Scripts that load the picture, as the game starts: a Start Game script
// of three statements (its walk goes on to the next actor's), an Action
// Start that loads it again and again (named once, stopped by its work),
// and then, in the world held to its share, another Action Start of three
// statements. Each finite one runs whole and unnamed.
TEST_P(HostilePlate, ScriptsLoadingItRunWholeAndAChainOfThemIsStopped) {
    const PictureLoad& c = GetParam();
    LibraryFile library;
    ASSERT_NE(library.AddTexture(1, "Plate", c.file, c.asked, c.asked), nullptr);
    ASSERT_TRUE(library.Write((game / "DARarezev.edo").string()));
    ASSERT_TRUE(ImageWriter_Save((game / "Data" / c.file).string(), c.picture()));
    ASSERT_TRUE(WriteLevelFile(game / "Data" / "Start.qva", [] {
        const std::string fresh = std::string(kReload) + "sys.save_game(\"fresh.sav\");";
        if (MakeScripted("Fresh", 3001, 3002, MSG_START_GAME, fresh.c_str()) == nullptr) return false;
        if (MakeScripted("After", 3001, 3003, MSG_START_GAME, "sys.save_game(\"after.sav\");") == nullptr) return false;
        CQVActor* chain = MakeScripted("Chain", 3001, 3004, MSG_START_GAME, "this.timercommand(0.2, action_start());");
        CQVActor* held = MakeScripted("Held", 3001, 3005, MSG_START_GAME, "this.timercommand(0.4, action_start());");
        if (chain == nullptr || held == nullptr) return false;
        BindScript(chain, {MSG_ACTION_START, std::string(kReload) + "this.action_start_pre();"});
        BindScript(held, {MSG_ACTION_START, std::string(kReload) + "sys.save_game(\"held.sav\");"});
        return true;
    }, 30.0f));
    const GameRun run = Run("held.sav");
    const std::string errors = ReadText(game / "stderr.txt");
    EXPECT_TRUE(run.pastTheStep) << errors;
    EXPECT_TRUE(fs::exists(game / "fresh.sav")) << errors;
    EXPECT_TRUE(fs::exists(game / "after.sav")) << "the start's walk was cut\n" << errors;
    EXPECT_EQ(Occurrences(errors, kChainStopped), 1u) << errors;
    EXPECT_EQ(Occurrences(errors, "refused"), 0u) << errors;
    RecordProperty("stop", StopLine(errors));
}

INSTANTIATE_TEST_SUITE_P(Pictures, HostilePlate, testing::ValuesIn(kPlates),
                         [](const testing::TestParamInfo<PictureLoad>& info) { return std::string(info.param.name); });

// The actors of an actor file, as its header counts them.
uint32_t SavedActors(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    uint32_t header[2] = {0, 0};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    return in ? header[1] : 0;
}

// Seven Spawn Points in a ring, each spawning the next as the game starts,
// fill the world with the most actors it may hold (beyond it they would
// fill the id table, 492,414 actors). The world saved then is a game that
// loads again: a second run loads it and, two seconds on, saves what it
// holds, every actor of the first save.
TEST_F(HostileGame, AWorldPlayFilledSavesAndLoadsBack) {
    ASSERT_TRUE(WriteLevelFile(game / "Data" / "Start.qva", [] { return MakeRing(7, RingAsk::None); }, 1.0f));
    pastTheStepMs = kFillingMs;
    GameRun run = Run();
    std::string errors = ReadText(game / "stderr.txt");
    ASSERT_TRUE(run.pastTheStep) << errors;
    EXPECT_LT(run.peakKb, kFullWorldKb) << "peak memory in KB";
    EXPECT_EQ(Occurrences(errors, kWorldFull), 1u) << errors;
    const uint32_t saved = SavedActors(game / kDoneFile);
    EXPECT_GT(saved, 240000u);
    EXPECT_LT(saved, 250000u);
    fs::rename(game / kDoneFile, game / "world.sav");

    ASSERT_TRUE(WriteActorFile(game / "Data" / "Start.qva",
                               {{MSG_START_GAME, "sys.load_game(\"world.sav\");\n"
                                                 "sys.timercommand(2.0, save_game(\"again.sav\"));"}}));
    run = Run("again.sav");
    errors = ReadText(game / "stderr.txt");
    ASSERT_TRUE(run.pastTheStep) << errors;
    EXPECT_EQ(errors.find("Loading Actors"), std::string::npos) << errors;
    EXPECT_EQ(SavedActors(game / "again.sav"), saved);
}

// Levels that ask for more than the world holds of what is not actors:
// timed messages that multiply, two or ten from each firing, at once or a
// tenth of a second on (each firing is a run of its own, so no chain of
// scripts is stopped); a template 902 levels deep copied three times to a
// place 101 levels down. The actor holds the most timed messages one actor
// may and the rest are refused, the copies are refused, each bound is named
// once, and the game goes on. Beside them, an ordinary level's thousands of timers
// all fire (each deletes its actor) and nothing is named.
struct BoundedLevel {
    const char* name;
    bool (*build)();
    float seconds;  // of frames a tenth of a second each, before the game is asked to end
    bool timersFull;
    bool tooDeep;
    bool timersDeleteTheirActors = false;
    // Played to the game's own bounds (the rest play to kTestBounds).
    bool shippedBounds = false;
};

// An actor whose "Action Start" asks for itself `lines` times after the delay.
bool MakeFanOut(int lines, const char* delay) {
    std::string again = "this.timercommand(";
    again += delay;
    again += ", action_start());";
    std::string action;
    for (int i = 0; i < lines; ++i) action += again + "\n";
    CQVActor* actor = MakeScripted("Again", 3001, 3002, MSG_START_GAME, again.c_str());
    if (actor == nullptr) return false;
    BindScript(actor, {MSG_ACTION_START, action});
    return true;
}

constexpr int kOrdinaryTimers = 3000;

const BoundedLevel kBoundedLevels[] = {
    {"two_timers_from_each_at_once", [] { return MakeFanOut(2, "0.0"); }, 2.5f, true, false, false, true},
    {"ten_timers_from_each_at_once", [] { return MakeFanOut(10, "0.0"); }, 2.5f, true, false},
    {"two_timers_from_each_a_tenth_on", [] { return MakeFanOut(2, "0.1"); }, 4.0f, true, false},
    {"ten_timers_from_each_a_tenth_on", [] { return MakeFanOut(10, "0.1"); }, 4.0f, true, false},
    {"thousands_of_ordinary_timers",
     [] {
         for (uint32_t i = 0; i < kOrdinaryTimers; ++i) {
             CQVActor* actor = MakeScripted("Timed", 3001, 3002 + i, MSG_START_GAME,
                                            "this.timercommand(0.5, action_start());");
             if (actor == nullptr) return false;
             BindScript(actor, {MSG_ACTION_START, "this.delete();"});
         }
         return true;
     },
     2.0f, false, false, true},
    {"deep_template_copied_too_deep",
     [] {
         CQVActor* link = MakeLevelActor(CLASS_BASE, "Deep", 3001, 3002);
         uint32_t id = 3003;
         for (int level = 1; link != nullptr && level < 902; ++level) link = MakeLevelActor(CLASS_BASE, "D", link->m_Id, id++);
         CQVActor* place = MakeLevelActor(CLASS_BASE, "Place", 3001, id++);
         for (int level = 1; place != nullptr && level < 101; ++level) place = MakeLevelActor(CLASS_BASE, "P", place->m_Id, id++);
         return link != nullptr && place != nullptr &&
                MakeScripted("Copier", place->m_Id, id, MSG_START_GAME,
                             "sys.copy_actor(/Scenery/Level/Deep, this);\n"
                             "sys.copy_actor(/Scenery/Level/Deep, this);\n"
                             "sys.copy_actor(/Scenery/Level/Deep, this);") != nullptr;
     },
     1.0f, false, true},
};

class HostileBounds : public HostileFolder, public testing::WithParamInterface<BoundedLevel> {};

TEST_P(HostileBounds, AreHeldNamedOnceAndTheGameGoesOn) {
    const BoundedLevel& level = GetParam();
    onTestBounds = !level.shippedBounds;
    ASSERT_TRUE(WriteLevelFile(game / "Data" / "Start.qva", level.build, level.seconds));
    // Frames a tenth of a second each, however long they take: the level
    // reaches its bounds in the same frames in every build.
    pastTheStepMs = kFillingMs;
    const GameRun run = Run(kDoneFile, {"QV_FRAME_STEP=0.1"});
    const std::string errors = ReadText(game / "stderr.txt");
    EXPECT_TRUE(run.pastTheStep) << "the game did not go on in " << pastTheStepMs << " ms\n" << errors;
    EXPECT_TRUE(run.answered) << "no end within " << kAnswerMs << " ms of the termination signal";
    EXPECT_GE(run.status, 0);
    EXPECT_LT(run.status, 128) << errors;
    EXPECT_LT(run.peakKb, kMostMemoryKb) << "peak memory in KB";
    EXPECT_EQ(Occurrences(errors, ActorTimersFullLine(ActorTimers())), level.timersFull ? 1u : 0u) << errors;
    EXPECT_EQ(Occurrences(errors, kTooDeep), level.tooDeep ? 1u : 0u) << errors;
    EXPECT_EQ(Occurrences(errors, WorldFullLine(WorldActors())), 0u) << errors;
    EXPECT_EQ(Occurrences(errors, kChainStopped), 0u) << errors;
    if (level.timersDeleteTheirActors) {
        // Every timer fired and deleted its actor: the world saved holds none.
        EXPECT_LT(SavedActors(game / kDoneFile), 100u);
    }
    RecordProperty("peak_kb", std::to_string(run.peakKb));
}

INSTANTIATE_TEST_SUITE_P(Levels, HostileBounds, testing::ValuesIn(kBoundedLevels),
                         [](const testing::TestParamInfo<BoundedLevel>& info) { return std::string(info.param.name); });

// A level whose script unloads "Scenery", itself with it, from each event
// that can run it: "Start Game" and "Init Preload" reach it by their walks,
// a timed "Action Start" by itself. The script then sets a timer on the
// actor system, which writes kDoneFile a second later: the game goes on.
struct UnloadingLevel {
    const char* name;
    std::vector<BoundScript> start;  // the start scene's one actor
    std::vector<BoundScript> level;  // a level it loads, when not empty
};

constexpr const char* kUnloadAndGoOn = "parent.unload_file();\nsys.timercommand(1.0, save_game(\"done.sav\"));";

const UnloadingLevel kUnloadingLevels[] = {
    {"on_start_game", {{MSG_START_GAME, kUnloadAndGoOn}}, {}},
    {"on_a_timed_action_start",
     {{MSG_START_GAME, "this.timercommand(0.5, action_start());"}, {MSG_ACTION_START, kUnloadAndGoOn}},
     {}},
    {"on_init_preload",
     {{MSG_START_GAME, "sys.load_game(\"Data\\Level.qva\");"}},
     {{MSG_INIT_PRELOAD, kUnloadAndGoOn}}},
};

class HostileUnloads : public HostileFolder, public testing::WithParamInterface<UnloadingLevel> {};

TEST_P(HostileUnloads, TheLevelGoesAndTheGameGoesOn) {
    const UnloadingLevel& c = GetParam();
    ASSERT_TRUE(WriteActorFile(game / "Data" / "Start.qva", c.start));
    if (!c.level.empty()) {
        ASSERT_TRUE(WriteActorFile(game / "Data" / "Level.qva", c.level));
    }
    const GameRun run = Run();
    const std::string errors = ReadText(game / "stderr.txt");
    EXPECT_TRUE(run.pastTheStep) << "the game did not go on in " << kPastTheStepMs << " ms\n" << errors;
    EXPECT_TRUE(run.answered) << "no end within " << kAnswerMs << " ms of the termination signal";
    EXPECT_GE(run.status, 0);
    EXPECT_LT(run.status, 128) << errors;
}

INSTANTIATE_TEST_SUITE_P(Unloads, HostileUnloads, testing::ValuesIn(kUnloadingLevels),
                         [](const testing::TestParamInfo<UnloadingLevel>& info) { return info.param.name; });

// Resource files the game cannot use (a picture cut short, one with a
// damaged header, a mesh, a motion and a sound that are not what their
// names say) are each named once on standard error with the reason, however
// often their items are asked for: two items share the picture cut short,
// and every item is asked for twice.
TEST_F(HostileGame, EachRefusedResourceFileIsNamedOnceWithItsReason) {
    const std::vector<uint32_t> pixels(64 * 64, 0xFF884422u);
    const std::vector<uint8_t> whole = ImageWriter_Bmp(pixels.data(), 64, 64, {});
    std::vector<uint8_t> header = whole;
    header[28] = 7;  // bits per pixel that no picture has
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    ASSERT_TRUE(ImageWriter_Save((game / "Data" / "brick.bmp").string(), cut));
    ASSERT_TRUE(ImageWriter_Save((game / "Data" / "header.bmp").string(), header));
    for (const char* file : {"box.qvm", "walk.mot", "hum.wav"}) {
        ASSERT_TRUE(WriteText(game / "Data" / file, std::string("not what its name says: ") + file));
    }
    LibraryFile library;
    ASSERT_NE(library.AddTexture(1, "Brick", "brick.bmp", 64, 64), nullptr);
    ASSERT_NE(library.AddTexture(2, "Brick Again", "brick.bmp", 64, 64), nullptr);
    ASSERT_NE(library.AddTexture(3, "Header", "header.bmp", 64, 64), nullptr);
    ASSERT_NE(library.AddMesh(4, "Box", "box.qvm"), nullptr);
    ASSERT_NE(library.AddMotion(5, "Walk", "walk.mot"), nullptr);
    ASSERT_NE(library.AddSound(6, "Hum", "hum.wav"), nullptr);
    ASSERT_TRUE(library.Write((game / "DARarezev.edo").string()));
    std::string loads;
    for (int round = 0; round < 2; ++round) {
        for (const char* item : {"Brick", "Brick Again", "Header", "Box", "Walk", "Hum"}) {
            loads += std::string("sys.load_resource(\"") + item + "\");\n";
        }
    }
    ASSERT_TRUE(WriteActorFile(game / "Data" / "Start.qva",
                               {{MSG_START_GAME, loads + "this.timercommand(1.0, action_start());"},
                                {MSG_ACTION_START, std::string("sys.save_game(\"") + kDoneFile + "\");"}}));
    // A sound device that plays nowhere, so that the sound is read on any machine.
    const GameRun run = Run(kDoneFile, {"ALSOFT_DRIVERS=null"});
    EXPECT_TRUE(run.pastTheStep);
    const std::string errors = ReadText(game / "stderr.txt");
    for (const char* file : {"brick.bmp", "header.bmp", "box.qvm", "walk.mot", "hum.wav"}) {
        const std::string named = std::string("game: resource file \".\\Data\\") + file + "\" refused: ";
        const size_t at = errors.find(named);
        ASSERT_NE(at, std::string::npos) << file << " in:\n" << errors;
        EXPECT_EQ(errors.find(named, at + 1), std::string::npos) << file << " named twice in:\n" << errors;
        const size_t end = errors.find('\n', at);
        EXPECT_GT(end, at + named.size()) << "no reason for " << file << " in:\n" << errors;
    }
    RecordProperty("errors", errors);
}

// A fontconfig configuration that finds faces in the folder only, each
// file under the family given (what a face file says of its family is not
// read: the copy of a face answers to the new name).
bool WriteFontConfig(const fs::path& config, const fs::path& folder,
                     const std::vector<std::pair<std::string, std::string>>& familyOfFile) {
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    text += "<dir>" + folder.string() + "</dir>\n<cachedir>" + (folder / "cache").string() + "</cachedir>\n";
    for (const auto& [file, family] : familyOfFile) {
        text += "<match target=\"scan\"><test name=\"file\"><string>" + (folder / file).string() +
                "</string></test><edit name=\"family\" mode=\"assign\" binding=\"same\"><string>" + family +
                "</string></edit></match>\n";
    }
    return WriteText(config, text + "</fontconfig>\n");
}

// Files far larger than any of their kind (2 GiB, and 4 GiB + 16 bytes,
// which a 32-bit size takes for 16 bytes; font faces, found by fontconfig
// in a folder of the run, one byte past their bound and at 4 GiB + 16) are
// refused from their size, without being read: the game gets past its
// start at once and stays small, and names each file once with the bound
// of its kind. An ordinary picture and an ordinary face beside them load
// as before.
TEST_F(HostileFolder, FilesLargerThanTheirKindAreRefusedUnread) {
    struct HugeFile {
        const char* file;
        uint64_t size;
        const char* bound;
        const char* named;  // what the line names: the file in "Data", or a font's face
    };
    const HugeFile huge[] = {
        {"text.txt", kSparseTwoGiB, "larger than 16777216 bytes", nullptr},
        {"huge.tga", kSparseTwoGiB, "larger than 134217728 bytes", nullptr},
        {"wrap.bmp", kSparseFourGiBAnd16, "larger than 134217728 bytes", nullptr},
        {"heavy.qvm", kSparseTwoGiB, "larger than 268435456 bytes", nullptr},
        {"flag.anb", kSparseFourGiBAnd16, "larger than 268435456 bytes", nullptr},
        {"long.mot", kSparseTwoGiB, "larger than 67108864 bytes", nullptr},
        {"hum.wav", kSparseFourGiBAnd16, "larger than 67108864 bytes", nullptr},
        {"../fonts/sanz.ttf", kPlatformLargestFontFile + 1, "larger than 67108864 bytes", "font face DejaVu Sanz"},
        {"../fonts/wrap.ttf", kSparseFourGiBAnd16, "larger than 67108864 bytes", "font face DejaVu Wrap"},
    };
    // The faces are copies of a face of the project, grown past the bound.
    fs::create_directories(game / "fonts");
    for (const char* face : {"sanz.ttf", "wrap.ttf"})
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", game / "fonts" / face);
    ASSERT_TRUE(WriteFontConfig(game / "fonts.conf", game / "fonts",
                                {{"sanz.ttf", "DejaVu Sanz"}, {"wrap.ttf", "DejaVu Wrap"}}));
    for (const HugeFile& file : huge) {
        const fs::path path = game / "Data" / file.file;
        if (file.named != nullptr) {
            fs::resize_file(path, file.size);
        } else {
            ASSERT_TRUE(SparseFile_Make(path.string(), file.size));
        }
    }
    const std::vector<uint32_t> pixels(64 * 64, 0xFF884422u);
    ASSERT_TRUE(ImageWriter_Save((game / "Data" / "brick.bmp").string(), ImageWriter_Bmp(pixels.data(), 64, 64, {})));
    LibraryFile library;
    ASSERT_NE(library.AddTexture(1, "Huge", "huge.tga", 64, 64), nullptr);
    ASSERT_NE(library.AddTexture(2, "Wrap", "wrap.bmp", 64, 64), nullptr);
    ASSERT_NE(library.AddTexture(3, "Brick", "brick.bmp", 64, 64), nullptr);
    ASSERT_NE(library.AddMesh(4, "Heavy", "heavy.qvm"), nullptr);
    ASSERT_NE(library.AddMesh(5, "Flag", "flag.anb"), nullptr);
    ASSERT_NE(library.AddMotion(6, "Long", "long.mot"), nullptr);
    ASSERT_NE(library.AddSound(7, "Hum", "hum.wav"), nullptr);
    ASSERT_NE(library.AddFont(8, "Sanz", "DejaVu Sanz", 12), nullptr);
    ASSERT_NE(library.AddFont(9, "Wrapped", "DejaVu Wrap", 12), nullptr);
    ASSERT_NE(library.AddFont(10, "Plain", "DejaVu Sans", 12), nullptr);
    ASSERT_TRUE(library.Write((game / "DARarezev.edo").string()));
    std::string loads;
    for (const char* item : {"Huge", "Wrap", "Brick", "Heavy", "Flag", "Long", "Hum", "Sanz", "Wrapped", "Plain"})
        loads += std::string("sys.load_resource(\"") + item + "\");\n";
    ASSERT_TRUE(WriteActorFile(game / "Data" / "Start.qva",
                               {{MSG_START_GAME, loads + "this.timercommand(1.0, action_start());"},
                                {MSG_ACTION_START, std::string("sys.save_game(\"") + kDoneFile + "\");"}}));
    // A sound device that plays nowhere, so that the sound is read on any
    // machine; fontconfig looks in the folder's fonts only.
    const GameRun run =
        Run(kDoneFile, {"ALSOFT_DRIVERS=null", "FONTCONFIG_FILE=" + (game / "fonts.conf").string()});
    const std::string errors = ReadText(game / "stderr.txt");
    EXPECT_TRUE(run.pastTheStep) << "the game did not get past its start in " << kPastTheStepMs << " ms\n" << errors;
    EXPECT_LT(run.peakKb, kMostMemoryKb) << "peak memory in KB";
    for (const HugeFile& file : huge) {
        const std::string what = file.named != nullptr ? file.named : std::string(".\\Data\\") + file.file;
        const std::string named = "game: resource file \"" + what + "\" refused: ";
        const size_t at = errors.find(named);
        ASSERT_NE(at, std::string::npos) << what << " in:\n" << errors;
        EXPECT_EQ(errors.find(named, at + 1), std::string::npos) << what << " named twice in:\n" << errors;
        const std::string line = errors.substr(at, errors.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with(file.bound)) << line;
    }
    EXPECT_EQ(errors.find("brick.bmp"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("DejaVu Sans\""), std::string::npos) << errors;
}

// A text table that is there and gives no text (no file to read, or a file
// with no pair in it) is named with why, once; the texts then show their
// keys. An ordinary table, and a missing one, are not named.
struct PresentTextTable {
    const char* name;
    bool (*make)(const fs::path& path);
    const char* why;  // the end of the line; null: no line
};

void PrintTo(const PresentTextTable& c, std::ostream* os) { *os << c.name; }

class HostileTextTable : public HostileFolder, public testing::WithParamInterface<PresentTextTable> {};

TEST_P(HostileTextTable, IsNamedWithWhy) {
    ASSERT_TRUE(GetParam().make(game / "Data" / "text.txt"));
    ASSERT_TRUE(WriteActorFile(game / "Data" / "Start.qva",
                               {{MSG_START_GAME, "this.timercommand(1.0, action_start());"},
                                {MSG_ACTION_START, std::string("sys.save_game(\"") + kDoneFile + "\");"}}));
    const GameRun run = Run();
    const std::string errors = ReadText(game / "stderr.txt");
    EXPECT_TRUE(run.pastTheStep) << errors;
    const std::string named = "game: resource file \".\\Data\\text.txt\" refused: ";
    if (GetParam().why == nullptr) {
        EXPECT_EQ(errors.find(named), std::string::npos) << errors;
        return;
    }
    EXPECT_EQ(Occurrences(errors, named), 1u) << errors;
    EXPECT_NE(errors.find(named + GetParam().why + "\n"), std::string::npos) << errors;
}

const PresentTextTable kTextTables[] = {
    {"ordinary", [](const fs::path& path) { return WriteText(path, "1\r\nSTART }\r\nStart }\r\n"); }, nullptr},
    {"missing", [](const fs::path&) { return true; }, nullptr},
    {"empty", [](const fs::path& path) { return WriteText(path, ""); }, "an empty file"},
    {"named_pipe", [](const fs::path& path) { return NotAFile_Make(path, NotAFileKind::Pipe); },
     "a named pipe, not a file"},
    {"folder", [](const fs::path& path) { return NotAFile_Make(path, NotAFileKind::Folder); }, "a folder, not a file"},
    {"device", [](const fs::path& path) { return NotAFile_Make(path, NotAFileKind::Random); }, "a device, not a file"},
    {"link_loop",
     [](const fs::path& path) {
         std::error_code error;
         fs::create_symlink(path.filename(), path, error);
         return !error;
     },
     "Too many levels of symbolic links"},
};

INSTANTIATE_TEST_SUITE_P(TextTables, HostileTextTable, testing::ValuesIn(kTextTables),
                         [](const testing::TestParamInfo<PresentTextTable>& info) { return info.param.name; });

// A refused resource file's line shows its name as text a terminal cannot
// take for a command: a bell, the terminal's CSI as one byte and in UTF-8
// come escaped, a name in UTF-8 stays readable. A picture whose "BM" was
// damaged is refused as the BMP file its name says it is, not as a TGA file.
TEST_F(HostileGame, RefusedResourceLinesShowNamesAsTextAndReasonsByKind) {
    const std::vector<uint32_t> pixels(64 * 64, 0xFF884422u);
    std::vector<uint8_t> sign = ImageWriter_Bmp(pixels.data(), 64, 64, {});
    sign[1] = 'X';
    ASSERT_TRUE(ImageWriter_Save((game / "Data" / "sign.bmp").string(), sign));
    const std::string hostile = "bell\x07\x9B" "31m\xC2\x9B" "2J \xC3\xA4.bmp";
    ASSERT_TRUE(WriteText(game / "Data" / hostile, "not a picture"));
    LibraryFile library;
    ASSERT_NE(library.AddTexture(1, "Sign", "sign.bmp", 64, 64), nullptr);
    ASSERT_NE(library.AddTexture(2, "Bell", hostile, 64, 64), nullptr);
    ASSERT_TRUE(library.Write((game / "DARarezev.edo").string()));
    ASSERT_TRUE(WriteActorFile(game / "Data" / "Start.qva",
                               {{MSG_START_GAME, "sys.load_resource(\"Sign\");\nsys.load_resource(\"Bell\");\n"
                                                 "this.timercommand(1.0, action_start());"},
                                {MSG_ACTION_START, std::string("sys.save_game(\"") + kDoneFile + "\");"}}));
    const GameRun run = Run(kDoneFile);
    EXPECT_TRUE(run.pastTheStep);
    const std::string errors = ReadText(game / "stderr.txt");
    EXPECT_NE(errors.find("game: resource file \".\\Data\\sign.bmp\" refused: BMP signature missing or damaged: the "
                          "file does not begin with \"BM\"\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("game: resource file \".\\Data\\bell\\x07\\x9B31m\\xC2\\x9B2J \xC3\xA4.bmp\" refused: "),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find_first_of(std::string("\x07\x1B\x9B")), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Folders, HostileGame, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
