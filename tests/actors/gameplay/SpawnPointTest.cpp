// The Spawn Point: its gates (interval, totals, percent), its seeded
// weighted draw, where the clones go (itself, a child, a box, a character
// standing above it facing back), extern lists, the sheet's list editing
// and the warp.

#include "actors/gameplay/SpawnPoint.h"
#include "actors/gameplay/Timer.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorScript.h"
#include "kernel/actors/ActorSystemHandler.h"
#include "kernel/base/Work.h"
#include "kernel/script/Script.h"
#include "platform/Stack.h"
#include "tests/actors/gameplay/GameplayTestSupport.h"
#include "tests/support/ActorRecordFile.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <tuple>

namespace gameplay_test {
namespace {

#pragma pack(push, 1)
struct ActorReference {
    CQVActor* actor;
    char name[64];
};
#pragma pack(pop)

class SpawnPointTest : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        if (HasFatalFailure()) return;
        templates = Make(CLASS_STATE, "Templates");
        spawner = Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "Spawner");
    }

    CQVActor* Template(const char* name, uint32_t type = CLASS_STATE) { return Make(type, name, templates); }
    // Adds an entry for the template by its path and selects it.
    void Add(CQVSpawnPoint* point, CQVActor* chosen) {
        ActorRecordFile::AddSpawnEntry(point, CQVActorSystem::GetActorPath(chosen, nullptr));
    }
    CQVActor* Spawn(CQVSpawnPoint* point = nullptr) { return (point ? point : spawner)->PlaceSpawned(); }
    static size_t Count(const char* name) { return CQVActorSystem::FindActorsByName(name, CLASS_STATE).size(); }
    // Binds the script to the actor's event; the scripts then run through
    // the script runner itself.
    static void Bind(CQVActor* actor, uint32_t event, const std::string& source) {
        CQVScript script;
        script.name = "On " + std::to_string(event);
        script.boundMessage = event;
        script.source = source;
        script.owner = actor;
        actor->m_Scripts.push_back(script);
        Script_Init();
    }
    static void OnSpawnActor(CQVActor* point, const std::string& source) { Bind(point, MSG_ON_SPAWN_ACTOR, source); }
    static uint32_t Counter(CQVActor* point) { return Ask<uint32_t>(point, MSG_GET_SPAWN_COUNTER); }
    // The level's start as the game makes it: every actor precalculated, then "Start Game".
    void StartGame() {
        scenery->HandleMessage(MSG_PRECALCULATE_RECURSIVE, nullptr);
        g_ActorSystem->HandleMessage(MSG_START_GAME, nullptr);
    }

    CQVActor* templates = nullptr;
    CQVSpawnPoint* spawner = nullptr;
};

TEST_F(SpawnPointTest, TheIntervalAndTheTotalGateTheSpawns) {
    Add(spawner, Template("Crate"));
    Send(spawner, MSG_SET_MIN_SPAWN_TIME, 5.0f);
    Send(spawner, MSG_SET_SPAWN_MAX_COUNT, 2u);
    Send(spawner, MSG_PRECALCULATE);
    EXPECT_NE(Spawn(), nullptr) << "the first request after the level starts spawns at once";
    Frames(96);
    EXPECT_EQ(Spawn(), nullptr) << "3 s later";
    Frames(64);
    EXPECT_NE(Spawn(), nullptr) << "5 s later";
    Frames(200);
    EXPECT_EQ(Spawn(), nullptr) << "the total is spent";
    EXPECT_EQ(Ask<uint32_t>(spawner, MSG_GET_SPAWN_COUNTER), 2u);
    EXPECT_EQ(Count("Crate"), 3u);
}

// Tickets by weight from a seeded generator: the heavier entry three times
// as often, until its own total is spent.
TEST_F(SpawnPointTest, TheWeightedDrawFollowsTheTicketsAndTheEntryTotals) {
    Send(spawner, MSG_SET_NAME, "Crate");  // clones go under the spawner itself
    Add(spawner, Template("Crate"));
    Add(spawner, Template("Barrel"));
    Send(spawner, MSG_SET_SPAWN_ENTRY_WEIGHT, 3u);
    Random_Seed(1);
    for (int i = 0; i < 400; ++i) ASSERT_NE(Spawn(), nullptr);
    const size_t crates = Count("Crate") - 1;  // the template
    const size_t barrels = Count("Barrel") - 1;
    EXPECT_EQ(crates + barrels, 400u);
    EXPECT_NEAR(static_cast<double>(barrels) / 400.0, 0.75, 0.05) << crates << " crates, " << barrels << " barrels";
    EXPECT_EQ(spawner->m_Entries[0].spawnedCount, crates);

    Send(spawner, MSG_SET_SPAWN_ENTRY_MAX_COUNT, static_cast<uint32_t>(barrels + 5));
    for (int i = 0; i < 100; ++i) Spawn();
    EXPECT_EQ(Count("Barrel") - 1, barrels + 5) << "an entry whose total is spent gets no ticket";
}

// A draw goes through every entry of the list, each spawn: a point of
// 100,000 entries (a list a level file may bring) counts a unit for each
// four of them, and one of two entries next to nothing.
TEST_F(SpawnPointTest, ADrawCountsTheEntriesItGoesThrough) {
    Send(spawner, MSG_SET_NAME, "Crate");
    Add(spawner, Template("Crate"));
    Add(spawner, Template("Barrel"));
    uint64_t before = g_WorkDone;
    ASSERT_NE(Spawn(), nullptr);
    const uint64_t two = g_WorkDone - before;
    spawner->m_Entries.resize(100000, spawner->m_Entries.back());
    before = g_WorkDone;
    ASSERT_NE(Spawn(), nullptr);
    EXPECT_GE(g_WorkDone - before, two + 100000 / WORK_DRAW_ENTRIES_PER_UNIT);
    EXPECT_LT(two, 1000u);
}

// One entry and no chance to give up: no draw, so the generator is not used.
TEST_F(SpawnPointTest, OneEntryIsTakenWithoutADrawAndAPercentOfAHundredGivesUpEverySpawn) {
    Add(spawner, Template("Crate"));
    Random_Seed(7);
    const int first = Random_Next();
    Random_Seed(7);
    ASSERT_NE(Spawn(), nullptr);
    EXPECT_EQ(Random_Next(), first);

    Send(spawner, MSG_SET_NON_SPAWN_PERCENT, 250u);
    EXPECT_EQ(Ask<uint32_t>(spawner, MSG_GET_NON_SPAWN_PERCENT), 100u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Spawn(), nullptr);
    EXPECT_EQ(Ask<uint32_t>(spawner, MSG_GET_SPAWN_COUNTER), 1u);
}

TEST_F(SpawnPointTest, AChildOfTheTemplatesNameIsWhereItsClonesGo) {
    Add(spawner, Template("Crate"));
    Make(CLASS_STATE, "Left", spawner);
    CQVActor* shelf = Make(CLASS_STATE, "Crate", spawner);
    CQVActor* clone = Spawn();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_Parent, shelf);
}

TEST_F(SpawnPointTest, WithoutANamedChildEachPlaceIsDrawnAlike) {
    Add(spawner, Template("Crate"));
    CQVActor* left = Make(CLASS_STATE, "Left", spawner);
    CQVActor* right = Make(CLASS_STATE, "Right", spawner);
    Random_Seed(3);
    std::map<CQVActor*, int> places;
    for (int i = 0; i < 300; ++i) {
        CQVActor* clone = Spawn();
        ASSERT_NE(clone, nullptr);
        ++places[clone->m_Parent];
        // Each clone goes again, so the spawner keeps its two children.
        g_ActorSystem->DeleteActor(clone);
    }
    for (CQVActor* place : {left, right, static_cast<CQVActor*>(spawner)}) EXPECT_NEAR(places[place], 100, 25);
}

TEST_F(SpawnPointTest, TheBoxScattersClonesAroundThePlaceAtItsHeight) {
    Send(spawner, MSG_SET_NAME, "Crate");
    Add(spawner, Template("Crate"));
    Send(spawner, MSG_SET_USE_SPAWN_BOX, 1u);
    Vector3 low(100.0f, 100.0f, 100.0f), high(-100.0f, -100.0f, -100.0f);
    for (int i = 0; i < 200; ++i) {
        CQVActor* clone = Spawn();
        ASSERT_NE(clone, nullptr);
        Vec3_Minimize(&low, low, clone->m_Position);
        Vec3_Maximize(&high, high, clone->m_Position);
    }
    EXPECT_GE(low.x, -25.0f);
    EXPECT_LT(high.x, 25.0f);
    EXPECT_GE(low.z, -25.0f);
    EXPECT_LT(high.z, 25.0f);
    EXPECT_LT(low.x, -20.0f) << "the whole box is used";
    EXPECT_GT(high.z, 20.0f);
    EXPECT_EQ(low.y, 0.0f);
    EXPECT_EQ(high.y, 0.0f);
}

struct FacingCase {
    float yaw;      // of the Spawn Point
    float heading;  // the clone's
};

class SpawnPointFacing : public SpawnPointTest, public testing::WithParamInterface<FacingCase> {};

// A character clone goes into the level, 40 above the Spawn Point, facing
// back along its z axis; it is told of its spawn, and the Spawn Point's
// scripts run with it as the caller.
TEST_P(SpawnPointFacing, ACharacterStandsAboveFacingBack) {
    CQVActor* guard = Template("Guard", CLASS_CHARACTER);
    Add(spawner, guard);
    Send(spawner, MSG_SET_POSITION, Vector3(100.0f, 0.0f, 50.0f));
    Quaternion turn;
    Quat_FromYawPitchRoll(&turn, GetParam().yaw, 0.0f, 0.0f);
    Send(spawner, MSG_SET_QUATERNION, turn);
    CQVScript script;
    script.name = "Spawned";
    script.boundMessage = MSG_ON_SPAWN_ACTOR;
    script.owner = spawner;
    spawner->m_Scripts.push_back(script);
    g_Heard.clear();
    CQVActor* clone = Spawn();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_Parent, scenery);
    const std::vector<gameplay_test::Heard> heard = HeardBy("Guard");
    std::vector<uint32_t> ids;
    for (const gameplay_test::Heard& h : heard) ids.push_back(h.id);
    // The clone's own settling first, then the Spawn Point's messages.
    EXPECT_EQ(ids, (std::vector<uint32_t>{MSG_INVALIDATE_OLDPOSITION, MSG_LOAD_RESOURCES, MSG_SET_POSITION,
                                          MSG_SET_ROT_Y_3D0,
                                          MSG_INVALIDATE_OLDPOSITION, MSG_ON_SPAWNED, MSG_SPAWN_NOTIFY,
                                          MSG_LOAD_RESOURCES}));
    EXPECT_FLOAT_EQ(clone->m_Position.x, 100.0f);
    EXPECT_FLOAT_EQ(clone->m_Position.y, 40.0f);
    EXPECT_FLOAT_EQ(clone->m_Position.z, 50.0f);
    EXPECT_NEAR(heard[3].real, GetParam().heading, 1e-5f);
    EXPECT_EQ(heard[6].word, spawner->m_Id);
    ASSERT_EQ(g_ScriptRuns.size(), 1u);
    EXPECT_EQ(g_ScriptRuns[0], (ScriptRun{"Spawner", MSG_ON_SPAWN_ACTOR, "Spawned", "Guard"}));
}

INSTANTIATE_TEST_SUITE_P(Yaw, SpawnPointFacing,
                         testing::Values(FacingCase{0.0f, std::numbers::pi_v<float>},
                                         FacingCase{std::numbers::pi_v<float> / 2, 1.5f * std::numbers::pi_v<float>}));

TEST_F(SpawnPointTest, AnExternListIsDrawnFromWithItsOwnCountersAndGates) {
    auto* store = Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "Store");
    Add(store, Template("Crate"));
    Send(store, MSG_SET_SPAWN_MAX_COUNT, 1u);
    ActorReference reference{};
    std::snprintf(reference.name, sizeof reference.name, "%s", CQVActorSystem::GetActorPath(store, nullptr));
    Send(spawner, MSG_SET_USE_EXTERN_SPAWN_OBJECT, 1u);
    spawner->HandleMessage(MSG_SET_EXTERN_SPAWN_ACTOR, Args_Of(&reference));
    CQVActor* clone = Spawn();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_Parent, spawner);
    EXPECT_EQ(store->m_SpawnCounter, 1u);
    EXPECT_EQ(spawner->m_SpawnCounter, 1u);
    EXPECT_EQ(Spawn(), nullptr) << "the store's total is spent";
    // A path that names no Spawn Point gives nothing; switched off, the path goes.
    std::snprintf(reference.name, sizeof reference.name, "%s", CQVActorSystem::GetActorPath(templates, nullptr));
    spawner->HandleMessage(MSG_SET_EXTERN_SPAWN_ACTOR, Args_Of(&reference));
    EXPECT_EQ(Spawn(), nullptr);
    Send(spawner, MSG_SET_USE_EXTERN_SPAWN_OBJECT, 0u);
    spawner->HandleMessage(MSG_GET_EXTERN_SPAWN_ACTOR, Args_Of(&reference));
    EXPECT_STREQ(reference.name, "");
}

// A level file's Spawn Point whose list names itself or an actor it lies
// in, spawning as the level starts and, where the case says, every tenth of
// a second after: a clone placed there would lie inside what it copies, so
// none is made, and the level runs on holding what it held.
struct InsideCase {
    const char* name;
    const char* entry;  // the template's path
    bool repeated;
};

class SpawnPointInside : public SpawnPointTest, public testing::WithParamInterface<InsideCase> {};

TEST_P(SpawnPointInside, NoCloneGoesInsideItsTemplate) {
    const InsideCase& c = GetParam();
    constexpr uint32_t kLevel = 3000;
    const auto make = &ActorRecordFile::MakeLevelActor;
    ASSERT_NE(make(CLASS_BASE, "Level", ACTOR_ID_SCENERY, kLevel), nullptr);
    ASSERT_NE(make(CLASS_BASE, "Room", kLevel, kLevel + 1), nullptr);
    CQVActor* point = make(CLASS_SPAWN_POINT, "Spawner", kLevel + 1, kLevel + 2);
    ASSERT_NE(point, nullptr);
    Send(point, MSG_SET_SPAWN_ON_START_GAME, 1u);
    ActorRecordFile::AddSpawnEntry(point, c.entry);
    ActorRecordFile file;
    ASSERT_TRUE(file.WriteLevelAndForget(kLevel, kLevel + 3));
    ASSERT_EQ(file.Load(), 1);

    CQVActor* level = CQVActorSystem::GetActorById(kLevel);
    point = CQVActorSystem::GetActorById(kLevel + 2);
    ASSERT_NE(level, nullptr);
    ASSERT_NE(point, nullptr);
    const auto held = [&] {
        std::vector<CQVActor*> actors;
        CollectDescendantsArgs collect{0xFFFFFFFF, 0xFFFFFFFF, &actors};
        level->HandleMessage(MSG_COLLECT_DESCENDANTS, Args_Of(&collect));
        return actors.size();
    };
    const size_t before = held();
    level->HandleMessage(MSG_PRECALCULATE_RECURSIVE, nullptr);
    Send(point, MSG_START_GAME);
    if (c.repeated) point->ScheduleMessage(MSG_SPAWN, nullptr, 0x0B00, 0.1f, 0.0f, 0.1f);
    Frames(40);
    EXPECT_EQ(held(), before);
    EXPECT_EQ(point->m_Children.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpawnPointInside,
    testing::Values(InsideCase{"Itself", "/Scenery/Level/Room/Spawner", false},
                    InsideCase{"ItselfAgainAndAgain", "/Scenery/Level/Room/Spawner", true},
                    InsideCase{"ItsRoom", "/Scenery/Level/Room", false},
                    InsideCase{"TheLevel", "/Scenery/Level", true}),
    [](const testing::TestParamInfo<InsideCase>& info) { return std::string(info.param.name); });

// A level file's two Spawn Points that copy each other as the game starts,
// each copy landing inside its spawner (or, where they hold a place, maybe
// in that): the start reaches the copies as it goes, and each copy of a
// copy spawns again, one pair of levels deeper than the last, until a copy
// would stand deeper than an actor file may hold. A copy that would lie
// inside its own template is not made. The level then runs on holding what
// the start made, and saves and loads again.
struct EachOtherCase {
    const char* name;
    bool holdPlaces;  // each holds a child "Place" its clones may go to
};

class SpawnPointsOfEachOther : public SpawnPointTest, public testing::WithParamInterface<EachOtherCase> {};

TEST_P(SpawnPointsOfEachOther, StartTheGameOnceAndRun) {
    const EachOtherCase& c = GetParam();
    constexpr uint32_t kLevel = 3000;
    const auto make = &ActorRecordFile::MakeLevelActor;
    ASSERT_NE(make(CLASS_BASE, "Level", ACTOR_ID_SCENERY, kLevel), nullptr);
    ASSERT_NE(make(CLASS_BASE, "Room", kLevel, kLevel + 1), nullptr);
    const char* names[] = {"A", "B"};
    for (uint32_t i = 0; i < 2; ++i) {
        CQVActor* point = make(CLASS_SPAWN_POINT, names[i], kLevel + 1, kLevel + 2 + i);
        ASSERT_NE(point, nullptr);
        Send(point, MSG_SET_SPAWN_ON_START_GAME, 1u);
        ActorRecordFile::AddSpawnEntry(point, (std::string("/Scenery/Level/Room/") + names[1 - i]).c_str());
        if (c.holdPlaces) {
            ASSERT_NE(make(CLASS_BASE, "Place", kLevel + 2 + i, kLevel + 4 + i), nullptr);
        }
    }
    ActorRecordFile file;
    ASSERT_TRUE(file.WriteLevelAndForget(kLevel, kLevel + 6));
    ASSERT_EQ(file.Load(), 1);

    scenery->HandleMessage(MSG_PRECALCULATE_RECURSIVE, nullptr);
    g_ActorSystem->HandleMessage(MSG_START_GAME, nullptr);
    const auto points = [] { return CQVActorSystem::FindActorsByName("A", CLASS_SPAWN_POINT).size() +
                                    CQVActorSystem::FindActorsByName("B", CLASS_SPAWN_POINT).size(); };
    uint32_t deepest = 0;
    for (CQVActor* actor : g_ActorTable) {
        if (actor != nullptr) deepest = std::max(deepest, CQVActorSystem::LevelOf(actor));
    }
    EXPECT_LE(deepest, g_ActorLoadLimits.depth);
    EXPECT_GT(deepest, g_ActorLoadLimits.depth - 4) << "the copies went on to the depth an actor file may hold";
    const size_t made = points();
    Frames(40);
    EXPECT_EQ(points(), made);
    g_ActorSystem->m_BaseDirectory = folder.string();
    ASSERT_EQ(g_ActorSystem->HandleMessage(MSG_SAVE_GAME, Args_Of("deep.sav")), 1) << g_ActorSystem->GetError();
    ASSERT_EQ(g_ActorSystem->HandleMessage(MSG_LOAD_GAME, Args_Of("deep.sav")), 1);
    Frames(1);
    EXPECT_EQ(points(), made);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnPointsOfEachOther,
                         testing::Values(EachOtherCase{"EachIntoItself", false},
                                         EachOtherCase{"EachIntoItselfOrItsPlace", true}),
                         [](const testing::TestParamInfo<EachOtherCase>& info) { return std::string(info.param.name); });

// A level file's Spawn Point that copies, as the game starts, a Spawn
// Point that spawns a crate as the game starts: the start goes on into the
// copy, which spawns its crate as its template does. Where the inner Spawn
// Point comes first, its crate is in it when it is copied: a crate, the
// inner one's, the copy of that, and the copy's own make four.
struct NestedCase {
    const char* name;
    bool innerFirst;
    size_t crates;  // the template's among them
};

class SpawnPointNested : public SpawnPointTest, public testing::WithParamInterface<NestedCase> {};

TEST_P(SpawnPointNested, TheCopyOfASpawnOnStartSpawnPointSpawnsAsTheStartReachesIt) {
    const NestedCase& c = GetParam();
    constexpr uint32_t kLevel = 3000;
    const auto make = &ActorRecordFile::MakeLevelActor;
    ASSERT_NE(make(CLASS_BASE, "Level", ACTOR_ID_SCENERY, kLevel), nullptr);
    ASSERT_NE(make(CLASS_BASE, "Room", kLevel, kLevel + 1), nullptr);
    ASSERT_NE(make(CLASS_STATE, "Crate", kLevel + 1, kLevel + 2), nullptr);
    const uint32_t inner = c.innerFirst ? kLevel + 3 : kLevel + 4;
    const uint32_t outer = c.innerFirst ? kLevel + 4 : kLevel + 3;
    for (const auto& [name, id, entry] : {std::tuple{"Inner", inner, "/Scenery/Level/Room/Crate"},
                                          std::tuple{"Outer", outer, "/Scenery/Level/Room/Inner"}}) {
        CQVActor* point = make(CLASS_SPAWN_POINT, name, kLevel + 1, id);
        ASSERT_NE(point, nullptr);
        Send(point, MSG_SET_SPAWN_ON_START_GAME, 1u);
        ActorRecordFile::AddSpawnEntry(point, entry);
    }
    ActorRecordFile file;
    ASSERT_TRUE(file.WriteLevelAndForget(kLevel, kLevel + 5));
    ASSERT_EQ(file.Load(), 1);

    scenery->HandleMessage(MSG_PRECALCULATE_RECURSIVE, nullptr);
    g_ActorSystem->HandleMessage(MSG_START_GAME, nullptr);
    EXPECT_EQ(Count("Crate"), c.crates);
    EXPECT_EQ(CQVActorSystem::FindActorsByName("Inner", CLASS_SPAWN_POINT).size(), 2u);
    Frames(10);
    EXPECT_EQ(Count("Crate"), c.crates);
}

INSTANTIATE_TEST_SUITE_P(Orders, SpawnPointNested,
                         testing::Values(NestedCase{"InnerFirst", true, 4}, NestedCase{"OuterFirst", false, 3}),
                         [](const testing::TestParamInfo<NestedCase>& info) { return std::string(info.param.name); });

// A Timer that starts with the game, copied by a Spawn Point as the game
// starts, before the start reaches the Timer: the copy starts too, as the
// start reaches it.
TEST_F(SpawnPointTest, ACopiedStartActiveTimerRuns) {
    constexpr uint32_t kLevel = 3000;
    const auto make = &ActorRecordFile::MakeLevelActor;
    ASSERT_NE(make(CLASS_BASE, "Level", ACTOR_ID_SCENERY, kLevel), nullptr);
    CQVActor* point = make(CLASS_SPAWN_POINT, "Maker", kLevel, kLevel + 1);
    CQVActor* timer = make(CLASS_TIMER, "Clock", kLevel, kLevel + 2);
    ASSERT_NE(timer, nullptr);
    Send(timer, MSG_SET_TIMER_START_ACTIVE, 1u);
    Send(timer, MSG_SET_TOTAL_TIME, 10.0f);
    ASSERT_NE(point, nullptr);
    Send(point, MSG_SET_SPAWN_ON_START_GAME, 1u);
    ActorRecordFile::AddSpawnEntry(point, "/Scenery/Level/Clock");
    ActorRecordFile file;
    ASSERT_TRUE(file.WriteLevelAndForget(kLevel, kLevel + 3));
    ASSERT_EQ(file.Load(), 1);

    scenery->HandleMessage(MSG_PRECALCULATE_RECURSIVE, nullptr);
    g_ActorSystem->HandleMessage(MSG_START_GAME, nullptr);
    Frames(16);
    const std::vector<uint32_t> clocks = CQVActorSystem::FindActorsByName("Clock", CLASS_TIMER);
    ASSERT_EQ(clocks.size(), 2u);
    for (uint32_t id : clocks) {
        auto* clock = static_cast<CQVTimer*>(CQVActorSystem::GetActorById(id));
        EXPECT_EQ(clock->State(), TIMER_RUNNING) << (clock->m_Id == kLevel + 2 ? "the template" : "the copy");
        EXPECT_FLOAT_EQ(Ask<float>(clock, MSG_GET_CURRENT_TIME), 0.5f);
    }
}

// Two Spawn Points that copy each other, each asking the other to spawn
// from its "On Spawn Actor" script, the first asked by a director's start:
// each copy holds what the last copy went into, and the Counts end it. A
// copies B into itself, B copies A (holding that copy) into itself, A copies
// B into its first B, B copies A into its first A: five A's and eight B's.
// With Counts of a million the copies grow until the world has no room.
struct EachOthersCase {
    const char* name;
    uint32_t count;
    uint32_t room;  // 0: the world's own
    size_t as, bs;  // Spawn Points named so at the end
};

class SpawnPointsAskingEachOther : public SpawnPointTest, public testing::WithParamInterface<EachOthersCase> {};

TEST_P(SpawnPointsAskingEachOther, CopyEachOtherUntilTheirCountsOrTheWorldsRoom) {
    const EachOthersCase& c = GetParam();
    CQVActor* hall = Make(CLASS_BASE, "Hall");
    CQVSpawnPoint* points[] = {Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "A", hall),
                               Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "B", hall)};
    const char* names[] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
        ActorRecordFile::AddSpawnEntry(points[i], (std::string("/Scenery/Hall/") + names[1 - i]).c_str());
        Send(points[i], MSG_SET_SPAWN_MAX_COUNT, c.count);
        OnSpawnActor(points[i], std::string("/Scenery/Hall/") + names[1 - i] + ".spawn();");
    }
    Bind(Make(CLASS_BASE, "Director"), MSG_START_GAME, "/Scenery/Hall/A.spawn();");
    if (c.room != 0) g_ActorLoadLimits.actors = static_cast<uint32_t>(CQVActor::Existing()) + c.room;
    StartGame();
    const auto named = [](const char* name) { return CQVActorSystem::FindActorsByName(name, CLASS_SPAWN_POINT).size(); };
    if (c.room == 0) {
        EXPECT_EQ(named("A"), c.as);
        EXPECT_EQ(named("B"), c.bs);
        EXPECT_EQ(Counter(points[0]), c.count);
        EXPECT_EQ(Counter(points[1]), c.count);
    } else {
        EXPECT_GT(CQVActorSystem::Room(), 0u) << "what did not fit was refused whole";
        EXPECT_LT(CQVActorSystem::Room(), c.room / 2);
    }
    const size_t made = named("A") + named("B");
    Frames(8);
    EXPECT_EQ(named("A") + named("B"), made);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnPointsAskingEachOther,
                         testing::Values(EachOthersCase{"CountsOfTwo", 2, 0, 5, 8},
                                         EachOthersCase{"CountsOfAMillion", 1000000, 3000, 0, 0}),
                         [](const testing::TestParamInfo<EachOthersCase>& info) { return std::string(info.param.name); });

// A copy whose own "On Spawned" script asks for its template again: from
// the Spawn Point that made it, whether it first spawned as the game
// started or on a timed request a second in, or from a second Spawn Point
// of the same template. Each copy asks for the next until the Count that is
// asked closes. A copy asking for another template makes that once.
struct CopyAsksCase {
    const char* name;
    bool atStart;
    const char* asked;    // the Spawn Point the copy's script asks
    const char* second;   // the second Spawn Point's template
    size_t boxes;         // copies of the box
    size_t crates;        // copies of the crate
};

class SpawnPointCopyAsks : public SpawnPointTest, public testing::WithParamInterface<CopyAsksCase> {};

TEST_P(SpawnPointCopyAsks, ForItsOwnTemplateUntilTheCountCloses) {
    const CopyAsksCase& c = GetParam();
    CQVActor* box = Template("Box");
    Template("Crate");
    Bind(box, MSG_ON_SPAWNED, std::string("/Scenery/") + c.asked + ".spawn();");
    auto* second = Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "Second");
    ActorRecordFile::AddSpawnEntry(second, (std::string("/Scenery/Templates/") + c.second).c_str());
    Add(spawner, box);
    for (CQVSpawnPoint* point : {spawner, second}) Send(point, MSG_SET_SPAWN_MAX_COUNT, 3u);
    Send(spawner, MSG_SET_SPAWN_ON_START_GAME, c.atStart ? 1u : 0u);
    StartGame();
    if (!c.atStart) spawner->ScheduleMessage(MSG_SPAWN, nullptr, 0x1200, 1.0f, 0.0f, 0.0f);
    Frames(40);
    EXPECT_EQ(Count("Box") - 1, c.boxes);
    EXPECT_EQ(Count("Crate") - 1, c.crates);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpawnPointCopyAsks,
    testing::Values(CopyAsksCase{"ItsMakerAtTheStart", true, "Spawner", "Crate", 3, 0},
                    CopyAsksCase{"ItsMakerOnATimedRequest", false, "Spawner", "Crate", 3, 0},
                    CopyAsksCase{"ASecondSpawnPointOfItsTemplate", true, "Second", "Box", 4, 0},
                    CopyAsksCase{"ASpawnPointOfAnotherTemplate", true, "Second", "Crate", 1, 1}),
    [](const testing::TestParamInfo<CopyAsksCase>& info) { return std::string(info.param.name); });

// A Spawn Point asking itself again from its own "On Spawn Actor" script,
// thousands deep: every copy its Count allows is made, the statement after
// each ask runs for its copy, and so does each copy's own "On Spawned"
// script. Each ask runs to its end before the statement after it, so those
// statements run for the last copy first and the first copy last.
struct ChainCase {
    const char* name;
    uint32_t count;
    bool renamedBySpawner;  // else by the copy's own "On Spawned" script
};

class SpawnPointChain : public SpawnPointTest, public testing::WithParamInterface<ChainCase> {};

TEST_P(SpawnPointChain, MakesItsCountAndRunsEveryStatementLastCopyFirst) {
    const ChainCase& c = GetParam();
    CQVActor* crate = Template("Crate");
    CQVActor* ledger = Make(CLASS_BASE, "Ledger");
    Add(spawner, crate);
    Send(spawner, MSG_SET_SPAWN_MAX_COUNT, c.count);
    Send(spawner, MSG_SET_SPAWN_ON_START_GAME, 1u);
    if (c.renamedBySpawner) {
        // The ledger hears of each copy as the statement after the ask runs for it.
        OnSpawnActor(spawner,
                     "/Scenery/Spawner.spawn();\nlocal.set_name(AfterAsk);\n/Scenery/Ledger.set_orientation(local);");
        Watch({MSG_SET_ORIENTATION}, {ledger});
    } else {
        OnSpawnActor(spawner, "/Scenery/Spawner.spawn();");
        Bind(crate, MSG_ON_SPAWNED, "this.set_name(Renamed);");
    }
    const size_t top = Platform_StackLeft();
    StartGame();
    EXPECT_EQ(Counter(spawner), c.count);
    EXPECT_EQ(Count(c.renamedBySpawner ? "AfterAsk" : "Renamed"), c.count);
    const ScriptNesting nesting = Script_Nesting();
    EXPECT_EQ(nesting.carried, 0u) << "every ask nested in the spawn that made it";
    if (nesting.deepest > 1) {
        RecordProperty("deepest", nesting.deepest);
        RecordProperty("stack_per_run", std::to_string((top - nesting.leastStackLeft) / (nesting.deepest - 1)));
    }
    EXPECT_EQ(Count("Crate"), 1u) << "the template alone keeps its name";
    if (!c.renamedBySpawner) return;
    // The copies' ids follow the order they were made in.
    std::vector<uint32_t> copies = CQVActorSystem::FindActorsByName("AfterAsk", CLASS_STATE);
    std::sort(copies.rbegin(), copies.rend());
    std::vector<uintptr_t> lastFirst;
    for (uint32_t copy : copies) lastFirst.push_back(reinterpret_cast<uintptr_t>(CQVActorSystem::GetActorById(copy)));
    std::vector<uintptr_t> heard;
    for (const Heard& entry : HeardBy("Ledger", {MSG_SET_ORIENTATION})) heard.push_back(entry.pointer);
    ASSERT_EQ(lastFirst.size(), c.count);
    EXPECT_TRUE(heard == lastFirst) << "the statements after the asks ran in another order";
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnPointChain,
                         testing::Values(ChainCase{"OfSixtySix", 66, true}, ChainCase{"OfAHundred", 100, true},
                                         ChainCase{"OfAThousand", 1000, true},
                                         ChainCase{"OfTenThousand", 10000, true},
                                         ChainCase{"OfAHundredOnSpawned", 100, false},
                                         ChainCase{"OfTenThousandOnSpawned", 10000, false}),
                         [](const testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

// A burst: a Spawn Point asking itself from its own spawn's script, whose
// gates (the least time between spawns, its own Count when it draws from
// another's list) close only once a spawn has ended. Every ask runs inside
// the spawn before it, so the whole burst passes the gates as they stood:
// as many copies as the list it draws from allows.
struct BurstCase {
    const char* name;
    uint32_t count;        // the asking Spawn Point's own Count
    float minInterval;     // seconds between spawns
    uint32_t storeCount;   // the Count of the list it draws from; 0: its own list
    size_t copies;
};

class SpawnPointBurst : public SpawnPointTest, public testing::WithParamInterface<BurstCase> {};

TEST_P(SpawnPointBurst, PassesTheGatesAsTheyStoodBeforeIt) {
    const BurstCase& c = GetParam();
    CQVActor* crate = Template("Crate");
    Send(spawner, MSG_SET_SPAWN_MAX_COUNT, c.count);
    Send(spawner, MSG_SET_MIN_SPAWN_TIME, c.minInterval);
    if (c.storeCount == 0) {
        Add(spawner, crate);
    } else {
        auto* store = Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "Store");
        Add(store, crate);
        Send(store, MSG_SET_SPAWN_MAX_COUNT, c.storeCount);
        ActorReference reference{};
        std::snprintf(reference.name, sizeof reference.name, "%s", CQVActorSystem::GetActorPath(store, nullptr));
        Send(spawner, MSG_SET_USE_EXTERN_SPAWN_OBJECT, 1u);
        spawner->HandleMessage(MSG_SET_EXTERN_SPAWN_ACTOR, Args_Of(&reference));
    }
    OnSpawnActor(spawner, "this.spawn();");
    StartGame();
    Frames(2);
    // The first request after the level starts spawns at once.
    Send(spawner, MSG_PRECALCULATE);
    spawner->HandleMessage(MSG_SPAWN, nullptr);
    EXPECT_EQ(Count("Crate") - 1, c.copies);
    Frames(2);
    spawner->HandleMessage(MSG_SPAWN, nullptr);
    EXPECT_EQ(Count("Crate") - 1, c.copies) << "the gates closed once the burst had ended";
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnPointBurst,
                         testing::Values(BurstCase{"OfAHundredTwoSecondsApart", 100, 2.0f, 0, 100},
                                         BurstCase{"OfAThousandTwoSecondsApart", 1000, 2.0f, 0, 1000},
                                         BurstCase{"OfItsOwnTenFromAStoreOfAHundred", 10, 0.0f, 100, 100}),
                         [](const testing::TestParamInfo<BurstCase>& info) { return std::string(info.param.name); });

// A Spawn Point asked to spawn again from its own spawn's "On Spawn Actor"
// scripts: each ask is an attempt of its own that only the gates stop, so
// the Count makes as many copies as it says, at the start of the game and on
// a request in a later frame. Asked by each other, two Spawn Points of one
// template make their Counts' copies between them. With the Count left at a
// million, the copies fill the world's room, and the refusal is named once.
struct AskedAgainCase {
    const char* name;
    bool atStart;
    bool pair;           // two Spawn Points asking each other, each of Count 3
    uint32_t count;      // the Count of each
    size_t copies;       // the crates made
    uint32_t room = 0;   // the world's room as the game starts (the start's
                         // Player takes one); 0: its own
};

class SpawnPointAskedAgain : public SpawnPointTest, public testing::WithParamInterface<AskedAgainCase> {};

TEST_P(SpawnPointAskedAgain, MakesEveryCopyItsGatesAllow) {
    const AskedAgainCase& c = GetParam();
    CQVActor* crate = Template("Crate");
    auto* other = c.pair ? Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "Other") : spawner;
    for (CQVSpawnPoint* point : {spawner, other}) {
        if (!point->m_Scripts.empty()) continue;
        Add(point, crate);
        Send(point, MSG_SET_SPAWN_MAX_COUNT, c.count);
        OnSpawnActor(point, std::string("/Scenery/") + (point == spawner ? other : spawner)->m_Name + ".spawn();");
    }
    Send(spawner, MSG_SET_SPAWN_ON_START_GAME, c.atStart ? 1u : 0u);
    int named = 0;
    static int* s_Named = nullptr;
    s_Named = &named;
    g_ActorSystemServices.reportWorldFull = [](uint32_t) { ++*s_Named; };
    if (c.room != 0) g_ActorLoadLimits.actors = static_cast<uint32_t>(CQVActor::Existing()) + c.room;
    StartGame();
    if (!c.atStart) {
        Frames(4);
        EXPECT_EQ(Count("Crate"), 1u) << "nothing before the request";
        spawner->ScheduleMessage(MSG_SPAWN, nullptr, 0x1200, 0.25f, 0.0f, 0.0f);
    }
    Frames(16);
    EXPECT_EQ(Count("Crate") - 1, c.copies);
    if (c.count == 3) {
        EXPECT_EQ(Counter(spawner), 3u);
        EXPECT_EQ(Counter(other), 3u);
        EXPECT_EQ(spawner->m_Entries[0].spawnedCount, 3u);
    }
    EXPECT_EQ(named, c.room != 0 ? 1 : 0);
    g_ActorSystemServices.reportWorldFull = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpawnPointAskedAgain,
    testing::Values(AskedAgainCase{"ItselfAtTheStart", true, false, 3, 3},
                    AskedAgainCase{"ItselfInALaterFrame", false, false, 3, 3},
                    AskedAgainCase{"EachOtherAtTheStart", true, true, 3, 6},
                    AskedAgainCase{"EachOtherInALaterFrame", false, true, 3, 6},
                    AskedAgainCase{"ItselfWithTheDefaultCount", true, false, 1000000, 399, 400}),
    [](const testing::TestParamInfo<AskedAgainCase>& info) { return std::string(info.param.name); });

// A camp whose template holds another maker's Spawn Point. "Camp" holds a
// Spawn Point that spawns an "Enemy" as the game starts; "First" spawns an
// Enemy as the game starts and then, from its script, asks "Second" to spawn
// a Camp, or "Second" does so as the game starts by itself: the walk reaches
// the copied Camp, whose Spawn Point spawns its Enemy as the Camp's own did.
// Five Enemies either way: the template, one of the Camp, its copy in the
// copied Camp, First's, and the copied Camp's own. Where each Camp's Spawn
// Point asks Second for another Camp too, Second's Count of three ends it.
struct CampCase {
    const char* name;
    bool askedByFirst;
    bool campAsksAgain;
    size_t enemies;
    size_t camps;
};

class SpawnPointCamps : public SpawnPointTest, public testing::WithParamInterface<CampCase> {};

TEST_P(SpawnPointCamps, EachCampsSpawnPointSpawnsAsTheStartReachesIt) {
    const CampCase& c = GetParam();
    CQVActor* level = Make(CLASS_BASE, "Level");
    Make(CLASS_STATE, "Enemy", level);
    CQVActor* camp = Make(CLASS_BASE, "Camp", level);
    auto* guard = Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "Guard", camp);
    auto* first = Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "First", level);
    auto* second = Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "Second", level);
    ActorRecordFile::AddSpawnEntry(guard, "/Scenery/Level/Enemy");
    ActorRecordFile::AddSpawnEntry(first, "/Scenery/Level/Enemy");
    ActorRecordFile::AddSpawnEntry(second, "/Scenery/Level/Camp");
    Send(guard, MSG_SET_SPAWN_ON_START_GAME, 1u);
    Send(first, MSG_SET_SPAWN_ON_START_GAME, 1u);
    Send(second, MSG_SET_SPAWN_ON_START_GAME, c.askedByFirst ? 0u : 1u);
    if (c.askedByFirst) OnSpawnActor(first, "/Scenery/Level/Second.spawn();");
    if (c.campAsksAgain) {
        OnSpawnActor(guard, "/Scenery/Level/Second.spawn();");
        Send(second, MSG_SET_SPAWN_MAX_COUNT, 3u);
    }
    StartGame();
    EXPECT_EQ(Count("Enemy"), c.enemies);
    EXPECT_EQ(CQVActorSystem::FindActorsByName("Camp", CLASS_BASE).size(), c.camps);
    Frames(8);
    EXPECT_EQ(Count("Enemy"), c.enemies);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnPointCamps,
                         testing::Values(CampCase{"AskedByTheFirstsScript", true, false, 5, 2},
                                         CampCase{"OnStartByItself", false, false, 5, 2},
                                         CampCase{"EachCampAsksForAnotherCamp", true, true, 9, 4}),
                         [](const testing::TestParamInfo<CampCase>& info) { return std::string(info.param.name); });

// The world holds no more actors than a load may read, so that a world
// that play filled saves and loads back whole. Spawn Points in a ring, each
// spawning the next as the game starts, the start reaching each copy as it
// goes, each copy holding more than the last: with the world held to 2,000
// the start stops at that, each copy past the limit refused and the first
// refusal named, and the game saved then loads again with every actor it
// held. Four in a line, the last listing nothing, make their six copies and
// are not stopped.
struct RingCase {
    const char* name;
    int points;
    bool filled;
    bool line = false;  // the last lists nothing
    size_t made = 0;    // the actors the start makes, its Player among them, when not filled
};

class SpawnPointRing : public SpawnPointTest, public testing::WithParamInterface<RingCase> {
protected:
    void TearDown() override {
        g_ActorSystemServices.reportWorldFull = nullptr;
        SpawnPointTest::TearDown();
    }
    static inline int named = 0;
};

TEST_P(SpawnPointRing, TheWorldPlayFillsSavesAndLoadsBack) {
    const RingCase& c = GetParam();
    g_ActorLoadLimits.actors = 2000;
    named = 0;
    g_ActorSystemServices.reportWorldFull = [](uint32_t) { ++named; };
    g_ActorSystem->m_BaseDirectory = folder.string();
    CQVActor* ring = Make(CLASS_BASE, "Ring");
    for (int i = 0; i < c.points; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%d", i);
        auto* point = Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, name, ring);
        if (!c.line || i + 1 < c.points) {
            ActorRecordFile::AddSpawnEntry(point, ("/Scenery/Ring/P" + std::to_string((i + 1) % c.points)).c_str());
        }
        Send(point, MSG_SET_SPAWN_ON_START_GAME, 1u);
    }
    const size_t before = CQVActor::Existing();
    StartGame();
    const size_t held = CQVActor::Existing();
    EXPECT_LE(held, g_ActorLoadLimits.actors);
    EXPECT_EQ(named, c.filled ? 1 : 0);
    if (!c.filled) {
        EXPECT_EQ(held - before, c.made);
    }
    const auto points = [] {
        size_t count = 0;
        for (CQVActor* actor : g_ActorTable) count += actor && actor->m_ClassType == CLASS_SPAWN_POINT ? 1 : 0;
        return count;
    };
    const size_t pointsHeld = points();

    ASSERT_EQ(g_ActorSystem->HandleMessage(MSG_SAVE_GAME, Args_Of("world.sav")), 1) << g_ActorSystem->GetError();
    ASSERT_TRUE(std::filesystem::exists(folder / "world.sav"));
    ASSERT_EQ(g_ActorSystem->HandleMessage(MSG_LOAD_GAME, Args_Of("world.sav")), 1);
    Frames(1);
    EXPECT_EQ(std::string(g_ActorSystem->GetError()).find("Loading Actors"), std::string::npos)
        << g_ActorSystem->GetError();
    EXPECT_EQ(points(), pointsHeld);
    EXPECT_EQ(CQVActor::Existing(), held);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnPointRing,
                         testing::Values(RingCase{"FourInALineMakeTheirs", 4, false, true, 7},
                                         RingCase{"FourFillTheWorld", 4, true}, RingCase{"FiveFillTheWorld", 5, true}),
                         [](const testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

// A clone that would stand deeper than an actor file may hold is not made:
// the spawn fails as one whose template cannot be copied, and the scripts
// of the spawn do not run. At the limit it is made.
class SpawnPointDepth : public SpawnPointTest, public testing::WithParamInterface<bool> {};

TEST_P(SpawnPointDepth, NoCloneStandsDeeperThanAFileMayHold) {
    const bool past = GetParam();
    CQVActor* crate = Template("Crate");
    Make(CLASS_STATE, "Lid", crate);
    Add(spawner, crate);
    CQVScript script;
    script.name = "Spawned";
    script.boundMessage = MSG_ON_SPAWN_ACTOR;
    script.owner = spawner;
    spawner->m_Scripts.push_back(script);
    // The clone goes under the spawner, its lid below it.
    const uint32_t spawnerLevel = g_ActorLoadLimits.depth - 2 + (past ? 1 : 0);
    CQVActor* place = scenery;
    while (CQVActorSystem::LevelOf(place) + 1 < spawnerLevel) place = Make(CLASS_BASE, "Link", place);
    ASSERT_EQ(g_ActorSystem->MoveActor(spawner, place), 1);
    ASSERT_EQ(CQVActorSystem::LevelOf(spawner), spawnerLevel);

    CQVActor* clone = Spawn();
    EXPECT_EQ(clone != nullptr, !past);
    EXPECT_EQ(Count("Crate"), past ? 1u : 2u);
    EXPECT_EQ(Count("Lid"), past ? 1u : 2u);
    EXPECT_EQ(g_ScriptRuns.size(), past ? 0u : 1u);
    if (clone != nullptr) {
        EXPECT_EQ(CQVActorSystem::LevelOf(clone->m_Children.at(0)), g_ActorLoadLimits.depth);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, SpawnPointDepth, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "PastTheLimit" : "AtTheLimit");
                         });

TEST_F(SpawnPointTest, TheSheetEditsTheSelectedEntry) {
    Add(spawner, Template("Crate"));
    Add(spawner, Template("Barrel"));
    std::vector<std::string> names;
    std::vector<std::string>* list = &names;
    spawner->HandleMessage(MSG_SPAWN_ENTRY_NAMES, Args_Of(&list));
    ASSERT_EQ(names.size(), 2u);
    spawner->HandleMessage(MSG_SPAWN_SELECT_ENTRY, Args_Of(names[0].c_str()));
    EXPECT_EQ(spawner->m_Selected, 0u);
    for (const auto& [set, stored] : {std::pair{0u, 1u}, std::pair{150u, 100u}, std::pair{42u, 42u}}) {
        Send(spawner, MSG_SET_SPAWN_ENTRY_WEIGHT, set);
        EXPECT_EQ(Ask<uint32_t>(spawner, MSG_GET_SPAWN_ENTRY_WEIGHT), stored);
    }
    // The answer is cut to the reference's name field.
    struct {
        CQVActor* actor;
        char name[8];
    } shortReference{};
    spawner->HandleMessage(MSG_SPAWN_GET_ENTRY, Args_Of(&shortReference));
    EXPECT_EQ(std::string(shortReference.name), names[0].substr(0, 7));
    // Deleting keeps the selection's index; past the end the rows do nothing.
    Send(spawner, MSG_SPAWN_DELETE_ENTRY);
    Send(spawner, MSG_SPAWN_DELETE_ENTRY);
    EXPECT_TRUE(spawner->m_Entries.empty());
    Send(spawner, MSG_SET_SPAWN_ENTRY_WEIGHT, 9u);
    EXPECT_EQ(Ask<uint32_t>(spawner, MSG_GET_SPAWN_ENTRY_WEIGHT, 77u), 77u);
    EXPECT_EQ(Spawn(), nullptr);
}

TEST_F(SpawnPointTest, AWarpMovesAndHurtsThePlayersCharacter) {
    auto* other = &spawner->m_ColObjs.emplace_back();
    other->name = "Own";
    Send(spawner, MSG_SET_SPAWNPOINT_TYPE, SPAWN_POINT_WARP);
    ASSERT_EQ(spawner->m_ColObjs.size(), 2u);
    EXPECT_EQ(spawner->m_ColObjs[1].name, "Player Col");
    EXPECT_EQ(spawner->m_ColObjs[1].boxMax.x, 100.0f);
    Send(spawner, MSG_SET_POSITION, Vector3(5.0f, 6.0f, 7.0f));
    CQVActor* hero = Make(CLASS_CHARACTER, "Hero");
    ColObj body;
    body.flags = COLOBJ_ACTIVE | 0x20;
    body.owner = hero;
    ColObj* pair[2] = {&body, &spawner->m_ColObjs[1]};
    spawner->HandleMessage(MSG_COLLISION_EVENT, Args_Of(pair));
    EXPECT_TRUE(HeardBy("Hero").empty()) << "only the player's character is warped";
    Send(hero, MSG_SET_MASTER, 1u);
    spawner->HandleMessage(MSG_COLLISION_EVENT, Args_Of(pair));
    const std::vector<gameplay_test::Heard> heard = HeardBy("Hero");
    std::vector<uint32_t> ids;
    for (const gameplay_test::Heard& h : heard) ids.push_back(h.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{MSG_SET_DELTA_POSITION, MSG_INVALIDATE_OLDPOSITION, MSG_SET_POSITION,
                                          MSG_SET_MOVEMENT_34D, MSG_SET_NEXT_MOVEMENT, MSG_CHANGE_CPGAMMARADD,
                                          MSG_CHANGE_CPHEALTH}));
    EXPECT_EQ(heard[2].vector.z, 7.0f);
    EXPECT_EQ(heard[3].text, "Gethit0");
    EXPECT_EQ(heard[4].text, "Neutral");
    EXPECT_EQ(heard[6].real, -10.0f);
    // Any other type removes every collision object, the Spawn Point's own too.
    Send(spawner, MSG_SET_SPAWNPOINT_TYPE, SPAWN_POINT_SPAWN);
    EXPECT_TRUE(spawner->m_ColObjs.empty());
}

}  // namespace
}  // namespace gameplay_test
