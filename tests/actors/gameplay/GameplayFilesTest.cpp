// The gameplay classes in actor files: each class's record written at an old
// and the current version and loaded back through the actor system, fields
// a version predates keeping their defaults; and records checked byte by
// byte against their layouts, written and read, so that a mistake made
// alike in the writer and the reader shows.

#include "actors/gameplay/Developer2.h"
#include "actors/gameplay/Door.h"
#include "actors/gameplay/GameContainer.h"
#include "actors/gameplay/Reference.h"
#include "actors/gameplay/SpawnPoint.h"
#include "actors/gameplay/Timer.h"
#include "actors/gameplay/Trigger.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ClassMessages.h"
#include "tests/actors/gameplay/GameplayTestSupport.h"
#include "tests/support/ActorRecordFile.h"
#include "tools/content/ByteWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace gameplay_test {
namespace {

// A record's own fields as the layout puts them, little-endian.
struct Layout {
    // The bytes so far, in the order the calls were chained; the tests compare them with the tail
    // of a written file or splice them in before a load.
    std::vector<uint8_t> bytes;
    // Appends four bytes and returns the layout itself, so calls chain: U32(1).U32(2) gives eight
    // bytes.
    Layout& U32(uint32_t value) {
        ByteWriter_Put32(&bytes, value);
        return *this;
    }
    // bit_cast keeps the float's exact bit pattern, so 0.5f is stored as its own bits, never as a
    // converted integer.
    Layout& F32(float value) { return U32(std::bit_cast<uint32_t>(value)); }
    // Twelve bytes, in the order x, y, z.
    Layout& Vec(const Vector3& v) { return F32(v.x).F32(v.y).F32(v.z); }
    // Sixteen bytes, with w last: the identity Quaternion{0, 0, 0, 1} ends in the bits of 1.0f.
    Layout& Quat(const Quaternion& q) { return F32(q.x).F32(q.y).F32(q.z).F32(q.w); }
    // A 32-bit length, then the characters with no terminator: "Ring" takes eight bytes, and an
    // empty text takes only its zero length word.
    Layout& Text(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
};

// The fixture adds one record file per test, along with helpers that write an actor and check the
// end of the file, or replace that end and load it again.
class GameplayFileTest : public GameplayTest {
protected:
    // The loaded actor (old files number their ids otherwise: found by name).
    template <typename T>
    static T* Loaded(const char* name, uint32_t type) {
        // The cast is unchecked, so the type passed must be the class of T. A name that is not
        // loaded gives nullptr, which the refusal test expects.
        return static_cast<T*>(CQVActorSystem::FindActorByName(name, type));
    }
    // Writes the actor; the file must end with the layout's bytes.
    void ExpectWritten(CQVActor* actor, uint32_t version, const Layout& layout) {
        // A fatal assertion inside this void helper only returns from the helper, and the calling
        // test goes on running.
        ASSERT_TRUE(file.WriteAndForget(actor, version));
        const std::vector<char> bytes = file.Bytes();
        // This guards the iterator below so that it cannot step before the start of the file.
        ASSERT_GE(bytes.size(), layout.bytes.size());
        // The class's own fields are the last bytes of a file with one actor, so the tail as long
        // as the layout is compared. It is copied into uint8_t so it compares with the layout's
        // type.
        const std::vector<uint8_t> tail(bytes.end() - static_cast<std::ptrdiff_t>(layout.bytes.size()), bytes.end());
        EXPECT_EQ(tail, layout.bytes);
    }
    // The written file with its own fields replaced by the layout's, loaded: the load's result.
    int LoadWith(size_t ownSize, const Layout& layout) {
        // ownSize must be exactly the size that was written. A larger size would cut into the base
        // part, and a smaller one would leave old fields before the new ones.
        std::vector<char> bytes = file.Bytes();
        // The new layout may have a different length from the old one. For example, "/Global/C" is
        // one byte shorter than "/Scenery/A", and the record simply shrinks.
        bytes.resize(bytes.size() - ownSize);
        bytes.insert(bytes.end(), layout.bytes.begin(), layout.bytes.end());
        file.Rewrite(bytes);
        // The result is 1 when the file is taken and 0 when it is refused, as the tests below
        // expect.
        return file.Load();
    }

    // This is shared by the helpers and the tests: each write replaces its contents, and each load
    // reads what was last written or rewritten.
    ActorRecordFile file;
};

// ---------------------------------------------------------------------------
// Round trips of every class at old and current versions.

struct RoundTrip {
    // This is shown in test names and failure output together with the version.
    const char* name;
    uint32_t type;
    uint32_t version;
    // It sets the class's fields before the write, and is called after the base position is set.
    std::function<void(CQVActor*)> fill;
    // It receives the loaded actor and the written version, so it can choose between the value
    // that was written and the default a version predates.
    std::function<void(CQVActor*, uint32_t)> check;
};

// This lets gtest print a parameter as, for example, "Door v28" instead of raw bytes.
void PrintTo(const RoundTrip& trip, std::ostream* out) { *out << trip.name << " v" << trip.version; }

class GameplayRoundTrip : public GameplayFileTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(GameplayRoundTrip, TheRecordLoadsBackWithTheFieldsOfItsVersion) {
    CQVActor* actor = Make(GetParam().type, "Written");
    ASSERT_NE(actor, nullptr);
    // z is checked after the load, which shows that the base part survived before any class
    // fields.
    actor->m_Position = Vector3(1.0f, 2.0f, 3.0f);
    GetParam().fill(actor);
    ASSERT_TRUE(file.WriteAndForget(actor, GetParam().version));
    // Exactly one actor must come back from the file.
    ASSERT_EQ(file.Load(), 1);
    // The actor is found by name and type, because its id after the load need not match the one it
    // was written with.
    CQVActor* loaded = CQVActorSystem::FindActorByName("Written", GetParam().type);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_ClassType, GetParam().type);
    EXPECT_EQ(loaded->m_Name, "Written");
    EXPECT_EQ(loaded->m_Position.z, 3.0f);
    // Each checker decides which of its fields this version carries.
    GetParam().check(loaded, GetParam().version);
}

// Most values differ from what a load gives when the field is missing. For example,
// NeverAutoCloseOnCollision is 0 here and 1 by default, so a field that was skipped shows.
void FillDoor(CQVActor* actor) {
    auto* door = static_cast<CQVDoor*>(actor);
    door->m_DoorType = DOOR_SINGLE_SIDE;
    door->m_AnimationType = 5;
    door->m_OpenTime = 2.0f;
    door->m_CloseTime = 3.0f;
    door->m_AutoCloseTime = 4.0f;
    door->m_AutoClose = 0;
    door->m_AxisCode = 3;
    door->m_UseConnector = 1;
    door->m_OpenLength = 33.0f;
    door->m_Axis = Vector3(1.0f, 0.0f, 0.0f);
    door->m_LockGroups = 6;
    door->m_Locked = 1;
    door->m_LockTime = 7.0f;
    door->m_AutoOpen = 1;
    door->m_OpenAway = 1;
    door->m_SoundSwitch = 1;
    door->m_NeverAutoCloseOnCollision = 0;
    door->m_OpenAngle = 0.5f;
    door->m_State = DOOR_OPEN;
    door->m_AngularSpeed = -2.0f;
    door->m_SlideVelocity = Vector3(1.0f, 2.0f, 3.0f);
    // Only closed position 1 and closed rotation 0 are set. The others keep their defaults, which
    // the layout test writes as a zero vector and the identity.
    door->m_ClosedPosition[1] = Vector3(7.0f, 8.0f, 9.0f);
    door->m_ClosedRotation[0] = Quaternion{0.0f, 1.0f, 0.0f, 0.0f};
}

// The fields first appear at versions 3, 9, 25 and 28. At version 9, for example, groups 6 and
// SoundSwitch 1 come back, but OpenAngle keeps its default of 1.5707964.
void CheckDoor(CQVActor* actor, uint32_t version) {
    const auto* door = static_cast<const CQVDoor*>(actor);
    EXPECT_EQ(door->m_DoorType, DOOR_SINGLE_SIDE);
    EXPECT_EQ(door->m_AnimationType, 5u);
    EXPECT_EQ(door->m_AutoCloseTime, 4.0f);
    EXPECT_EQ(door->m_UseConnector, 1u);
    EXPECT_EQ(door->m_Axis.x, 1.0f);
    // Without a lock in the file a door gets group 1 and 20 s.
    EXPECT_EQ(door->m_LockGroups, version >= 3 ? 6u : 1u);
    EXPECT_EQ(door->m_LockTime, version >= 3 ? 7.0f : 20.0f);
    EXPECT_EQ(door->m_OpenAway, version >= 3 ? 1u : 0u);
    EXPECT_EQ(door->m_SoundSwitch, version >= 9 ? 1u : 0u);
    EXPECT_EQ(door->m_NeverAutoCloseOnCollision, version >= 9 ? 0u : 1u);
    EXPECT_EQ(door->m_OpenAngle, version >= 25 ? 0.5f : 1.5707964f);
    // DOOR_OPEN was written, but before version 28 the state is not stored, so the door loads
    // closed.
    EXPECT_EQ(door->m_State, version >= 28 ? DOOR_OPEN : DOOR_CLOSED);
    EXPECT_EQ(door->m_ClosedPosition[1].y, version >= 28 ? 8.0f : 0.0f);
    EXPECT_EQ(door->m_ClosedRotation[0].y, version >= 28 ? 1.0f : 0.0f);
}

void FillTrigger(CQVActor* actor) {
    auto* trigger = static_cast<CQVTrigger*>(actor);
    trigger->m_DeactivateTime = 1.5f;
    trigger->m_DelayTime = 2.5f;
    trigger->m_MaxCount = 4;
}

void CheckTrigger(CQVActor* actor, uint32_t version) {
    const auto* trigger = static_cast<const CQVTrigger*>(actor);
    // Both times appear at version 21; before that they load as zero.
    EXPECT_EQ(trigger->m_DeactivateTime, version >= 21 ? 1.5f : 0.0f);
    EXPECT_EQ(trigger->m_DelayTime, version >= 21 ? 2.5f : 0.0f);
    // The count is stored from version 63 on; an older record gives 1, not the 4 that was filled.
    EXPECT_EQ(trigger->m_MaxCount, version >= 63 ? 4u : 1u);
    // The fill sets no volume, yet after the load there is one volume with box max x of 200 at
    // every version listed.
    ASSERT_EQ(trigger->m_ColObjs.size(), 1u);
    EXPECT_EQ(trigger->m_ColObjs[0].boxMax.x, 200.0f);
}

void FillTimer(CQVActor* actor) {
    auto* timer = static_cast<CQVTimer*>(actor);
    timer->m_Type = TIMER_FORWARD_LOOP;
    timer->m_StartTime = 1.0f;
    timer->m_TotalTime = 9.0f;
    timer->m_TimerFlags = 0;
    timer->m_Multiplier = 2.0f;
    // The current time is set through the method, not the field, and it is expected back as the
    // saved time from version 48 on.
    timer->SetCurrentTime(4.0f);
    TimerKey& key = timer->m_Keys.emplace_back();
    key.script.name = "Ring";
    key.script.boundMessage = MSG_ON_TIMER_LOOP;
    key.script.source = "this.start_game();";
    key.time = 6.5f;
    // The second key sets only its time, so its script keeps its defaults. The layout test writes
    // these as message 0 and empty texts.
    timer->m_Keys.emplace_back().time = 2.0f;
}

void CheckTimer(CQVActor* actor, uint32_t version) {
    auto* timer = static_cast<CQVTimer*>(actor);
    // Non-const, unlike the other checkers, since CurrentTime and State are called on it.
    EXPECT_EQ(timer->m_Type, TIMER_FORWARD_LOOP);
    EXPECT_EQ(timer->m_TotalTime, 9.0f);
    EXPECT_EQ(timer->m_TimerFlags & TIMER_START_ACTIVE, 0u);
    ASSERT_EQ(timer->m_Keys.size(), 2u);
    EXPECT_EQ(timer->m_Keys[0].script.name, "Ring");
    EXPECT_EQ(timer->m_Keys[0].script.source, "this.start_game();");
    // The layout stores both the message id and its text name, which is the name the message is
    // found again by.
    EXPECT_EQ(timer->m_Keys[0].script.boundMessage, MSG_ON_TIMER_LOOP) << "found again by its name";
    EXPECT_EQ(timer->m_Keys[0].time, 6.5f);
    // Before version 48 neither the saved time nor the current time is read, so both are zero.
    EXPECT_EQ(timer->m_SavedCurrentTime, version >= 48 ? 4.0f : 0.0f);
    EXPECT_EQ(timer->CurrentTime(), version >= 48 ? 4.0f : 0.0f);
    // The state is stopped at every version; the written timer was never started.
    EXPECT_EQ(timer->State(), TIMER_STOPPED);
    // The multiplier appears at version 58; older records keep 1.0.
    EXPECT_EQ(timer->m_Multiplier, version >= 58 ? 2.0f : 1.0f);
}

void FillSpawnPoint(CQVActor* actor) {
    auto* point = static_cast<CQVSpawnPoint*>(actor);
    point->m_Type = SPAWN_POINT_PLAYER_START;
    point->m_UseSpawnBox = 1;
    point->m_SpawnBox = Vector3(1.0f, 2.0f, 3.0f);
    // The aggregate's order is not the file's. The braces give legacy name, word, name, weight,
    // max count, spawned count and type, but the layout writes type before the spawned count and
    // the name last. The second entry's max count, 1000000, equals the default, so old versions
    // load it unchanged.
    point->m_Entries = {{"L", 7, "/Scenery/A", 40, 9, 2, 1}, {"", 0, "/Scenery/B", 1, 1000000, 0, 0}};
    point->m_NonSpawnPercent = 30;
    point->m_SpawnOnStartGame = 0;
    point->m_MinInterval = 2.5f;
    // 0x1234 differs from the 0xFFFFFFFF a load gives without the field.
    point->m_Reserved = 0x1234;
    point->m_UseExtern = 1;
    point->m_ExternPath = "/Scenery/X";
    point->m_MaxCount = 77;
    point->m_LastSpawnTime = 3.25f;
    point->m_SpawnCounter = 5;
}

// Fields appear at versions 8, 19, 20, 23, 24, 32, 33, 34 and 59. At v = 23, for example, entry 0
// has max count 9, while type, spawned count and name are still 0, 0 and "".
void CheckSpawnPoint(CQVActor* actor, uint32_t v) {
    const auto* point = static_cast<const CQVSpawnPoint*>(actor);
    EXPECT_EQ(point->m_Type, SPAWN_POINT_PLAYER_START);
    EXPECT_EQ(point->m_SpawnBox.z, 3.0f);
    // Before version 8 no entries are stored at all, so only the count is checked.
    ASSERT_EQ(point->m_Entries.size(), v >= 8 ? 2u : 0u);
    if (v >= 8) {
        const SpawnEntry& entry = point->m_Entries[0];
        EXPECT_EQ(entry.legacyName, "L");
        EXPECT_EQ(entry.legacyWord, 7u);
        EXPECT_EQ(entry.weight, 40u);
        // An entry's max count appears at version 23, but the point's own max count only at 33.
        EXPECT_EQ(entry.maxCount, v >= 23 ? 9u : 1000000u);
        EXPECT_EQ(entry.type, v >= 24 ? 1u : 0u);
        EXPECT_EQ(entry.spawnedCount, v >= 33 ? 2u : 0u);
        EXPECT_EQ(entry.name, v >= 59 ? "/Scenery/A" : "");
    }
    EXPECT_EQ(point->m_NonSpawnPercent, v >= 8 ? 30u : 0u);
    EXPECT_EQ(point->m_SpawnOnStartGame, v >= 19 ? 0u : 1u) << "older files spawn on start";
    EXPECT_EQ(point->m_MinInterval, v >= 20 ? 2.5f : 0.0f);
    // The reserved word comes back as 0xFFFFFFFF when a record predates it.
    EXPECT_EQ(point->m_Reserved, v >= 23 ? 0x1234u : 0xFFFFFFFFu);
    EXPECT_EQ(point->m_UseExtern, v >= 34 ? 1u : 0u);
    EXPECT_EQ(point->m_ExternPath, v >= 59 ? "/Scenery/X" : "");
    EXPECT_EQ(point->m_MaxCount, v >= 33 ? 77u : 1000000u);
    EXPECT_EQ(point->m_LastSpawnTime, v >= 32 ? 3.25f : 0.0f);
    EXPECT_EQ(point->m_SpawnCounter, v >= 33 ? 5u : 0u);
}

void FillContainer(CQVActor* actor) {
    auto* container = static_cast<CQVGameContainer*>(actor);
    container->m_ContainerType = CONTAINER_TRAP_WIRE;
    container->m_Reserved[0] = 5;
    container->m_Reserved[1] = 6;
    container->m_SearchTime = 3.0f;
    container->m_TriggerType = 1;
    container->m_TriggerTime = 4.0f;
    container->m_DeleteAfterActivation = 1;
}

void CheckContainer(CQVActor* actor, uint32_t version) {
    const auto* container = static_cast<const CQVGameContainer*>(actor);
    EXPECT_EQ(container->m_ContainerType, CONTAINER_TRAP_WIRE);
    // The reserved words and search time are checked without a version, so every listed version
    // stores them.
    EXPECT_EQ(container->m_Reserved[1], 6u);
    EXPECT_EQ(container->m_SearchTime, 3.0f);
    // All three trigger fields appear together at version 4.
    EXPECT_EQ(container->m_TriggerType, version >= 4 ? 1u : 0u);
    EXPECT_EQ(container->m_TriggerTime, version >= 4 ? 4.0f : 0.0f);
    EXPECT_EQ(container->m_DeleteAfterActivation, version >= 4 ? 1u : 0u);
    EXPECT_EQ(container->m_ColObjs.size(), 1u) << "its event box comes with the base part";
}

void FillReference(CQVActor* actor) {
    auto* reference = static_cast<CQVReference*>(actor);
    reference->m_Word = 9;
    reference->m_Path = "/Global/Inventory";
}

// Both fields are expected at versions 1 and 70 alike.
void CheckReference(CQVActor* actor, uint32_t) {
    const auto* reference = static_cast<const CQVReference*>(actor);
    EXPECT_EQ(reference->m_Word, 9u);
    EXPECT_EQ(reference->m_Path, "/Global/Inventory");
}

// Classes whose record is the base part alone (or base and reserved words).
void FillNothing(CQVActor*) {}
// The shared test body still checks type, name and position for these classes.
void CheckNothing(CQVActor*, uint32_t) {}

// The versions for each class are chosen at and just below each version where a field appears,
// plus 70. For example, a spawn point is written at 58 and 59 to show the name and extern path
// appear at 59.
std::vector<RoundTrip> RoundTrips() {
    std::vector<RoundTrip> trips;
    // This adds one case per version, all sharing the class's fill and check.
    const auto add = [&](const char* name, uint32_t type, std::vector<uint32_t> versions,
                         std::function<void(CQVActor*)> fill, std::function<void(CQVActor*, uint32_t)> check) {
        for (uint32_t version : versions) trips.push_back({name, type, version, fill, check});
    };
    add("Door", CLASS_DOOR, {1, 3, 9, 25, 28, 70}, FillDoor, CheckDoor);
    add("Trigger", CLASS_TRIGGER, {20, 21, 62, 63, 70}, FillTrigger, CheckTrigger);
    add("Timer", CLASS_TIMER, {1, 47, 48, 57, 58, 70}, FillTimer, CheckTimer);
    add("SpawnPoint", CLASS_SPAWN_POINT, {1, 8, 18, 19, 20, 23, 24, 32, 33, 34, 58, 59, 70}, FillSpawnPoint,
        CheckSpawnPoint);
    add("GameContainer", CLASS_GAME_CONTAINER, {1, 3, 4, 70}, FillContainer, CheckContainer);
    add("Reference", CLASS_REFERENCE, {1, 70}, FillReference, CheckReference);
    add("TimeInstance", CLASS_TIME_INSTANCE, {1, 70}, FillNothing, CheckNothing);
    add("State", CLASS_STATE, {1, 70}, FillNothing, CheckNothing);
    add("Developer", CLASS_DEVELOPER, {1, 70}, FillNothing, CheckNothing);
    add("Developer2", CLASS_DEVELOPER_2, {1, 70}, FillNothing, CheckNothing);
    add("Developer3", CLASS_DEVELOPER_3, {1, 70}, FillNothing, CheckNothing);
    return trips;
}

// Test names become, for example, "SpawnPoint_v59"; a name and version must stay unique within the
// list.
INSTANTIATE_TEST_SUITE_P(Classes, GameplayRoundTrip, testing::ValuesIn(RoundTrips()),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                             return std::string(info.param.name) + "_v" + std::to_string(info.param.version);
                         });

// ---------------------------------------------------------------------------
// Records byte by byte.

TEST_F(GameplayFileTest, ADoorRecordFollowsItsLayout) {
    auto* door = Make<CQVDoor>(CLASS_DOOR, "Door");
    FillDoor(door);
    // The parameters are the fields that change between the written layout and the replacement, so
    // that a loaded value can only come from the spliced bytes.
    const auto layout = [](uint32_t type, float openTime, uint32_t groups, float angle, uint32_t state) {
        Layout l;
        // The order is type, animation, open time, close time, auto close time, auto close, axis
        // code, connector, open length and axis.
        l.U32(type).U32(5).F32(openTime).F32(3.0f).F32(4.0f).U32(0).U32(3).U32(1).F32(33.0f).Vec(Vector3(1, 0, 0));
        // These are lock groups, locked, lock time, auto open and open away.
        l.U32(groups).U32(1).F32(7.0f).U32(1).U32(1);
        // These are the sound switch and never-auto-close flags, then four words stored as zero.
        l.U32(1).U32(0).U32(0).U32(0).U32(0).U32(0);
        l.F32(angle);
        // These are state, angular speed, slide velocity, then closed positions 0 and 1.
        l.U32(state).F32(-2.0f).Vec(Vector3(1, 2, 3)).Vec(Vector3(0, 0, 0)).Vec(Vector3(7, 8, 9));
        // Closed rotation 0 as filled, then rotation 1 still the identity.
        l.Quat(Quaternion{0, 1, 0, 0}).Quat(Quaternion{0, 0, 0, 1});
        return l;
    };
    const Layout written = layout(DOOR_SINGLE_SIDE, 2.0f, 6, 0.5f, DOOR_OPEN);
    // Version 28 is the one from which every door field in this layout is stored.
    ExpectWritten(door, 28, written);
    // The replacement has the same length as the written layout, so the base part before it stays
    // whole.
    ASSERT_EQ(LoadWith(written.bytes.size(), layout(DOOR_DOUBLE, 0.75f, 0x11, 1.25f, DOOR_CLOSING)), 1);
    auto* loaded = Loaded<CQVDoor>("Door", CLASS_DOOR);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_DoorType, DOOR_DOUBLE);
    EXPECT_EQ(loaded->m_OpenTime, 0.75f);
    EXPECT_EQ(loaded->m_LockGroups, 0x11u);
    EXPECT_EQ(loaded->m_OpenAngle, 1.25f);
    EXPECT_EQ(loaded->m_State, DOOR_CLOSING);
    EXPECT_EQ(loaded->m_ClosedPosition[1].z, 9.0f);
    EXPECT_EQ(loaded->m_ClosedRotation[0].y, 1.0f);
    // A state no door has reads as closed.
    ASSERT_EQ(LoadWith(written.bytes.size(), layout(DOOR_SINGLE, 1.0f, 1, 1.0f, 9)), 1);
    EXPECT_EQ(Loaded<CQVDoor>("Door", CLASS_DOOR)->m_State, DOOR_CLOSED);
}

// The layout includes the second key's command name, taken from GetCommandDesc(0), so the test
// follows that table.
TEST_F(GameplayFileTest, ATimerRecordFollowsItsLayout) {
    auto* timer = Make<CQVTimer>(CLASS_TIMER, "Timer");
    FillTimer(timer);
    const auto layout = [](const std::string& name, float time, float saved, uint32_t state, float multiplier) {
        Layout l;
        // These are type, start, total, flags and the key count, which is 2.
        l.U32(TIMER_FORWARD_LOOP).F32(1.0f).F32(9.0f).U32(0).U32(2);
        // For each key: the bound message id, its name text, the script name, the source and the
        // time.
        l.U32(MSG_ON_TIMER_LOOP).Text("On Timer Loop").Text(name).Text("this.start_game();").F32(time);
        l.U32(0).Text(GetCommandDesc(0).name).Text("").Text("").F32(2.0f);
        // The saved current time, the state and the multiplier close the record.
        l.F32(saved).U32(state).F32(multiplier);
        return l;
    };
    const Layout written = layout("Ring", 6.5f, 4.0f, TIMER_STOPPED, 2.0f);
    ExpectWritten(timer, 58, written);
    ASSERT_EQ(LoadWith(written.bytes.size(), layout("Bell", 7.5f, 5.0f, TIMER_PAUSED, 0.5f)), 1);
    auto* loaded = Loaded<CQVTimer>("Timer", CLASS_TIMER);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->m_Keys.size(), 2u);
    EXPECT_EQ(loaded->m_Keys[0].script.name, "Bell");
    EXPECT_EQ(loaded->m_Keys[0].time, 7.5f);
    EXPECT_EQ(loaded->m_SavedCurrentTime, 5.0f);
    // The state is read from the file, so a paused timer loads paused.
    EXPECT_EQ(loaded->State(), TIMER_PAUSED);
    EXPECT_EQ(loaded->m_Multiplier, 0.5f);
}

TEST_F(GameplayFileTest, ASpawnPointRecordFollowsItsLayout) {
    auto* point = Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "Spawn");
    FillSpawnPoint(point);
    const auto layout = [](uint32_t weight, const std::string& name, float interval, uint32_t counter) {
        Layout l;
        // These are type, spawn box use, the box and the entry count, which is 2.
        l.U32(SPAWN_POINT_PLAYER_START).U32(1).Vec(Vector3(1, 2, 3)).U32(2);
        l.Text("L").U32(7).U32(weight).U32(9).U32(1).U32(2).Text(name);
        l.Text("").U32(0).U32(1).U32(1000000).U32(0).U32(0).Text("/Scenery/B");
        // These are percent 30, spawn on start 0, two words stored as zero, the interval,
        // reserved, extern use and extern path.
        l.U32(30).U32(0).U32(0).U32(0).F32(interval).U32(0x1234).U32(1).Text("/Scenery/X");
        // The point's max count, last spawn time and spawn counter end the record.
        l.U32(77).F32(3.25f).U32(counter);
        return l;
    };
    const Layout written = layout(40, "/Scenery/A", 2.5f, 5);
    ExpectWritten(point, 59, written);
    // A weight beyond the sheet's range is taken as its greatest.
    ASSERT_EQ(LoadWith(written.bytes.size(), layout(5000, "/Global/C", 0.5f, 8)), 1);
    auto* loaded = Loaded<CQVSpawnPoint>("Spawn", CLASS_SPAWN_POINT);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->m_Entries.size(), 2u);
    EXPECT_EQ(loaded->m_Entries[0].weight, 100u);
    EXPECT_EQ(loaded->m_Entries[0].name, "/Global/C");
    EXPECT_EQ(loaded->m_MinInterval, 0.5f);
    EXPECT_EQ(loaded->m_SpawnCounter, 8u);
}

TEST_F(GameplayFileTest, ATriggerAndAContainerRecordFollowTheirLayouts) {
    auto* trigger = Make<CQVTrigger>(CLASS_TRIGGER, "Trigger");
    FillTrigger(trigger);
    // The record holds the deactivate time, the delay time and the max count: twelve bytes at
    // version 63.
    const Layout triggerBytes = Layout().F32(1.5f).F32(2.5f).U32(4);
    ExpectWritten(trigger, 63, triggerBytes);
    ASSERT_EQ(LoadWith(triggerBytes.bytes.size(), Layout().F32(9.0f).F32(8.0f).U32(3)), 1);
    auto* loadedTrigger = Loaded<CQVTrigger>("Trigger", CLASS_TRIGGER);
    ASSERT_NE(loadedTrigger, nullptr);
    EXPECT_EQ(loadedTrigger->m_DelayTime, 8.0f);
    EXPECT_EQ(loadedTrigger->m_MaxCount, 3u);

    auto* container = Make<CQVGameContainer>(CLASS_GAME_CONTAINER, "Chest");
    FillContainer(container);
    const auto layout = [](float search, uint32_t trigger) {
        Layout l;
        // These are type, two reserved words, search time and a zero word.
        l.U32(CONTAINER_TRAP_WIRE).U32(5).U32(6).F32(search).U32(0);
        // Then come trigger type, trigger time and delete-after-activation, followed by seven zero
        // words.
        l.U32(trigger).F32(4.0f).U32(1).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
        return l;
    };
    const Layout written = layout(3.0f, 1);
    // Version 4 is the first to store the trigger fields.
    ExpectWritten(container, 4, written);
    ASSERT_EQ(LoadWith(written.bytes.size(), layout(0.25f, 2)), 1);
    auto* loadedContainer = Loaded<CQVGameContainer>("Chest", CLASS_GAME_CONTAINER);
    ASSERT_NE(loadedContainer, nullptr);
    EXPECT_EQ(loadedContainer->m_SearchTime, 0.25f);
    EXPECT_EQ(loadedContainer->m_TriggerType, 2u);
}

// The placeholder classes share one record: the base fields, then four
// reserved words. A file of one actor of each, and a plain actor after them
// all, reads back whole and is written again byte for byte.
TEST_F(GameplayFileTest, PlaceholderClassesShareTheBaseRecordWithFourReservedWords) {
    // CLASS_BASE comes last and is the only type written without the reserved words.
    const std::vector<uint32_t> types = {CLASS_DEVELOPER, CLASS_TIME_INSTANCE, CLASS_AIM_TARGET,
                                         CLASS_PLAYER_2,  CLASS_CHARACTER_2,   CLASS_STATE,   CLASS_BASE};
    // The ids run from 3000 to 3006, one per type.
    const uint32_t first = 3000;
    const std::string path = (folder / "Placeholders.qva").string();
    {
        CQVActorArchive archive;
        ASSERT_TRUE(archive.Open(path.c_str(), "wb"));
        archive.version = ACTOR_FILE_VERSION;
        // The four header words as this test builds them are the version, the type count, the
        // first id and the count again.
        uint32_t header[4] = {ACTOR_FILE_VERSION, static_cast<uint32_t>(types.size()), first,
                              static_cast<uint32_t>(types.size())};
        archive.SerializeDwords(header, 4);
        for (uint32_t i = 0; i < types.size(); ++i) {
            // A plain CQVActor is given each class type, so only the base part is written under
            // that type.
            CQVActor base;
            base.m_ClassType = types[i];
            base.m_Id = first + i;
            base.m_ParentId = ACTOR_ID_SCENERY;
            base.m_Name = "Placeholder " + std::to_string(i);
            base.m_Flags = (base.m_Flags | ACTOR_SAVED) & ~ACTOR_COLLISION_ENABLED;
            // The qualified call runs the base serializer itself, not a class's own serializer.
            ASSERT_EQ(base.CQVActor::Serialize(&archive, 0), 1);
            if (types[i] == CLASS_BASE) continue;
            uint32_t reserved[4] = {};
            archive.SerializeDwords(reserved, 4);
        }
        // This flushes before the archive leaves its scope, so the load below sees every byte.
        ASSERT_TRUE(archive.Flush());
    }
    ASSERT_EQ(g_ActorSystem->LoadActors(path.c_str(), 0), 1);
    for (uint32_t i = 0; i < types.size(); ++i) {
        // This file keeps its ids, so each actor is found by id, not by name.
        CQVActor* loaded = CQVActorSystem::GetActorById(first + i);
        ASSERT_NE(loaded, nullptr) << i;
        EXPECT_EQ(loaded->m_ClassType, types[i]);
        EXPECT_EQ(loaded->m_Name, "Placeholder " + std::to_string(i));
    }
    const std::string again = (folder / "Again.qva").string();
    ASSERT_EQ(g_ActorSystem->SaveActors(again.c_str(), first, first + static_cast<uint32_t>(types.size()), 0), 1);
    const auto bytes = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    // The files are compared whole: header, base parts and reserved words must all be written
    // again exactly.
    EXPECT_EQ(bytes(again), bytes(path));
}

// The sheet's weight and percent messages of a Spawn Point have no
// registration. Saved records of them stay with the level: a level saved
// again keeps their bytes, before and after "Precalculate", and they fire
// with those bytes, the handler keeping its limits.
TEST_F(GameplayFileTest, SavedRecordsOfUnregisteredMessagesStayAndFire) {
    auto* point = Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "Spawn");
    FillSpawnPoint(point);
    // Both messages are scheduled as saved, 0.5 ahead, so the writer stores a record for each.
    for (uint32_t id : {uint32_t{MSG_SET_SPAWN_ENTRY_WEIGHT}, uint32_t{MSG_SET_NON_SPAWN_PERCENT}})
        point->ScheduleMessage(id, nullptr, TIMED_SAVED_FLAG | 0x200, 0.5f, 0.0f, 0.0f);
    ASSERT_TRUE(file.WriteAndForget(point, ACTOR_FILE_VERSION));
    // The records as another tool stores them: each with a value, beyond the limits.
    const auto record = [](uint32_t id, uint32_t size) {
        Layout l;
        l.U32(id).U32(size);
        return std::string(l.bytes.begin(), l.bytes.end());
    };
    // This is a record carrying one 32-bit value, so its size word is 4.
    const auto valued = [&](uint32_t id, uint32_t value) {
        Layout l;
        l.U32(id).U32(4).U32(value);
        return std::string(l.bytes.begin(), l.bytes.end());
    };
    const std::string weight = valued(MSG_SET_SPAWN_ENTRY_WEIGHT, 150);
    const std::string percent = valued(MSG_SET_NON_SPAWN_PERCENT, 250);
    std::vector<char> bytes = file.Bytes();
    std::string text(bytes.begin(), bytes.end());
    // The first empty record of each id is replaced, so the file grows by four bytes per message.
    for (const auto& [empty, full] : {std::pair{record(MSG_SET_SPAWN_ENTRY_WEIGHT, 0), weight},
                                      std::pair{record(MSG_SET_NON_SPAWN_PERCENT, 0), percent}}) {
        const size_t at = text.find(empty);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, empty.size(), full);
    }
    file.Rewrite(std::vector<char>(text.begin(), text.end()));

    // This searches the last written file for both valued records, so their values must survive
    // the write unchanged.
    const auto holdsBoth = [&] {
        const std::vector<char> saved = file.Bytes();
        const std::string held(saved.begin(), saved.end());
        return held.find(weight) != std::string::npos && held.find(percent) != std::string::npos;
    };
    // Each pass loads the file the previous pass wrote. The second pass also precalculates before
    // writing.
    for (bool precalculated : {false, true}) {
        ASSERT_EQ(file.Load(), 1);
        auto* loaded = Loaded<CQVSpawnPoint>("Spawn", CLASS_SPAWN_POINT);
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded->FindTimedMessage(MSG_SET_SPAWN_ENTRY_WEIGHT), nullptr) << precalculated;
        ASSERT_NE(loaded->FindTimedMessage(MSG_SET_NON_SPAWN_PERCENT), nullptr) << precalculated;
        if (precalculated) Send(loaded, MSG_PRECALCULATE);
        ASSERT_TRUE(file.WriteAndForget(loaded, ACTOR_FILE_VERSION));
        EXPECT_TRUE(holdsBoth()) << precalculated;
    }
    ASSERT_EQ(file.Load(), 1);
    auto* loaded = Loaded<CQVSpawnPoint>("Spawn", CLASS_SPAWN_POINT);
    ASSERT_NE(loaded, nullptr);
    Send(loaded, MSG_PRECALCULATE);
    // Enough frames pass for both scheduled messages to fire, so neither is found afterwards.
    Frames(24);
    EXPECT_EQ(loaded->FindTimedMessage(MSG_SET_SPAWN_ENTRY_WEIGHT), nullptr) << "fired";
    // The weight of 150 and the percent of 250 both come out as 100 once fired.
    EXPECT_EQ(loaded->m_Entries[0].weight, 100u);
    EXPECT_EQ(loaded->m_NonSpawnPercent, 100u);
}

// Volumes a class builds at run time belong to the groups it gives them;
// only a load derives the further group bits from the flags, the type and
// the owner's class. So they are saved with those groups.
struct BuiltVolumeCase {
    const char* label;
    uint32_t type;
    // A value of 0 means the volume exists as soon as the actor is made, as for the trigger.
    uint32_t message;  // the set message that builds the volume, 0 for none (made so)
    uint32_t value;
    const char* name;
    uint32_t groups;   // as built and saved
    uint32_t loaded;   // as a load derives them
};

void PrintTo(const BuiltVolumeCase& c, std::ostream* out) { *out << c.label; }

class BuiltVolumes : public GameplayFileTest, public testing::WithParamInterface<BuiltVolumeCase> {};

TEST_P(BuiltVolumes, KeepTheirGroupsUntilALoadDerivesTheRest) {
    const BuiltVolumeCase& c = GetParam();
    CQVActor* actor = Make(c.type, "Built");
    if (c.message != 0) Send(actor, c.message, c.value);
    // This returns the first volume with the case's name, or nullptr when there is none.
    const auto volume = [&](CQVActor* owner) -> const ColObj* {
        for (const ColObj& object : owner->m_ColObjs)
            if (object.name == c.name) return &object;
        return nullptr;
    };
    ASSERT_NE(volume(actor), nullptr);
    EXPECT_EQ(volume(actor)->groups, c.groups);
    ASSERT_TRUE(file.WriteAndForget(actor, ACTOR_FILE_VERSION));
    // The stored volume: its name, then nineteen words before the groups.
    const std::vector<char> bytes = file.Bytes();
    const Layout name = Layout().Text(c.name);
    const auto at = std::search(bytes.begin(), bytes.end(), name.bytes.begin(), name.bytes.end());
    ASSERT_NE(at, bytes.end());
    // For "Trigger", the stored name takes 4 + 7 bytes, so the groups start 11 + 76 bytes after
    // the name begins.
    const size_t groupsAt = static_cast<size_t>(at - bytes.begin()) + name.bytes.size() + 19 * 4;
    ASSERT_LE(groupsAt + 4, bytes.size());
    uint32_t stored = 0;
    // memcpy reads the word wherever it falls, with no alignment needed.
    std::memcpy(&stored, bytes.data() + groupsAt, 4);
    EXPECT_EQ(stored, c.groups);
    ASSERT_EQ(file.Load(), 1);
    CQVActor* loaded = CQVActorSystem::FindActorByName("Built", c.type);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(volume(loaded), nullptr);
    // The load adds bits to the saved groups. For example, a saved 1 becomes 0x60001, and a
    // trigger's 0 becomes 0x60000.
    EXPECT_EQ(volume(loaded)->groups, c.loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, BuiltVolumes,
    testing::Values(
        BuiltVolumeCase{"GuardPatrolArea", CLASS_GUARD, MSG_SET_GUARD_TYPE, 0, "Patrol Area", 1, 0x60001},
        BuiltVolumeCase{"GuardHuntArea", CLASS_GUARD, MSG_SET_GUARD_TYPE, 0, "Hunt Area", 1, 0x60001},
        BuiltVolumeCase{"Trigger", CLASS_TRIGGER, 0, 0, "Trigger", 0, 0x60000},
        BuiltVolumeCase{"Container", CLASS_GAME_CONTAINER, MSG_SET_CONTAINER_TYPE, 0, "Event", 1, 0x1060001},
        BuiltVolumeCase{"SpawnWarp", CLASS_SPAWN_POINT, MSG_SET_SPAWNPOINT_TYPE, 3, "Player Col", 1, 0x60001},
        BuiltVolumeCase{"Camera", CLASS_CAMERA, MSG_SET_CAMERA_TYPE, 1, "Camera Col", 1, 0x8200001}),
    [](const testing::TestParamInfo<BuiltVolumeCase>& info) { return std::string(info.param.label); });

// Counts from files are bounded by the bytes that remain: a lying count
// is refused, never allocated.
TEST_F(GameplayFileTest, CountsBeyondTheFileAreRefused) {
    auto* timer = Make<CQVTimer>(CLASS_TIMER, "Timer");
    const auto layout = [](uint32_t keys) {
        // These are the fields of a fresh timer: zero type and times, flags 1, the key count,
        // saved time -1, stopped state and multiplier 1.
        return Layout().U32(0).F32(0.0f).F32(0.0f).U32(1).U32(keys).F32(-1.0f).U32(TIMER_STOPPED).F32(1.0f);
    };
    ExpectWritten(timer, 70, layout(0));
    // 0x40000000 keys is far more than the bytes left after the count, so the whole load is
    // refused.
    EXPECT_EQ(LoadWith(layout(0).bytes.size(), layout(0x40000000)), 0);
    // A refused load leaves no actor of that name behind.
    EXPECT_EQ(Loaded<CQVTimer>("Timer", CLASS_TIMER), nullptr);

    auto* point = Make<CQVSpawnPoint>(CLASS_SPAWN_POINT, "Spawn");
    point->m_Type = SPAWN_POINT_SPAWN;
    // Version 8 is the first that stores the entries and the percent, so the count is in the
    // record.
    ASSERT_TRUE(file.WriteAndForget(point, 8));
    std::vector<char> bytes = file.Bytes();
    // The record ends with its entry count (0), percent and two reserved words.
    const uint32_t lying = 0x7FFFFFFF;
    // Sixteen bytes from the end are four words: count, percent and two reserved words. The lie
    // overwrites the count.
    std::memcpy(bytes.data() + bytes.size() - 16, &lying, 4);
    file.Rewrite(bytes);
    EXPECT_EQ(file.Load(), 0);
}

// ---------------------------------------------------------------------------
// The class records.

struct SheetCase {
    uint32_t type;
    const char* name;
    const char* description;
    size_t rows;
    size_t row;          // one row checked whole
    const char* label;
    uint32_t kind, set, get;
    float scale;
};

// This suite reads the class records only, so it needs no record file.
class GameplaySheets : public GameplayTest, public testing::WithParamInterface<SheetCase> {};

TEST_P(GameplaySheets, TheClassRecordHoldsItsSheetWithTheMessagesTypes) {
    const SheetCase& c = GetParam();
    // The records are indexed by class type.
    const ClassRecord& record = g_ClassRecords[c.type];
    EXPECT_EQ(record.name, c.name);
    EXPECT_EQ(record.description, c.description);
    // Every class here derives straight from the base class.
    EXPECT_EQ(record.chain, (std::vector<uint32_t>{CLASS_BASE, c.type}));
    ASSERT_EQ(record.properties.size(), c.rows);
    // Classes with an empty sheet stop here; their row fields in the case are unused.
    if (c.rows == 0) return;
    const PropertyDesc& row = record.properties[c.row];
    EXPECT_EQ(row.label, c.label);
    EXPECT_EQ(row.kind, c.kind);
    EXPECT_EQ(row.setMessage, c.set);
    EXPECT_EQ(row.getMessage, c.get);
    EXPECT_EQ(row.scale, c.scale);
    // The expected report is empty, meaning no message row in the record has a mismatched type.
    EXPECT_EQ(MessageRows_CheckTypes(record.messageRows, record.messageRowCount), "");
}

INSTANTIATE_TEST_SUITE_P(
    Classes, GameplaySheets,
    testing::Values(
        SheetCase{CLASS_DOOR, "Door", "Door", 23, 1, "Create:|Single|0|Single Side|1|Double|2|Double Side|3|", 0x10,
                  MSG_SET_DOOR_TYPE, MSG_GET_DOOR_TYPE, 1.0f},
        SheetCase{CLASS_GAME_CONTAINER, "Game Container",
                  "Game Container is a an object that the player can interact with...", 10, 5,
                  "Delete After Activation: ", 0x11, MSG_SET_DELETE_AFTER_ACTIVATION, MSG_GET_DELETE_AFTER_ACTIVATION,
                  1.0f},
        SheetCase{CLASS_TRIGGER, "Trigger", "Trigger", 8, 5, "Max Count:", 3, MSG_SET_SELECTION_MAX_COUNT,
                  MSG_GET_SELECTION_MAX_COUNT, 1.0f},
        SheetCase{CLASS_TIMER, "Timer", "Time Line, used for timer scripts...", 10, 2, "Time Multiplier:|%|", 4,
                  MSG_SET_TIMER_MULTIPLIER, MSG_GET_TIMER_MULTIPLIER, 100.0f},
        SheetCase{CLASS_SPAWN_POINT, "Spawn Point", "Spawn Point", 24, 17, "Weight:", 3, 1267, 1268, 1.0f},
        SheetCase{CLASS_TIME_INSTANCE, "Time Instance", "", 6, 2, "Time (Sim) Mul:|%|", 4,
                  MSG_SET_TIMEINSTANCE_SIMMULTIPLIER, MSG_GET_TIMEINSTANCE_SIMMULTIPLIER, 100.0f},
        SheetCase{CLASS_REFERENCE, "Reference", "A Reference to another Actor", 2, 1, "Path:", 6, 1698, 1699, 1.0f},
        SheetCase{CLASS_STATE, "State", "", 1, 0, "State Properties", 0x0d, 0, 0, 1.0f},
        SheetCase{CLASS_DEVELOPER, "Developer", "Do Not Use This!!!", 0, 0, "", 0, 0, 0, 1.0f},
        SheetCase{CLASS_DEVELOPER_2, "Developer 2", "Temp Send Voice Command", 0, 0, "", 0, 0, 0, 1.0f},
        SheetCase{CLASS_DEVELOPER_3, "Developer 3", "Temp Transform Object Trigger", 0, 0, "", 0, 0, 0, 1.0f}),
    [](const testing::TestParamInfo<SheetCase>& info) {
        // Spaces are removed because gtest test names cannot contain them; for example, "Spawn
        // Point" becomes "SpawnPoint".
        std::string name = info.param.name;
        std::erase(name, ' ');
        return name;
    });

}  // namespace
}  // namespace gameplay_test
