// The mission sequence the Inventory runs: "Level Completed" goes on to the
// next mission at once or, after a fade to black, through the
// save-or-continue menu; the restart commands; the block a save describes;
// and the mission map at the start of a mission.

#include "actors/characters/CharactersState.h"
#include "actors/gameplay/Inventory.h"
#include "actors/gameplay/UIText.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystemHandler.h"
#include "kernel/base/Random.h"
#include "kernel/fileactors/File.h"
#include "kernel/script/Script.h"
#include "services/graphics/Texture.h"
#include "tests/actors/gameplay/UITestSupport.h"
#include "tests/support/PlainActors.h"
#include "tools/content/MovieWriter.h"
#include "tools/fixtures/EmptyActorFile.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace uitest;
namespace fs = std::filesystem;

// The movie's clock: each of its waits moves it on, with a moment of real
// time for the decoder.
std::atomic<double> g_MovieClock{0.0};
double MovieNow() { return g_MovieClock.load(); }
void MovieWait(uint32_t milliseconds) {
    g_MovieClock = g_MovieClock.load() + milliseconds / 1000.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class MissionFlowTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        if (HasFatalFailure()) return;
        inventory = dynamic_cast<CQVInventory*>(CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY));
        ASSERT_NE(inventory, nullptr);
        menu = Make(CLASS_UI_SYSTEM, "Menu", nullptr);
        saveContinue = Make(CLASS_UI_WINDOW, "SaveContinueMenu", menu);
        // The files of the missions the tests start.
        g_ActorSystem->m_BaseDirectory = folder.string();
        fs::create_directories(folder / "data");
        ASSERT_TRUE(EmptyActorFile_Write(folder / "data" / "Globals1_XBox.qva", 10));
        for (uint32_t mission : {1, 2, 3, 6, 8, 26, 101}) {
            char name[32];
            std::snprintf(name, sizeof name, "Mission_%02u_Release.qva", mission);
            ASSERT_TRUE(EmptyActorFile_Write(folder / "data" / name, 3000));
        }
    }
    void TearDown() override {
        UIFixture::TearDown();
        fs::remove_all(folder);
    }
    // The mission whose level the actor system was asked to load, or 0.
    static uint32_t RequestedMission() {
        if (!g_ActorSystem->m_PendingLoad) return 0;
        unsigned mission = 0;
        const size_t at = g_ActorSystem->m_LoadFileA.find("Mission_");
        if (at == std::string::npos || std::sscanf(g_ActorSystem->m_LoadFileA.c_str() + at, "Mission_%u_", &mission) != 1)
            return 0;
        return mission;
    }
    int LevelCompleted(uint32_t index) { return Send(inventory, MSG_LEVEL_COMPLETED, index); }
    void Hack(uint32_t code) { Send(inventory, MSG_INVENTORY_HACK, code); }
    // Normal frames until a mission is asked for, at most two seconds.
    void FramesUntilAMissionStarts() {
        for (int frame = 0; frame < 60 && !g_ActorSystem->m_PendingLoad; ++frame) Frame();
    }

    const fs::path folder = fs::temp_directory_path() / ("qv_mission_flow_" + std::to_string(getpid()));
    CQVInventory* inventory = nullptr;
    CQVActor* menu = nullptr;
    CQVActor* saveContinue = nullptr;
};

struct NextMissionCase {
    uint32_t index;
    uint32_t mission;
};

std::ostream& operator<<(std::ostream& os, const NextMissionCase& c) { return os << c.index; }

class MissionFlowAtOnce : public MissionFlowTest, public testing::WithParamInterface<NextMissionCase> {};

TEST_P(MissionFlowAtOnce, StartsTheNextMissionWithoutTheMenu) {
    EXPECT_EQ(LevelCompleted(GetParam().index), 1);
    EXPECT_EQ(RequestedMission(), GetParam().mission);
    EXPECT_EQ(g_CurrentMission, GetParam().mission);
    EXPECT_EQ(g_MissionMapPending, 1u);
    EXPECT_EQ(inventory->m_Mission.pendingMission, -1);
    EXPECT_EQ(g_ShowSaveContinueMenu, 0u);
    EXPECT_NE(g_ActorSystem->m_LoadFileB.find("data\\Globals1_XBox.qva"), std::string::npos);
}

// 0, 25 and 100 up go on at once; index 200 starts mission 3 again.
INSTANTIATE_TEST_SUITE_P(Table, MissionFlowAtOnce,
                         testing::Values(NextMissionCase{0, 1}, NextMissionCase{25, 26}, NextMissionCase{100, 101},
                                         NextMissionCase{200, 3}));

TEST_F(MissionFlowTest, AMissionFromOneToNinetyNineEndsInTheSaveOrContinueMenuAfterTheFade) {
    Spy& seen = Watch({saveContinue}, {MSG_ACTION_START});
    EXPECT_EQ(LevelCompleted(5), 1);
    EXPECT_EQ(RequestedMission(), 0u);
    EXPECT_EQ(inventory->m_Mission.pendingMission, 5);
    EXPECT_EQ(inventory->m_Mission.saveBlock.mission, 6u) << "a save now starts the next mission";
    EXPECT_EQ(inventory->m_Mission.hudShown, 0u);
    Frames(8);
    EXPECT_TRUE(seen.seen.empty()) << "still fading to black";
    Frames(3);
    EXPECT_EQ(seen.seen, (std::vector<Seen>{{"SaveContinueMenu", MSG_ACTION_START}}));
    EXPECT_EQ(g_ActorSystem->m_PauseActor, menu);

    // The menu stands still until the player leaves it; then, half a second
    // later, the next mission starts.
    Frames(30);
    EXPECT_EQ(RequestedMission(), 0u);
    Send(menu, MSG_UI_SYSTEM_DEACTIVATE);
    Frames(14);
    EXPECT_EQ(RequestedMission(), 0u);
    FramesUntilAMissionStarts();
    EXPECT_EQ(RequestedMission(), 6u);
    EXPECT_EQ(inventory->m_Mission.pendingMission, -1);
}

// A mission's start and its end bring back normal speed: the Player's slow
// motion and the actor system clock's scales.
TEST_F(MissionFlowTest, StartAndEndOfAMissionBringBackNormalSpeed) {
    for (uint32_t message : {MSG_START_GAME, MSG_LEVEL_COMPLETED}) {
        g_CharactersState.slowMotion = SlowMotionState{0.1f, 0.2f, 1, 0.0f};
        ActorClock* clock = g_ActorSystem->m_Clock;
        clock->ownScale = clock->effectiveScale = 0.1f;
        Send(inventory, message);
        EXPECT_EQ(g_CharactersState.slowMotion.timeScale, 1.0f) << message;
        EXPECT_EQ(g_CharactersState.slowMotion.burstActive, 0u) << message;
        EXPECT_EQ(g_CharactersState.slowMotion.timeSinceRelease, 10.0f) << message;
        EXPECT_EQ(clock->ownScale, 1.0f) << message;
        EXPECT_EQ(clock->effectiveScale, 1.0f) << message;
    }
}

TEST_F(MissionFlowTest, WithoutTheMenuTheFadesEndStartsTheMission) {
    ASSERT_EQ(g_ActorSystem->DeleteActor(menu), 1);
    LevelCompleted(7);
    FramesUntilAMissionStarts();
    EXPECT_EQ(RequestedMission(), 8u);
}

TEST_F(MissionFlowTest, TheMissionMoviePlaysToItsEndUnlessJumpEndsIt) {
    const fs::path folder = fs::temp_directory_path() / ("qv_ui_movie_" + std::to_string(getpid()));
    fs::create_directories(folder / "Data");
    MovieClip clip;
    clip.settings.width = 64;
    clip.settings.height = 48;
    clip.frameColours.assign(50, 0xFF2080C0u);  // two seconds
    std::string error;
    ASSERT_TRUE(MovieWriter_WriteClip((folder / "Data" / "Mission_01.mpg").string(), clip, &error)) << error;
    CQVEngine::GetInstance()->SetBaseFolder(folder.string());
    Movie_SetClock(MovieNow, MovieWait);

    g_MovieClock = 100.0;
    LevelCompleted(0);
    EXPECT_GE(g_MovieClock.load(), 102.0) << "the whole movie";
    EXPECT_EQ(RequestedMission(), 1u) << "then the level";
    g_ActorSystem->m_PendingLoad = 0;

    g_MovieClock = 100.0;
    PushKey(SDL_SCANCODE_SPACE, true);
    LevelCompleted(0);
    EXPECT_LT(g_MovieClock.load(), 100.5) << "Jump ends the movie";
    EXPECT_EQ(RequestedMission(), 1u);
    PushKey(SDL_SCANCODE_SPACE, false);
    Pump();
    Movie_SetClock(nullptr, nullptr);
    fs::remove_all(folder);
}

TEST_F(MissionFlowTest, RestartCommandsReplayTheCurrentMission) {
    g_CurrentMission = 2;
    Hack(255);
    EXPECT_EQ(RequestedMission(), 2u) << "at once";
    g_ActorSystem->m_PendingLoad = 0;

    Hack(6);
    EXPECT_EQ(RequestedMission(), 0u);
    Spy& seen = Watch({saveContinue}, {MSG_ACTION_START});
    FramesUntilAMissionStarts();
    EXPECT_EQ(RequestedMission(), 2u) << "after the fade, without the menu";
    EXPECT_TRUE(seen.seen.empty());
    g_ActorSystem->m_PendingLoad = 0;

    Hack(5);
    EXPECT_EQ(RequestedMission(), 2u);
    g_ActorSystem->m_PendingLoad = 0;
    g_CurrentMission = 7;
    Hack(5);
    EXPECT_NE(g_ActorSystem->m_LoadFileA.find("data\\SereneGarden.qva"), std::string::npos)
        << "from mission 5 on the garden level";
    g_ActorSystem->m_PendingLoad = 0;

    // Before any mission ran the restart starts the first, not a mission 0.
    g_CurrentMission = 0;
    Hack(255);
    EXPECT_EQ(RequestedMission(), 1u);
}

// A script that asks for the restart many times in one run starts the
// mission once: one movie, one wait, one level asked for. A restart asked
// for after that load is a restart again.
TEST_F(MissionFlowTest, ABurstOfRestartsInOneScriptRunIsOneRestart) {
    // Each start pauses the mixer's sounds once before its movie.
    CQVActor* mixer = Make(CLASS_BASE, "SoundMixer", nullptr);
    Spy& starts = Watch({mixer}, {MSG_ASOUND_PAUSE});
    CQVActor* caller = Make(CLASS_BASE, "Caller", nullptr);
    const auto burst = [&](int count) {
        CQVScript script;
        script.name = "Burst";
        script.boundMessage = MSG_ACTION_START;
        for (int i = 0; i < count; ++i) script.source += "/Global/Inventory.inventory_hack(255);\n";
        script.owner = caller;
        caller->m_Scripts.assign(1, script);
        Script_Init();
        Send(caller, MSG_ACTION_START);
        g_ScriptExecute = nullptr;
    };
    g_CurrentMission = 2;
    for (int count : {1, 20, 1000}) {
        starts.seen.clear();
        const auto began = std::chrono::steady_clock::now();
        burst(count);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ASSERT_EQ(starts.seen.size(), 1u) << count << " restarts in one run";
        EXPECT_LT(seconds, 5.0) << count << " restarts in one run";
        EXPECT_EQ(RequestedMission(), 2u) << count;
        EXPECT_EQ(g_CurrentMission, 2u);
        EXPECT_EQ(g_MissionMapPending, 1u);
        // The next frame's load takes the request: a restart after it is
        // one again.
        g_ActorSystem->m_PendingLoad = 0;
    }

    // Another level asked for in the meantime (the main menu) is not the
    // same start: the restart after it goes ahead, once.
    starts.seen.clear();
    Hack(255);
    struct {
        char globals[128] = "data\\Globals1_XBox.qva";
        char level[128] = "data\\Start.qva";
        uint32_t flag = 0, unused = 0;
    } menuScene;
    g_ActorSystem->HandleMessage(MSG_NEW_GAME_2, Args_Of(&menuScene));
    Hack(255);
    Hack(255);
    EXPECT_EQ(starts.seen.size(), 2u);
    EXPECT_EQ(RequestedMission(), 2u);
}

TEST_F(MissionFlowTest, ASaveIsDescribedByTheBlockAndAMissionStartShowsItsMap) {
    inventory->m_Mission.saveBlock.mission = 4;
    SaveRecord record{};
    inventory->HandleMessage(MSG_DESCRIBE_SAVE_BLOCK, Args_Of(&record));
    EXPECT_STREQ(record.title, "Mission 4");
    // The record is packed: its fields are read by value.
    const uint32_t mission = record.mission, size = record.size;
    const void* data = record.data;
    EXPECT_EQ(mission, 4u);
    EXPECT_EQ(data, &inventory->m_Mission.saveBlock);
    EXPECT_EQ(size, 16488u);

    auto* map = new CQVMaterialItem;
    map->name = "MissionMap_03";
    map->loaded = 1;
    g_Library.SetItem(70, map);
    CQVActor* sprite = Make(CLASS_UI_SPRITE, "MissionMap_03", inventory);
    Spy& seen = Watch({sprite}, {MSG_ACTION_START, MSG_ACTION_STOP});
    g_CurrentMission = 3;
    g_MissionMapPending = 1;
    Send(inventory, MSG_START_GAME);
    EXPECT_EQ(Ask<int32_t>(sprite, MSG_GET_UI_SPRITE_MATERIAL), 70);
    EXPECT_EQ(seen.seen, (std::vector<Seen>{{"MissionMap_03", MSG_ACTION_START}, {"MissionMap_03", MSG_ACTION_STOP}}));
    EXPECT_EQ(g_MissionMapPending, 0u);
    EXPECT_EQ(inventory->m_Mission.saveBlock.mission, 3u);
    EXPECT_EQ(inventory->m_Mission.hudShown, 1u);
    EXPECT_EQ(inventory->m_Mission.fade.active, 1u);
    EXPECT_EQ(inventory->m_Mission.fade.level, 1.0f) << "in from black";

    // Mission 26 has neither a map nor a HUD.
    g_CurrentMission = 26;
    g_MissionMapPending = 1;
    seen.seen.clear();
    Send(inventory, MSG_START_GAME);
    EXPECT_TRUE(seen.seen.empty());
    EXPECT_EQ(g_MissionMapPending, 1u);
    EXPECT_EQ(inventory->m_Mission.hudShown, 0u);
}

// The ways a mission is started: at once ("Level Completed" 0, as New
// Game sends it), by the restart command, and after the save-or-continue
// menu has been left.
enum class StartRoute { AtOnce, Restart, AfterTheMenu };

struct RefusalCase {
    StartRoute route;
    uint32_t mission;
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.mission; }

// What the program was told to end with.
struct Ending {
    int count = 0;
    std::string what, file, detail;
};
Ending g_Ending;

// The lines the game would write on standard error and go on.
std::vector<std::string> g_Told;

class MissionFlowRefusal : public MissionFlowTest, public testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override {
        MissionFlowTest::SetUp();
        g_Ending = Ending{};
        g_Told.clear();
        g_ActorSystemServices.endInFailure = [](const char* what, const char* file, const char* detail) {
            g_Ending = Ending{g_Ending.count + 1, what, file, detail};
        };
        g_ActorSystemServices.reportFailure = [](const char* what, const char* file, const char* detail) {
            g_Told.push_back(std::string(what) + "|" + file + "|" + detail);
        };
    }
    void TearDown() override {
        g_ActorSystemServices.endInFailure = nullptr;
        g_ActorSystemServices.reportFailure = nullptr;
        MissionFlowTest::TearDown();
    }
    fs::path Level() const {
        char name[32];
        std::snprintf(name, sizeof name, "Mission_%02u_Release.qva", GetParam().mission);
        return folder / "data" / name;
    }
    // The player's way to the mission's start.
    void Start() {
        switch (GetParam().route) {
        case StartRoute::AtOnce:
            LevelCompleted(GetParam().mission - 1);
            break;
        case StartRoute::Restart:
            g_CurrentMission = GetParam().mission;
            Hack(255);
            break;
        case StartRoute::AfterTheMenu:
            LevelCompleted(GetParam().mission - 1);
            Frames(11);
            Send(saveContinue, MSG_ACTION_STOP);
            Send(menu, MSG_UI_SYSTEM_DEACTIVATE);
            Frames(20);
            break;
        }
    }
};

// A mission whose level cannot be read is not started (its level would
// leave a black world): the menu says so in its own dialog and runs again,
// and leaving it tries the mission again. Without that dialog no one would
// be told: the game ends as a failed start does, naming the file.
TEST_P(MissionFlowRefusal, AMissionThatCannotLoadIsToldInTheMenuOrEndsTheGame) {
    CQVActor* dialog = Make(CLASS_UI_WINDOW, "InfoOkDialog", menu);
    CQVActor* text = Make(CLASS_UI_TEXT, "Text", dialog);
    fs::resize_file(Level(), 8);
    Start();
    ASSERT_EQ(g_ActorSystem->m_PendingLoad, 0u) << "the level was asked for";
    EXPECT_EQ(g_Ending.count, 0);
    EXPECT_TRUE(dialog->m_Activity & ACTIVITY_ENABLED);
    // The file is named from the game's folder, and on the log's line as it lies on the disk.
    const std::string level = Level().filename().string();
    EXPECT_EQ(dynamic_cast<CQVUIText*>(text)->m_Text,
              "UNABLE_TO_LOAD_GAME\nIts mission file cannot be loaded:\ndata/" + level);
    EXPECT_EQ(g_Told, (std::vector<std::string>{"the game could not be loaded: cannot load its mission file|" +
                                                 Level().string() + "|Error - Loading Actors"}));
    EXPECT_EQ(g_ActorSystem->m_PauseActor, menu) << "the menu does not run";
    Frames(30);
    EXPECT_EQ(g_ActorSystem->m_PendingLoad, 0u) << "tried again while the menu runs";

    ASSERT_TRUE(EmptyActorFile_Write(Level(), 3000));
    Send(dialog, MSG_ACTION_STOP);
    Send(menu, MSG_UI_SYSTEM_DEACTIVATE);
    FramesUntilAMissionStarts();
    EXPECT_EQ(RequestedMission(), GetParam().mission) << "leaving the menu does not try again";
    g_ActorSystem->m_PendingLoad = 0;

    ASSERT_EQ(g_ActorSystem->DeleteActor(dialog), 1);
    fs::remove(Level());
    Start();
    EXPECT_EQ(g_ActorSystem->m_PendingLoad, 0u);
    EXPECT_EQ(g_Ending.count, 1);
    EXPECT_EQ(g_Ending.what, "mission start failed: cannot load the actor file");
    EXPECT_EQ(g_Ending.file, folder.string() + "\\data\\" + Level().filename().string());
    EXPECT_EQ(g_Ending.detail, "Error - Loading Actors");
}

INSTANTIATE_TEST_SUITE_P(Table, MissionFlowRefusal,
                         testing::Values(RefusalCase{StartRoute::AtOnce, 1}, RefusalCase{StartRoute::Restart, 2},
                                         RefusalCase{StartRoute::AfterTheMenu, 3}));

// A mission near the world's room: its globals and its level (plain
// actors), with the actors a level change keeps, fit the room or not, and
// so does its start, whose one actor here is the Player "Start Game" makes.
// The world is given room for kRoom actors past what a level change keeps.
constexpr uint32_t kRoom = 40;

struct RoomCase {
    const char* name;
    uint32_t globals, level;  // plain actors of each file
    uint32_t grownLevel;      // the level's actors once the start was asked for (0: as checked)
    bool mission;             // started by the mission sequence, not by a script's new game
    bool quit;                // a quit is asked for while the files load
    const char* what;         // the failure the game ends in; null when the mission plays
    const char* failedFile;   // "globals" or "level"
    const char* detail;       // how the failure's detail begins
};

std::ostream& operator<<(std::ostream& os, const RoomCase& c) { return os << c.name; }

constexpr const char* kCannotLoad = "mission start failed: cannot load the actor file";
constexpr const char* kNoRoomForStart = "mission start failed: no room for the mission's start";
constexpr const char* kPastTheRoom = "Error - Loading Actors: more actors than the world may hold (";
constexpr const char* kWorldHolds = "the world holds the most actors it may (";

const RoomCase kRoomCases[] = {
    {"plays_with_room_for_its_start", 10, kRoom - 11, 0, true, false, nullptr, "", ""},
    {"no_room_for_its_start", 10, kRoom - 10, 0, true, false, kNoRoomForStart, "level", kWorldHolds},
    {"level_fits_alone_not_beside_its_globals", 10, kRoom - 5, 0, true, false, kCannotLoad, "level", kPastTheRoom},
    {"globals_past_the_room", kRoom + 1, 1, 0, true, false, kCannotLoad, "globals", kPastTheRoom},
    {"level_grown_past_the_room_after_the_check", 10, 20, kRoom, true, false, kCannotLoad, "level", kPastTheRoom},
    // A new game a script asks for is no mission's start: it plays with
    // what fits, and the first refusal is named.
    {"a_scripts_new_game_plays_without_its_start", 10, kRoom - 10, 0, false, false, nullptr, "", ""},
    // A quit stops the load: the game ends as asked, no failed start.
    {"a_quit_during_the_load_is_no_failure", 10, 20, 0, true, true, nullptr, "", ""},
};

// The mission near the world's room, and the ending it may come to.
class MissionRoomTest : public MissionFlowTest {
protected:
    void SetUp() override {
        MissionFlowTest::SetUp();
        if (HasFatalFailure()) return;
        g_Ending = Ending{};
        s_WorldFullNamed = 0;
        g_ActorSystemServices.endInFailure = [](const char* what, const char* file, const char* detail) {
            g_Ending = Ending{g_Ending.count + 1, what, file, detail};
        };
        g_ActorSystemServices.reportWorldFull = [](uint32_t) { ++s_WorldFullNamed; };
    }
    void TearDown() override {
        g_ActorSystemServices.endInFailure = nullptr;
        g_ActorSystemServices.reportWorldFull = nullptr;
        MissionFlowTest::TearDown();
    }
    fs::path Globals() const { return folder / "data" / "Globals1_XBox.qva"; }
    fs::path Level() const { return folder / "data" / "Mission_01_Release.qva"; }
    // The file of plain actors below the system actor, from the id first on.
    static testing::AssertionResult WritePlain(const fs::path& path, uint32_t first, uint32_t count, uint32_t parent) {
        if (!EmptyActorFile_Write(path, first) || !PlainActors_Append(path, count, parent))
            return testing::AssertionFailure() << "cannot write " << path;
        return testing::AssertionSuccess();
    }
    static inline int s_WorldFullNamed = 0;
};

class MissionFlowRoom : public MissionRoomTest, public testing::WithParamInterface<RoomCase> {};

TEST_P(MissionFlowRoom, AMissionStartsWholeOrEndsTheGame) {
    const RoomCase& c = GetParam();
    ASSERT_TRUE(WritePlain(Globals(), 20, c.globals, ACTOR_ID_GLOBAL));
    ASSERT_TRUE(WritePlain(Level(), 3000, c.level, ACTOR_ID_SCENERY));
    g_ActorLoadLimits.actors -= static_cast<uint32_t>(CQVActorSystem::RoomAfterLevelChange()) - kRoom;
    ASSERT_EQ(CQVActorSystem::RoomAfterLevelChange(), kRoom);

    if (c.mission) {
        LevelCompleted(0);
    } else {
        char names[256] = {};
        std::snprintf(names, 128, "data\\Globals1_XBox.qva");
        std::snprintf(names + 128, 128, "data\\Mission_01_Release.qva");
        g_ActorSystem->HandleMessage(MSG_NEW_GAME_2, Args_Of(names));
    }
    if (c.grownLevel != 0) {
        ASSERT_EQ(RequestedMission(), 1u) << "the mission was not started";
        ASSERT_TRUE(WritePlain(Level(), 3000, c.grownLevel, ACTOR_ID_SCENERY));
    }
    if (c.quit) g_ActorLoadStop = [] { return true; };
    Frame();
    g_ActorLoadStop = nullptr;

    if (c.quit) {
        EXPECT_EQ(g_Ending.count, 0) << g_Ending.what << " " << g_Ending.detail;
        return;
    }
    if (c.what == nullptr) {
        EXPECT_EQ(g_Ending.count, 0) << g_Ending.what << " " << g_Ending.detail;
        EXPECT_NE(CQVActorSystem::GetActorById(3000 + c.level - 1), nullptr) << "the level is not there";
        EXPECT_NE(CQVActorSystem::GetActorById(20 + c.globals - 1), nullptr) << "the globals are not there";
        const bool started = !CQVActorSystem::FindActorsByName("MASTERPLAYER", CLASS_PLAYER).empty();
        EXPECT_EQ(started, c.mission) << "the start's Player";
        EXPECT_EQ(s_WorldFullNamed, c.mission ? 0 : 1) << "refusals for want of room named";
        return;
    }
    EXPECT_EQ(g_Ending.count, 1);
    EXPECT_EQ(g_Ending.what, c.what);
    const fs::path failed = std::string(c.failedFile) == "globals" ? Globals() : Level();
    EXPECT_EQ(g_Ending.file, folder.string() + "\\data\\" + failed.filename().string());
    EXPECT_EQ(g_Ending.detail.rfind(c.detail, 0), 0u) << g_Ending.detail;
    EXPECT_EQ(s_WorldFullNamed, 0) << "the failure says it: no line of its own";
    // Nothing of the mission is left to play, nor asked for.
    EXPECT_EQ(CQVActorSystem::GetActorById(3000), nullptr);
    EXPECT_TRUE(CQVActorSystem::FindActorsByName("MASTERPLAYER", CLASS_PLAYER).empty());
    EXPECT_EQ(g_ActorSystem->m_PendingLoad, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, MissionFlowRoom, testing::ValuesIn(kRoomCases),
                         [](const testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

// What a mission's level imports through its File actor (the level's first
// record, importing "Extra.qva" from the data folder).
enum class Import {
    None,       // no File actor
    Plain,      // plain actors
    Nested,     // a File actor importing "Inner.qva" of the plain actors, and five plain actors
    Itself,     // a File actor importing "Extra.qva" again, and the plain actors
    Missing,    // no such file
    Truncated,  // the plain actors, the last record cut short
};

struct CheckCase {
    const char* name;
    uint32_t level;     // plain actors of the level
    Import import;
    uint32_t imported;  // the plain actors of the import
    bool refused;
    uint32_t loaded;    // the actors its imports bring, where it plays
};

std::ostream& operator<<(std::ostream& os, const CheckCase& c) { return os << c.name; }

// Beside globals of 10 plain actors, in a world with room for kRoom actors
// past what a level change keeps: the level and what it imports take the
// rest but the start's one Player, or one actor more than the room.
const CheckCase kCheckCases[] = {
    {"level_one_past_the_room", kRoom - 9, Import::None, 0, true, 0},
    {"import_takes_it_one_past_the_room", 10, Import::Plain, kRoom - 20, true, 0},
    {"import_that_fits", 10, Import::Plain, kRoom - 23, false, kRoom - 23},
    {"import_in_an_import_takes_it_past_the_room", 10, Import::Nested, kRoom - 26, true, 0},
    {"import_in_an_import_that_fits", 10, Import::Nested, kRoom - 29, false, kRoom - 29 + 5},
    // The load imports a file once below a File actor that imports it.
    {"import_of_itself_comes_once", 10, Import::Itself, kRoom - 23, false, kRoom - 23},
    // The load passes over an import it cannot read whole: the level plays
    // without it, unless the room ran out before the damage.
    {"missing_import", kRoom - 12, Import::Missing, 0, false, 0},
    {"damaged_import_that_fits", 10, Import::Truncated, kRoom - 25, false, 0},
    {"damaged_import_past_the_room_before_its_damage", 10, Import::Truncated, kRoom - 15, true, 0},
};

class MissionFlowRoomCheck : public MissionRoomTest, public testing::WithParamInterface<CheckCase> {
protected:
    fs::path Data(const char* name) const { return folder / "data" / name; }
    // A file whose one record is a File actor below the scenery importing
    // the named file, then the plain actors.
    static testing::AssertionResult WriteImporter(const fs::path& path, const char* imports, uint32_t plain) {
        CQVActor* file = g_ActorSystem->CreateActor(CLASS_FILE, "Importer", nullptr,
                                                    CQVActorSystem::GetActorById(ACTOR_ID_SCENERY), 3000, 1, 0);
        if (file == nullptr) return testing::AssertionFailure() << "no File actor";
        file->HandleMessage(MSG_SET_FILENAME, Args_Of(imports));
        const int saved = g_ActorSystem->SaveActors(path.c_str(), 3000, 3001, 0);
        g_ActorSystem->DeleteActor(file);
        if (saved != 1 || !PlainActors_Append(path, plain, ACTOR_ID_SCENERY))
            return testing::AssertionFailure() << "cannot write " << path;
        return testing::AssertionSuccess();
    }
    testing::AssertionResult WriteFiles(const CheckCase& c) const {
        if (c.import == Import::None) return WritePlain(Level(), 3000, c.level, ACTOR_ID_SCENERY);
        if (auto level = WriteImporter(Level(), "Extra.qva", c.level); !level) return level;
        switch (c.import) {
        case Import::Plain:
            return WritePlain(Data("Extra.qva"), 3000, c.imported, ACTOR_ID_SCENERY);
        case Import::Nested:
            if (auto inner = WritePlain(Data("Inner.qva"), 3000, c.imported, ACTOR_ID_SCENERY); !inner) return inner;
            return WriteImporter(Data("Extra.qva"), "Inner.qva", 5);
        case Import::Itself:
            return WriteImporter(Data("Extra.qva"), "Extra.qva", c.imported);
        case Import::Truncated:
            if (auto extra = WritePlain(Data("Extra.qva"), 3000, c.imported, ACTOR_ID_SCENERY); !extra) return extra;
            fs::resize_file(Data("Extra.qva"), fs::file_size(Data("Extra.qva")) - 4);
            return testing::AssertionSuccess();
        default:
            return testing::AssertionSuccess();
        }
    }
};

// The check a mission's start makes of its globals and level, with the
// menu's dialog there to tell the player: a level past the world's room,
// by its own actors or by what its File actors import (an import inside an
// import too), is refused before anything of it is loaded, and the world
// goes on as it was. A level that fits with its imports starts and plays.
TEST_P(MissionFlowRoomCheck, AMissionPastTheRoomIsRefusedBeforeAnythingOfItLoads) {
    const CheckCase& c = GetParam();
    CQVActor* dialog = Make(CLASS_UI_WINDOW, "InfoOkDialog", menu);
    auto* text = dynamic_cast<CQVUIText*>(Make(CLASS_UI_TEXT, "Text", dialog));
    ASSERT_NE(text, nullptr);
    CQVActor* here = Make(CLASS_BASE, "Here", nullptr);
    ASSERT_TRUE(WritePlain(Globals(), 20, 10, ACTOR_ID_GLOBAL));
    ASSERT_TRUE(WriteFiles(c));
    g_ActorLoadLimits.actors -= static_cast<uint32_t>(CQVActorSystem::RoomAfterLevelChange()) - kRoom;
    ASSERT_EQ(CQVActorSystem::RoomAfterLevelChange(), kRoom);
    const auto plain = [] { return CQVActorSystem::FindActorsByName("Plain", CLASS_BASE).size(); };

    LevelCompleted(0);
    if (c.refused) {
        ASSERT_EQ(g_ActorSystem->m_PendingLoad, 0u) << "the level was asked for";
        Frames(3);
        EXPECT_EQ(g_Ending.count, 0) << g_Ending.what << " " << g_Ending.detail;
        EXPECT_TRUE(dialog->m_Activity & ACTIVITY_ENABLED);
        EXPECT_EQ(text->m_Text, "UNABLE_TO_LOAD_GAME\nIts mission file cannot be loaded:\ndata/Mission_01_Release.qva")
            << "the level, with what it imports, is the file past the room";
        EXPECT_EQ(CQVActorSystem::FindActorByName("Here", ACTOR_ID_ANY), here) << "the world goes on";
        EXPECT_EQ(plain(), 0u) << "something of the mission was loaded";
        EXPECT_TRUE(CQVActorSystem::FindActorsByName("Importer", CLASS_FILE).empty());
        return;
    }
    ASSERT_EQ(RequestedMission(), 1u) << "the mission was not started";
    Frame();
    EXPECT_EQ(g_Ending.count, 0) << g_Ending.what << " " << g_Ending.detail;
    EXPECT_EQ(plain(), 10 + c.level + c.loaded);
    EXPECT_FALSE(CQVActorSystem::FindActorsByName("MASTERPLAYER", CLASS_PLAYER).empty()) << "the start's Player";
    Frames(10);
    EXPECT_EQ(plain(), 10 + c.level + c.loaded);
    EXPECT_EQ(g_Ending.count, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, MissionFlowRoomCheck, testing::ValuesIn(kCheckCases),
                         [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// A level whose one File actor, "Drawer", draws the file it imports: a file
// of one plain actor that fits the world's room beside the globals, or one
// of kRoom plain actors that does not.
class MissionFlowDrawnImport : public MissionRoomTest {
protected:
    void SetUp() override {
        MissionRoomTest::SetUp();
        if (HasFatalFailure()) return;
        // The level change empties the per-scene counts, as in the game.
        g_ActorSystemServices.clearFileCounts = &FileCountTable_Clear;
        // The globals hold the Inventory, so that each level change brings
        // it back for the next mission's start.
        ASSERT_EQ(g_ActorSystem->SaveActors(Globals().c_str(), ACTOR_ID_INVENTORY, ACTOR_ID_INVENTORY + 1, 0), 1);
        ASSERT_TRUE(PlainActors_Append(Globals(), 10, ACTOR_ID_GLOBAL));
        ASSERT_TRUE(WritePlain(folder / "data" / "Small.qva", 3000, 1, ACTOR_ID_SCENERY));
        ASSERT_TRUE(WritePlain(folder / "data" / "Large.qva", 3000, kRoom, ACTOR_ID_SCENERY));
        g_ActorLoadLimits.actors -= static_cast<uint32_t>(CQVActorSystem::RoomAfterLevelChange()) - kRoom;
        ASSERT_EQ(CQVActorSystem::RoomAfterLevelChange(), kRoom);
    }
    void TearDown() override {
        g_ActorSystemServices.clearFileCounts = nullptr;
        MissionRoomTest::TearDown();
    }
    // The level: the Drawer with its files, each with its weight and its
    // most uses in one scene.
    struct Choice {
        const char* file;
        uint32_t weight, maximum;
    };
    testing::AssertionResult WriteLevel(std::initializer_list<Choice> choices) const {
        auto* file = dynamic_cast<CQVFile*>(g_ActorSystem->CreateActor(
            CLASS_FILE, "Drawer", nullptr, CQVActorSystem::GetActorById(ACTOR_ID_SCENERY), 3000, 1, 0));
        if (file == nullptr) return testing::AssertionFailure() << "no File actor";
        for (const Choice& choice : choices) {
            file->AddFile(choice.file);
            file->m_Weights.back() = choice.weight;
            file->m_MaxCounts.back() = choice.maximum;
        }
        const int saved = g_ActorSystem->SaveActors(Level().c_str(), 3000, 3001, 0);
        g_ActorSystem->DeleteActor(file);
        if (saved != 1) return testing::AssertionFailure() << "cannot write " << Level();
        return testing::AssertionSuccess();
    }
    // The file the world's Drawer imported; "" when there is none.
    static std::string Drawn() {
        const std::vector<uint32_t> drawers = CQVActorSystem::FindActorsByName("Drawer", CLASS_FILE);
        if (drawers.size() != 1) return "(" + std::to_string(drawers.size()) + " drawers)";
        auto* drawer = static_cast<CQVFile*>(CQVActorSystem::GetActorById(drawers[0]));
        return drawer->HasSelection() ? *drawer->SelectedFile() : std::string();
    }
    static size_t Plain() { return CQVActorSystem::FindActorsByName("Plain", CLASS_BASE).size(); }
    // Mission one started by the mission sequence, through its check.
    void StartMissionOne() {
        inventory = dynamic_cast<CQVInventory*>(CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY));
        ASSERT_NE(inventory, nullptr);
        LevelCompleted(0);
    }
    // The globals and the level loaded as a script's new game asks for
    // them: the same level change, without the mission's check.
    static void NewGameWithoutTheCheck() {
        char names[256] = {};
        std::snprintf(names, 128, "data\\Globals1_XBox.qva");
        std::snprintf(names + 128, 128, "data\\Mission_01_Release.qva");
        g_ActorSystem->HandleMessage(MSG_NEW_GAME_2, Args_Of(names));
        Frame();
    }
};

// The mission's check reads the level as its load will, and the load
// imports what the check drew for it: over a run of seeds the check refuses
// exactly the starts whose level change, made without the check from the
// same seed, draws the file past the room, and a start it lets through
// imports the file that fits and plays. The check spends no draw of its
// own: from the same seed the game draws on after the start as it does
// after the same level change without the check.
TEST_F(MissionFlowDrawnImport, TheLoadImportsWhatTheCheckDrewForIt) {
    ASSERT_TRUE(WriteLevel({{"Small.qva", 1, 0}, {"Large.qva", 1, 0}}));
    int refused = 0, played = 0;
    for (uint32_t seed = 1; seed <= 15; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random_Seed(seed);
        NewGameWithoutTheCheck();
        const std::string drawn = Drawn();
        ASSERT_TRUE(drawn == "Small.qva" || drawn == "Large.qva") << drawn;
        const int next = Random_Next();

        Random_Seed(seed);
        g_Ending = Ending{};
        StartMissionOne();
        const bool started = RequestedMission() == 1;
        EXPECT_EQ(started, drawn == "Small.qva") << "the check's verdict";
        if (!started) {
            ++refused;
            continue;
        }
        ++played;
        Frame();
        EXPECT_EQ(g_Ending.count, 0) << g_Ending.what << " " << g_Ending.detail;
        EXPECT_EQ(Drawn(), "Small.qva");
        EXPECT_EQ(Plain(), 10u + 1u);
        EXPECT_FALSE(CQVActorSystem::FindActorsByName("MASTERPLAYER", CLASS_PLAYER).empty()) << "the start's Player";
        EXPECT_EQ(Random_Next(), next) << "the game draws on as without the check";
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(played, 0);
}

// The check draws as a scene that has counted nothing yet, as the level
// change's load does, and leaves the counts of the world that goes on as
// they were: the old scene has used up the one "Small.qva" a scene may
// have, which the new level's Drawer nearly always draws; and a level whose
// Drawer draws it beside a file past the room is refused without counting
// it for the world that stays.
TEST_F(MissionFlowDrawnImport, TheCheckCountsAFilesUsesAsTheNewSceneWill) {
    ASSERT_TRUE(WriteLevel({{"Small.qva", 100, 1}, {"Large.qva", 1, 0}}));
    g_FileCountTable = {{"Small.qva", 1, 1}};
    Random_Seed(3);
    StartMissionOne();
    ASSERT_EQ(RequestedMission(), 1u) << "the check drew the file past the room";
    EXPECT_EQ(g_FileCountTable.size(), 1u);
    EXPECT_EQ(g_FileCountTable[0].count, 1u) << "the check counted in the world's scene";
    Frame();
    EXPECT_EQ(g_Ending.count, 0) << g_Ending.what << " " << g_Ending.detail;
    EXPECT_EQ(Drawn(), "Small.qva");
    EXPECT_EQ(Plain(), 10u + 1u);

    // Past the room whatever is drawn: the level holds kRoom plain actors
    // of its own as well.
    ASSERT_TRUE(WriteLevel({{"Small.qva", 100, 1}, {"Large.qva", 1, 0}}));
    ASSERT_TRUE(PlainActors_Append(Level(), kRoom, ACTOR_ID_SCENERY));
    FileCountTable_Clear();
    StartMissionOne();
    EXPECT_EQ(g_ActorSystem->m_PendingLoad, 0u) << "the level past the room was asked for";
    EXPECT_TRUE(g_FileCountTable.empty()) << "the refused level's draw counted in the world that stays";
}

}  // namespace
