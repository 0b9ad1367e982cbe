// The Guard: its class record and sheet, its record at every version gate,
// "Set Guard Type" with its node child or areas, the node walk for the end
// types, the state commands with and without events, the state clocks on a
// fixed frame clock, the dead types, and detection by a collision event its
// body reports.

#include "actors/characters/Guard.h"
#include "actors/characters/PathNode.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorScript.h"
#include "kernel/script/Script.h"
#include "tests/actors/characters/AIPlayerTestSupport.h"
#include "tests/support/ActorRecordFile.h"

#include <optional>

namespace {

void ExpectPoint(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

// Motions that carry the body nowhere: the state clocks alone decide.
const std::vector<CharacterMotion>& StillMotions() {
    static const std::vector<CharacterMotion> motions = {
        {"N_Neutral", 1.0f},  {"N_Forward", 1.0f}, {"R_Forward", 0.6f}, {"S_Neutral", 1.0f},
        {"N_Guarding", 1.0f}, {"N_Exhausted", 1.0f}, {"N_Die0", 1.0f},  {"N_Dead0", 1.0f},
    };
    return motions;
}

const std::vector<uint32_t>& GuardEvents() {
    static const std::vector<uint32_t> events = {
        MSG_ON_GUARD_START_SLEEP, MSG_ON_GUARD_STOP_SLEEP, MSG_ON_GUARD_START_PATROL, MSG_ON_GUARD_STOP_PATROL,
        MSG_ON_GUARD_START_HUNT, MSG_ON_GUARD_STOP_HUNT, MSG_ON_GUARD_START_RETURN_TO_PATROL,
        MSG_ON_GUARD_STOP_RETURN_TO_PATROL, MSG_ON_GUARD_START_HIT, MSG_ON_GUARD_STOP_HIT,
        MSG_ON_GUARD_START_PAUSE_IN_HUNT, MSG_ON_GUARD_STOP_PAUSE_IN_HUNT, MSG_ON_GUARD_START_FIGHT,
        MSG_ON_GUARD_STOP_FIGHT, MSG_ON_GUARD_START_HUNTED, MSG_ON_GUARD_STOP_HUNTED, MSG_ON_GUARD_START_DEAD,
        MSG_ON_GUARD_STOP_DEAD, MSG_ON_GUARD_START_PAUSE_IN_PATROL, MSG_ON_GUARD_STOP_PAUSE_IN_PATROL,
    };
    return events;
}

class GuardTest : public AIPlayerFixture {
protected:
    // A level file's guard walking one node, in "Room" in "Keep" (the level's
    // first id): Keep, Room, the guard and its node take the first four ids.
    static CQVActor* MakeLevelGuard(uint32_t level) {
        const auto make = &ActorRecordFile::MakeLevelActor;
        if (make(CLASS_BASE, "Keep", ACTOR_ID_SCENERY, level) == nullptr ||
            make(CLASS_BASE, "Room", level, level + 1) == nullptr)
            return nullptr;
        CQVActor* guard = make(CLASS_GUARD, "Guard", level + 1, level + 2);
        if (guard == nullptr || make(CLASS_PATH_NODE, "Node", level + 2, level + 3) == nullptr) return nullptr;
        return guard;
    }
    // A guard at the place whose path is a chain of nodes at the offsets.
    CQVGuard* MakeGuard(const Vector3& at, const std::vector<Vector3>& chain) {
        auto* guard = static_cast<CQVGuard*>(Make(CLASS_GUARD, "Guard"));
        if (guard == nullptr) return nullptr;
        Send(guard, MSG_SET_POSITION, at);
        CQVActor* parent = guard;
        for (const Vector3& offset : chain) {
            CQVActor* node = Make(CLASS_PATH_NODE, "Node", parent);
            Send(node, MSG_SET_POSITION, offset);
            nodes.push_back(node);
            parent = node;
        }
        return guard;
    }

    // The guard started on a still template: its body is the clone.
    CQVCharacter* Start(CQVGuard* guard) {
        templateBody = MakeCharacter("Template", StillMotions());
        if (templateBody == nullptr) return nullptr;
        Send(templateBody, MSG_SET_HEALTH, 80.0f);
        // Out of the way, as a level keeps it in a store room: its body
        // blocks sight lines as any Character's does.
        Send(templateBody, MSG_SET_POSITION, Vector3(4000.0f, 24.0f, 4000.0f));
        Send<uint32_t>(guard, MSG_SET_GUARD_CHARACTER, templateBody->m_Id);
        guard->HandleMessage(MSG_PRECALCULATE, nullptr);
        return guard->Body();
    }

    // A started Path Guard at the origin with a node ahead along +z, and the
    // "DungeonSpawn" its third catch sends the caught to at (1000, 24, 1000);
    // null when one cannot be made.
    CQVGuard* CatchingGuard() {
        CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 300.0f)});
        if (guard == nullptr || Start(guard) == nullptr) return nullptr;
        Send<uint32_t>(guard, MSG_SET_GUARD_TYPE, GUARD_PATH);
        CQVActor* spawn = Make(CLASS_SPAWN_POINT, "DungeonSpawn");
        if (spawn == nullptr) return nullptr;
        Send(spawn, MSG_SET_POSITION, Vector3(1000.0f, 24.0f, 1000.0f));
        return guard;
    }

    // A guard at the origin with one node ahead along +z, started on its
    // body; null when either cannot be made.
    CQVGuard* StartedGuard() {
        CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 1500.0f)});
        return guard != nullptr && Start(guard) != nullptr ? guard : nullptr;
    }

    // The volumes with the groups their flags give them, as a level loaded
    // from its file has them (what blocks bodies carries bit 16).
    static void AsLoaded(CQVActor* actor) {
        for (ColObj& volume : actor->m_ColObjs) volume.UpdateDerivedGroups(actor->m_ClassType);
    }

    std::vector<CQVActor*> nodes;
    CQVCharacter* templateBody = nullptr;
};

TEST_F(GuardTest, TheSheetHoldsItsThirtySevenRowsInOrder) {
    const ClassRecord& record = g_ClassRecords[CLASS_GUARD];
    EXPECT_EQ(record.name, "Guard");
    EXPECT_EQ(record.description, "Guard Character Control");
    EXPECT_EQ(record.chain, (std::vector<uint32_t>{0, 25}));
    ExpectSheet(record, {
        {"Guard Properties", 13, 0, 0},
        {"Set Guard Type.", 12, 0, 0},
        {"Type:|Box Guard(Not ready!)|0|Path Guard|1|Path Fighter|2|Path Hunted|3|", 16, 1291, 1292},
        {"Set Guard Initial State.", 12, 0, 0},
        {"State:|Sleep|0|Patrol|1|Idle|8|", 16, 1293, 1294},
        {"Set Guard Character.", 12, 0, 0},
        {"Set:", 26, 1303, 1304},
        {"Use Node Time For Pause:", 17, 1295, 1296},
        {"Time:", 33, 1358, 1359},
        {"Node Turn Distance:", 4, 1297, 1298},
        {"Hit Distance:", 4, 1299, 1300},
        {"Jump Interval:", 33, 1301, 1302},
        {"Fighting Properties", 13, 0, 0},
        {"Attack", 20, 1322, 1323},
        {"Add Attack|Add|", 14, 1324, 0},
        {"Delete Attack|Delete|", 14, 1325, 0},
        {"Attack Param", 12, 0, 0},
        {"Rand", 3, 1326, 1327},
        {"Eval Delay", 33, 1330, 1331},
        {"Eff Mul", 4, 1328, 1329},
        {"Start Fight Distance", 12, 0, 0},
        {"Distance", 4, 1336, 1337},
        {"Dead Properties", 13, 0, 0},
        {"Type:|Non|0|Delete|1|Spawn On Root|2|Spawn Random|3|Spawn On Place|4|", 16, 1332, 1333},
        {"Delay", 4, 1334, 1335},
        {"Hit Effect Management", 13, 0, 0},
        {"Character Animation Effect", 12, 0, 0},
        {"Gethit:|Non|0|Gethit 0|1|Gethit 1|2|Gethit 2|3|Gethit 3|4|Gethit 4|5|Gethit 5|6|Gethit 6|7|Gethit 7|8|"
         "Gethit 8|9|Gethit 9|10|",
         16, 1306, 1307},
        {"Damage:|Non|0|Damage 0|1|Damage 1|2|Damage 2|3|Damage 3|4|Damage 4|5|Damage 5|6|Damage 6|7|Damage 7|8|"
         "Damage 8|9|Damage 9|10|",
         16, 1308, 1309},
        {"Character Hold Time", 33, 1310, 1311},
        {"Hit Effect Management", 12, 0, 0},
        {"Effect", 20, 1314, 1315},
        {"Add Effect|Add|", 14, 1312, 0},
        {"Delete Effect|Delete|", 14, 1313, 0},
        {"Hit Effect", 12, 0, 0},
        {"Effect:|Speed|0|Endurance|1|Strength|2|Weight|3|Hearing|4|Noise Level|5|Constitution|6|Vision|7|Fov|8|"
         "Gamma R Add|9|Gamma G Add|10|Gamma B Add|11|Health|12|Drop Items|13|Unused|14|",
         16, 1316, 1317},
        {"Value", 4, 1318, 1319},
    });
}

// The sheet's two pickers list the attacks and the hit effects by name and
// choose the row the value rows show; a name no row has leaves the choice.
TEST_F(GuardTest, ThePickersListAndChooseTheAttacksAndHitEffects) {
    CQVActor* guard = Make(CLASS_GUARD, "Guard");
    ASSERT_NE(guard, nullptr);
    auto names = [&](uint32_t id) {
        std::vector<std::string> list;
        std::vector<std::string>* out = &list;
        guard->HandleMessage(id, Args_Of(&out));
        return list;
    };
    auto* self = static_cast<CQVGuard*>(guard);
    Tell(guard, MSG_ADD_GUARD_ATTACK_PARAM);
    Tell(guard, MSG_ADD_GUARD_ATTACK_PARAM);
    Tell(guard, MSG_ADD_GUARD_HIT_EFFECT);
    EXPECT_EQ(names(MSG_GUARD_ATTACK_NAMES), (std::vector<std::string>{"Attack0", "Attack1"}));
    EXPECT_EQ(names(MSG_GUARD_HIT_EFFECT_NAMES), (std::vector<std::string>{"Hit Effect 0"}));
    Text(guard, MSG_SELECT_GUARD_ATTACK, "Attack0");
    EXPECT_EQ(self->m_CurrentAttack, 0);
    Text(guard, MSG_SELECT_GUARD_ATTACK, "Attack7");
    EXPECT_EQ(self->m_CurrentAttack, 0);
    self->m_CurrentHitEffect = -1;
    Text(guard, MSG_SELECT_GUARD_HIT_EFFECT, "Hit Effect 0");
    EXPECT_EQ(self->m_CurrentHitEffect, 0);
}

TEST_F(GuardTest, AFreshGuardWritesSeventeenWordsAndItsRowsReadBack) {
    CQVGuard fresh;
    const std::vector<uint32_t> words = Character_Words(Character_Write(&fresh, 53), Character_Write(&fresh, 53, true));
    const std::vector<uint32_t> expected = {
        0xFFFFFFFF, Bits(40.0f), 0, 0, Bits(0.0f), Bits(60.0f), Bits(3.0f), 0,  // character .. jump, reserved
        0,                                                                     // hit effects
        0, 0, Bits(0.0f),                                                      // gethit, damage, hold time
        0,                                                                     // attacks
        0, Bits(0.0f),                                                         // dead type and delay
        Bits(500.0f),                                                          // fight distance
        1,                                                                     // initial state: Patrol
    };
    EXPECT_EQ(words, expected);

    CQVGuard guard;
    guard.m_HitEffects = {HitEffect{12, -25.0f, 2.0f}};
    guard.m_Attacks = {AttackParam{2, 1.5f, 0.3f}, AttackParam{}};
    guard.m_State = GUARD_SLEEP;
    guard.m_GuardType = GUARD_FIGHTER;
    const std::string record = Character_Write(&guard, 53);
    const std::vector<uint32_t> rows = Character_Words(record, Character_Write(&guard, 53, true));
    ASSERT_EQ(rows.size(), 17u + 4u * 3u);
    EXPECT_EQ(std::vector<uint32_t>(rows.begin() + 8, rows.begin() + 13),
              (std::vector<uint32_t>{1, 12, Bits(-25.0f), Bits(2.0f), 0}));
    CQVGuard loaded;
    uint32_t left = 1;
    EXPECT_EQ(Character_Read(&loaded, record, 53, &left), 1);
    EXPECT_EQ(left, 0u);
    ASSERT_EQ(loaded.m_HitEffects.size(), 1u);
    EXPECT_EQ(loaded.m_HitEffects[0].value, -25.0f);
    ASSERT_EQ(loaded.m_Attacks.size(), 2u);
    EXPECT_EQ(loaded.m_Attacks[0].evalDelay, 0.3f);
    EXPECT_EQ(loaded.m_Attacks[1].randWeight, 1u);
    EXPECT_EQ(loaded.m_State, static_cast<uint32_t>(GUARD_SLEEP));
    EXPECT_EQ(loaded.m_GuardType, static_cast<uint32_t>(GUARD_FIGHTER));
}

struct GuardVersionCase {
    uint32_t version;
    size_t words;
};

class GuardVersions : public GuardTest, public testing::WithParamInterface<GuardVersionCase> {};

TEST_P(GuardVersions, AnOlderFileHoldsTheFieldsOfItsGatesAndKeepsTheOthersDefault) {
    const GuardVersionCase c = GetParam();
    CQVGuard guard;
    guard.m_HitEffects = {HitEffect{}};
    guard.m_Attacks = {AttackParam{4, 2.0f, 0.5f}};
    guard.m_DeadType = GUARD_DEAD_DELETE;
    guard.m_FightDistance = 900.0f;
    guard.m_State = GUARD_IDLE;
    const std::string record = Character_Write(&guard, c.version);
    EXPECT_EQ(Character_Words(record, Character_Write(&guard, c.version, true)).size(), c.words);
    CQVGuard loaded;
    uint32_t left = 1;
    EXPECT_EQ(Character_Read(&loaded, record, c.version, &left), 1);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(loaded.m_HitEffects.size(), c.version >= 12 ? 1u : 0u);
    EXPECT_EQ(loaded.m_Attacks.size(), c.version >= 13 ? 1u : 0u);
    EXPECT_EQ(loaded.m_DeadType, c.version >= 16 ? 1u : 0u);
    EXPECT_EQ(loaded.m_FightDistance, c.version >= 18 ? 900.0f : 500.0f);
    EXPECT_EQ(loaded.m_State, c.version >= 53 ? 8u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Gates, GuardVersions,
                         testing::Values(GuardVersionCase{1, 8}, GuardVersionCase{12, 16}, GuardVersionCase{13, 21},
                                         GuardVersionCase{16, 23}, GuardVersionCase{18, 24},
                                         GuardVersionCase{52, 24}, GuardVersionCase{53, 25}));

// A weight a file gives beyond what any draw reaches is kept as read.
TEST_F(GuardTest, AnAttackWeightFromAFileIsKeptAsRead) {
    CQVGuard guard;
    guard.m_Attacks = {AttackParam{0xFFFFFFFFu, 1.0f, 0.0f}, AttackParam{3, 1.0f, 0.0f}};
    CQVGuard loaded;
    ASSERT_EQ(Character_Read(&loaded, Character_Write(&guard, 53), 53), 1);
    ASSERT_EQ(loaded.m_Attacks.size(), 2u);
    EXPECT_EQ(loaded.m_Attacks[0].randWeight, 0xFFFFFFFFu);
    EXPECT_EQ(loaded.m_Attacks[1].randWeight, 3u);
    EXPECT_EQ(Character_Write(&loaded, 53), Character_Write(&guard, 53)) << "saved again as it was read";
}

TEST_F(GuardTest, ACountTheRestOfTheFileCannotHoldIsADamagedRecord) {
    CQVGuard guard;
    guard.m_HitEffects = {HitEffect{}};
    std::string record = Character_Write(&guard, 53);
    const size_t base = Character_Write(&guard, 53, true).size();
    const uint32_t lie = 0x10000000;
    std::memcpy(&record[base + 8 * 4], &lie, 4);
    CQVGuard loaded;
    EXPECT_EQ(Character_Read(&loaded, record, 53), 0);
    EXPECT_TRUE(loaded.m_HitEffects.empty());
}

TEST_F(GuardTest, SetGuardTypeBuildsANodeChildOrTheBoxAreas) {
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {});
    ASSERT_NE(guard, nullptr);
    Send<uint32_t>(guard, MSG_SET_GUARD_TYPE, GUARD_PATH);
    ASSERT_EQ(guard->m_Children.size(), 1u);
    CQVActor* node = guard->m_Children[0];
    EXPECT_EQ(node->m_ClassType, static_cast<uint32_t>(CLASS_PATH_NODE));
    EXPECT_EQ(node->m_Name, "Node");
    ExpectPoint(node->m_Position, Vector3(100.0f, 0.0f, 0.0f));
    EXPECT_TRUE(guard->m_ColObjs.empty());
    // A guard that has a child keeps it and makes no other.
    Send<uint32_t>(guard, MSG_SET_GUARD_TYPE, GUARD_FIGHTER);
    EXPECT_EQ(guard->m_Children.size(), 1u);
    EXPECT_EQ(Ask<uint32_t>(guard, MSG_GET_GUARD_TYPE), static_cast<uint32_t>(GUARD_FIGHTER));

    const uint32_t nodeId = node->m_Id;
    Send<uint32_t>(guard, MSG_SET_GUARD_TYPE, GUARD_BOX);
    EXPECT_TRUE(guard->m_Children.empty());
    EXPECT_EQ(CQVActorSystem::GetActorById(nodeId), nullptr);
    ASSERT_EQ(guard->m_ColObjs.size(), 2u);
    const ColObj& patrol = guard->m_ColObjs[0];
    const ColObj& hunt = guard->m_ColObjs[1];
    EXPECT_EQ(patrol.name, "Patrol Area");
    ExpectPoint(patrol.boxMin, Vector3(-10.0f, -10.0f, -40.0f));
    ExpectPoint(patrol.boxMax, Vector3(10.0f, 40.0f, 40.0f));
    EXPECT_EQ(hunt.name, "Hunt Area");
    ExpectPoint(hunt.boxMin, Vector3(-60.0f, -10.0f, -60.0f));
    ExpectPoint(hunt.boxMax, Vector3(60.0f, 40.0f, 60.0f));
    for (const ColObj& area : guard->m_ColObjs) {
        EXPECT_EQ(area.flags & 0x66u, 0x06u) << area.name;
        EXPECT_EQ(area.owner, guard);
    }
}

// The nodes a guard walks to from its root, for an end type at the leaf of a
// chain of three single children.
struct NodeOrderCase {
    uint32_t endType;
    std::vector<int> order;  // node index, -1 for the guard itself
};

class GuardNodeOrder : public GuardTest, public testing::WithParamInterface<NodeOrderCase> {};

TEST_P(GuardNodeOrder, TheWalkFollowsTheChainAndTheEndType) {
    const NodeOrderCase c = GetParam();
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f),
                                {Vector3(100.0f, 0.0f, 0.0f), Vector3(100.0f, 0.0f, 0.0f), Vector3(100.0f, 0.0f, 0.0f)});
    ASSERT_NE(guard, nullptr);
    Send(nodes[2], MSG_SET_PATHNODE_ENDTYPE, c.endType);
    guard->SetCurrentNode(guard);
    std::vector<int> walked;
    for (size_t i = 0; i < c.order.size(); ++i) {
        guard->AdvanceNode();
        CQVActor* at = guard->CurrentNode();
        const auto found = std::find(nodes.begin(), nodes.end(), at);
        walked.push_back(at == guard ? -1 : found == nodes.end() ? -2 : static_cast<int>(found - nodes.begin()));
    }
    EXPECT_EQ(walked, c.order);
}

INSTANTIATE_TEST_SUITE_P(EndTypes, GuardNodeOrder,
                         testing::Values(NodeOrderCase{PATHNODE_END_REVERSE, {0, 1, 2, 1, 0, -1, 0, 1, 2, 1}},
                                         NodeOrderCase{PATHNODE_END_LOOP, {0, 1, 2, -1, -1, 0, 1, 2, -1, -1}},
                                         NodeOrderCase{PATHNODE_END_JUMP_BACK, {0, 1, 2, 1, 0, -1, 0}}));

TEST_F(GuardTest, SuccessorsOfWeightZeroCountAsALeaf) {
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(100.0f, 0.0f, 0.0f), Vector3(100.0f, 0.0f, 0.0f)});
    ASSERT_NE(guard, nullptr);
    Send(nodes[1], MSG_SET_PATHNODE_RANDWEIGHT, 0u);
    guard->m_Forward = 1;
    EXPECT_EQ(guard->NextPathNode(nodes[0]), guard);  // the parent of the first node
    EXPECT_EQ(guard->m_Forward, 0u);
    EXPECT_EQ(guard->PreviousPathNode(nodes[1]), nodes[0]);
    EXPECT_EQ(guard->PreviousPathNode(nodes[0]), guard);
    EXPECT_EQ(guard->m_Forward, 1u);
}

// The successor drawn by weight, seeded, is the one the bag filled with each
// child weight times gives; a weight no bag could hold is drawn as well.
TEST_F(GuardTest, SuccessorsAreDrawnAsFromTheBagOfTheirWeights) {
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {});
    ASSERT_NE(guard, nullptr);
    const std::vector<uint32_t> weights = {2, 0, 1, 4};
    std::vector<CQVActor*> bag;
    for (uint32_t weight : weights) {
        CQVActor* node = Make(CLASS_PATH_NODE, "Node", guard);
        Send(node, MSG_SET_PATHNODE_RANDWEIGHT, weight);
        bag.insert(bag.end(), weight, node);
    }
    Make(CLASS_BASE, "Not A Node", guard);
    Random_Seed(5);
    std::vector<CQVActor*> drawn, expected;
    for (int i = 0; i < 100; ++i) drawn.push_back(guard->NextPathNode(guard));
    Random_Seed(5);
    for (int i = 0; i < 100; ++i) expected.push_back(bag[static_cast<size_t>(Random_Next()) % bag.size()]);
    EXPECT_EQ(drawn, expected);

    Send(guard->m_Children[1], MSG_SET_PATHNODE_RANDWEIGHT, 0xFFFFFFFFu);
    for (int i = 0; i < 20; ++i) {
        CQVActor* next = guard->NextPathNode(guard);
        EXPECT_TRUE(next == guard->m_Children[0] || next == guard->m_Children[1]);
    }
}

TEST_F(GuardTest, StateCommandsRaiseTheEventsOnlyThroughAChange) {
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(300.0f, 0.0f, 0.0f)});
    ASSERT_NE(guard, nullptr);
    CQVCharacter* body = Start(guard);
    ASSERT_NE(body, nullptr);
    Watch({guard}, GuardEvents());
    // The stored state changes quietly.
    Send<uint32_t>(guard, MSG_SET_GUARD_STATE, GUARD_SLEEP);
    EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_SLEEP));
    EXPECT_TRUE(Events().empty());
    guard->SetState(GUARD_SLEEP);
    EXPECT_TRUE(Events().empty());

    CharacterSpy& motions = Spy(body);
    guard->SetState(GUARD_PATROL);
    EXPECT_EQ(Events(), (std::vector<uint32_t>{MSG_ON_GUARD_STOP_SLEEP, MSG_ON_GUARD_START_PATROL}));
    // Waking, the body first stands.
    EXPECT_EQ(motions.Texts(MSG_SET_MOTION), (std::vector<std::string>{"N_Neutral"}));
    EXPECT_EQ(guard->m_PreviousState, static_cast<int32_t>(GUARD_SLEEP));

    guard->SetState(GUARD_IDLE);
    EXPECT_EQ(Events(), (std::vector<uint32_t>{MSG_ON_GUARD_STOP_PATROL}));
    guard->SetState(GUARD_DEAD);
    EXPECT_EQ(Events(), (std::vector<uint32_t>{MSG_ON_GUARD_START_DEAD}));
    EXPECT_EQ(guard->m_TimeSinceHit, 1e38f);
    EXPECT_EQ(body->m_HoldTime, -1.0f);
}

TEST_F(GuardTest, StartClonesTheTemplateFortyUnitsUpIntoTheScenery) {
    CQVGuard* guard = MakeGuard(Vector3(200.0f, 0.0f, 100.0f), {Vector3(300.0f, 0.0f, 0.0f)});
    ASSERT_NE(guard, nullptr);
    Send<uint32_t>(guard, MSG_SET_GUARD_TYPE, GUARD_BOX);  // the nodes go with the box
    guard->m_Attacks = {AttackParam{2, 1.0f, 0.0f}, AttackParam{0, 1.0f, 0.0f}, AttackParam{1, 1.0f, 0.0f}};
    // Without a path the guard makes no body and stands down.
    CQVActor* lone = Make(CLASS_CHARACTER, "Lone");
    Send<uint32_t>(guard, MSG_SET_GUARD_CHARACTER, lone->m_Id);
    EXPECT_EQ(guard->HandleMessage(MSG_PRECALCULATE, nullptr), 0);
    EXPECT_EQ(guard->Body(), nullptr);
    EXPECT_FALSE(guard->IsOperational());

    guard->m_Activity |= ACTIVITY_OPERATIONAL;
    Send<uint32_t>(guard, MSG_SET_GUARD_TYPE, GUARD_PATH);
    Send<uint32_t>(guard, MSG_SET_GUARD_TYPE, GUARD_BOX);
    Make(CLASS_PATH_NODE, "First", guard);
    CQVCharacter* body = Start(guard);
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body, templateBody);
    EXPECT_EQ(body->m_Parent, scenery);
    EXPECT_EQ(body->m_ControllerId, guard->m_Id);
    ExpectPoint(body->GetWorldPosition(), Vector3(200.0f, 40.0f, 100.0f));
    EXPECT_EQ(guard->m_GuardType, static_cast<uint32_t>(GUARD_PATH));
    EXPECT_EQ(guard->m_PathMode, 1u);
    EXPECT_EQ(guard->m_CurrentNodeId, guard->m_Children[0]->m_Id);
    EXPECT_EQ(guard->m_StartHealth, 80.0f);
    EXPECT_EQ(guard->m_AttackBag.Runs(), (std::vector<RandomRun>{{0, 2}, {2, 1}}));
    EXPECT_TRUE(guard->HasProcess());
}

// The attack drawn by weight, seeded, is the one the bag of tickets the
// start fills would give; a weight no bag could hold starts and is drawn.
TEST_F(GuardTest, AttacksAreDrawnAsFromTheBagOfTheirWeights) {
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 300.0f)});
    ASSERT_NE(guard, nullptr);
    const std::vector<uint32_t> weights = {3, 0, 1, 2};
    AddAttackRows(guard, MSG_ADD_GUARD_ATTACK_PARAM, MSG_SET_GUARD_ATTACK_PARAM_RAND_WEIGHT, weights);
    const std::vector<uint32_t> bag = TicketsOf(weights);
    ASSERT_NE(Start(guard), nullptr);
    ExpectSeededAttacks([&] { guard->ChooseAttack(1000.0f); return guard->m_CurrentAttack; },
                        [&](int ticket) { return static_cast<int32_t>(bag[static_cast<size_t>(ticket) % bag.size()]); });

    CQVGuard* heavy = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 300.0f)});
    ASSERT_NE(heavy, nullptr);
    AddAttackRows(heavy, MSG_ADD_GUARD_ATTACK_PARAM, MSG_SET_GUARD_ATTACK_PARAM_RAND_WEIGHT, {3, 0xFFFFFFFFu});
    ASSERT_NE(Start(heavy), nullptr);
    // The three tickets of the first attack come first.
    ExpectSeededAttacks([&] { heavy->ChooseAttack(1000.0f); return heavy->m_CurrentAttack; },
                        [](int ticket) { return ticket < 3 ? 0 : 1; });
}

// A guard whose template would be cloned with the guard in it, as a level
// file holds it: started as a level starts, it makes no body of it and
// stands down, nothing else is copied, and the level goes on. The level
// holds a room with the guard and another guard, each with a node to walk
// to, and a Character (which goes under the scenery as it is made).
enum TemplateChoice : uint32_t {
    TEMPLATE_NONE,
    TEMPLATE_GUARD,   // the guard itself
    TEMPLATE_OTHER,   // the other guard
    TEMPLATE_ROOM,
    TEMPLATE_LEVEL,   // the level's top actor
    TEMPLATE_SCENERY,
    TEMPLATE_HOLDER,  // the Character
};

struct TemplateCase {
    const char* name;
    uint32_t guardTemplate, otherTemplate;
    bool heldByTheCharacter;  // the guard is a child of the Character, not of the room
    size_t bodies;            // what the start clones: the other guard's body, where it has one
};

class GuardTemplates : public GuardTest, public testing::WithParamInterface<TemplateCase> {};

TEST_P(GuardTemplates, ATemplateThatWouldCloneTheGuardAgainMakesNoBody) {
    const TemplateCase& c = GetParam();
    constexpr uint32_t kLevel = 3000;
    const auto make = &ActorRecordFile::MakeLevelActor;
    ASSERT_NE(make(CLASS_BASE, "Level", ACTOR_ID_SCENERY, kLevel), nullptr);
    ASSERT_NE(make(CLASS_BASE, "Room", kLevel, kLevel + 1), nullptr);
    ASSERT_NE(make(CLASS_CHARACTER, "Holder", kLevel + 1, kLevel + 2), nullptr);
    CQVActor* guard = make(CLASS_GUARD, "Guard", c.heldByTheCharacter ? kLevel + 2 : kLevel + 1, kLevel + 3);
    CQVActor* other = make(CLASS_GUARD, "Other", kLevel + 1, kLevel + 5);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(make(CLASS_PATH_NODE, "Node", kLevel + 3, kLevel + 4), nullptr);
    ASSERT_NE(make(CLASS_PATH_NODE, "Node", kLevel + 5, kLevel + 6), nullptr);
    const uint32_t ids[] = {ACTOR_ID_NONE, kLevel + 3, kLevel + 5, kLevel + 1, kLevel, ACTOR_ID_SCENERY, kLevel + 2};
    Send(guard, MSG_SET_GUARD_CHARACTER, ids[c.guardTemplate]);
    Send(other, MSG_SET_GUARD_CHARACTER, ids[c.otherTemplate]);
    ActorRecordFile file;
    ASSERT_TRUE(file.WriteLevelAndForget(kLevel, kLevel + 7));
    ASSERT_EQ(file.Load(), 1);

    scenery->HandleMessage(MSG_PRECALCULATE_RECURSIVE, nullptr);
    auto* loaded = static_cast<CQVGuard*>(CQVActorSystem::GetActorById(kLevel + 3));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Body(), nullptr);
    EXPECT_FALSE(loaded->IsOperational());
    EXPECT_EQ(CQVActorSystem::FindActorsByName("Holder", CLASS_CHARACTER).size(), 1 + c.bodies);
    // A copy of the guard that a body holds makes no body of its own either.
    const std::vector<uint32_t> guards = CQVActorSystem::FindActorsByName("Guard", CLASS_GUARD);
    EXPECT_EQ(guards.size(), 1 + c.bodies);
    for (uint32_t id : guards) EXPECT_EQ(static_cast<CQVGuard*>(CQVActorSystem::GetActorById(id))->Body(), nullptr);
    EXPECT_EQ(static_cast<CQVGuard*>(CQVActorSystem::GetActorById(kLevel + 5))->Body() != nullptr, c.bodies > 0);
    Seconds(0.5f);
    EXPECT_EQ(CQVActorSystem::FindActorsByName("Holder", CLASS_CHARACTER).size(), 1 + c.bodies);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardTemplates,
    testing::Values(TemplateCase{"Itself", TEMPLATE_GUARD, TEMPLATE_NONE, false, 0},
                    TemplateCase{"ItsRoom", TEMPLATE_ROOM, TEMPLATE_NONE, false, 0},
                    TemplateCase{"TheLevelsTop", TEMPLATE_LEVEL, TEMPLATE_NONE, false, 0},
                    TemplateCase{"TheScenery", TEMPLATE_SCENERY, TEMPLATE_NONE, false, 0},
                    TemplateCase{"AnotherGuardOfIt", TEMPLATE_OTHER, TEMPLATE_GUARD, false, 0},
                    TemplateCase{"TheCharacterHoldingIt", TEMPLATE_HOLDER, TEMPLATE_NONE, true, 0},
                    TemplateCase{"TheCharacterHoldingItAndAnothersTemplate", TEMPLATE_HOLDER, TEMPLATE_HOLDER, true,
                                 1}),
    [](const testing::TestParamInfo<TemplateCase>& info) { return std::string(info.param.name); });

// A guard whose template holds what makes the guard, or an actor it lies
// in, again as the body is made and started: a Spawn Point that spawns on
// start whose list (its own or the extern list it uses) names it, or a guard
// whose own template holds such a Spawn Point. Each body would hold another
// such maker, without end: the template makes no body and the level runs on
// holding what it held. A Spawn Point in the template that waits for a
// request spawns later, within its own gates; one that names something else,
// and a guard in the template whose template is a plain Character, leave it
// a valid template too. Then the level starts with every Maker spawning on
// start: where the body was made and its Maker spawns the guard, the start
// goes on until the world's room ends it; otherwise it ends at once.
// The level: a room with the guard and its node, a "Holder" Character (the
// guard's template), a plain "Plain" Character, a "Crate", and a Spawn
// Point "Store" beside the room whose list names what the case says, all
// in the level's top actor "Keep".
struct MakerCase {
    const char* name;
    const char* named;     // what the Spawn Point in the template names ("" none)
    bool throughStore;     // it uses the list of "Store", which names that instead
    bool throughGuard;     // the Spawn Point lies in "Plain", the template of a guard in "Holder"
    bool onStart;          // it spawns on start
    bool refused;
    bool fills;            // started with every Maker spawning on start, the level fills the world
};

class GuardMakers : public GuardTest, public testing::WithParamInterface<MakerCase> {};

TEST_P(GuardMakers, ATemplateWhoseContentsMakeTheGuardAgainIsRefused) {
    const MakerCase& c = GetParam();
    constexpr uint32_t kLevel = 3000;
    const auto make = &ActorRecordFile::MakeLevelActor;
    CQVActor* guard = MakeLevelGuard(kLevel);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(make(CLASS_CHARACTER, "Holder", kLevel, kLevel + 4), nullptr);
    ASSERT_NE(make(CLASS_CHARACTER, "Plain", kLevel, kLevel + 5), nullptr);
    ASSERT_NE(make(CLASS_BASE, "Crate", kLevel, kLevel + 6), nullptr);
    CQVActor* store = make(CLASS_SPAWN_POINT, "Store", kLevel, kLevel + 7);
    ASSERT_NE(store, nullptr);
    // The guard in the template walks a node of its own to "Plain".
    CQVActor* inner = make(CLASS_GUARD, "Inner", kLevel + 4, kLevel + 8);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(make(CLASS_PATH_NODE, "Node", kLevel + 8, kLevel + 9), nullptr);
    Send(inner, MSG_SET_GUARD_CHARACTER, kLevel + 5);
    CQVActor* maker = make(CLASS_SPAWN_POINT, "Maker", c.throughGuard ? kLevel + 5 : kLevel + 4, kLevel + 10);
    ASSERT_NE(maker, nullptr);
    const auto add = &ActorRecordFile::AddSpawnEntry;
    if (c.throughStore) {
        add(store, c.named);
        Send<uint32_t>(maker, MSG_SET_USE_EXTERN_SPAWN_OBJECT, 1);
        struct {
            CQVActor* actor;
            char name[64];
        } __attribute__((packed)) reference{nullptr, "/Scenery/Keep/Store"};
        maker->HandleMessage(MSG_SET_EXTERN_SPAWN_ACTOR, Args_Of(&reference));
    } else if (*c.named) {
        add(maker, c.named);
    }
    Send<uint32_t>(maker, MSG_SET_SPAWN_ON_START_GAME, c.onStart ? 1 : 0);
    Send(guard, MSG_SET_GUARD_CHARACTER, kLevel + 4);
    ActorRecordFile file;
    ASSERT_TRUE(file.WriteLevelAndForget(kLevel, kLevel + 11));
    ASSERT_EQ(file.Load(), 1);

    const auto count = [] {
        return CQVActorSystem::FindActorsByName("Holder", CLASS_CHARACTER).size() +
               CQVActorSystem::FindActorsByName("Plain", CLASS_CHARACTER).size() +
               CQVActorSystem::FindActorsByName("Guard", CLASS_GUARD).size() +
               CQVActorSystem::FindActorsByName("Maker", CLASS_SPAWN_POINT).size();
    };
    scenery->HandleMessage(MSG_PRECALCULATE_RECURSIVE, nullptr);
    auto* loaded = static_cast<CQVGuard*>(CQVActorSystem::GetActorById(kLevel + 2));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Body() == nullptr, c.refused);
    EXPECT_EQ(loaded->IsOperational(), !c.refused);
    const size_t made = count();
    // The level starts with each Maker there spawning as the start reaches
    // it, and so does each the start makes. Where a body holds a Maker that
    // spawns the guard, each guard it makes gets a body holding another, so
    // the start goes on until the world holds the most actors it may (here
    // 600 past what the level holds); otherwise it ends at once.
    for (uint32_t id : CQVActorSystem::FindActorsByName("Maker", CLASS_SPAWN_POINT)) {
        Send<uint32_t>(CQVActorSystem::GetActorById(id), MSG_SET_SPAWN_ON_START_GAME, 1);
    }
    g_ActorLoadLimits.actors = static_cast<uint32_t>(CQVActor::Existing()) + 600;
    Actor_SendRecursive(scenery, MSG_START_GAME, nullptr);
    const size_t started = count();
    if (c.fills) {
        EXPECT_GT(started, made + 100);
        EXPECT_LT(CQVActorSystem::Room(), 10u) << "the copies stopped before the world was full";
    } else {
        EXPECT_LE(started, made + 1) << "the level holds what it held, and what its start spawned";
    }
    Seconds(0.5f);
    EXPECT_EQ(count(), started) << "nothing goes on making";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardMakers,
    testing::Values(MakerCase{"NamingTheGuard", "/Scenery/Keep/Room/Guard", false, false, false, false, true},
                    MakerCase{"NamingTheGuardOnStart", "/Scenery/Keep/Room/Guard", false, false, true, true, false},
                    MakerCase{"NamingItsRoomOnStart", "/Scenery/Keep/Room", false, false, true, true, false},
                    MakerCase{"NamingTheLevel", "/Scenery/Keep", false, false, false, false, true},
                    MakerCase{"NamingTheLevelOnStart", "/Scenery/Keep", false, false, true, true, false},
                    MakerCase{"NamingTheGuardThroughAnExternList", "/Scenery/Keep/Room/Guard",
                              true, false, false, false, true},
                    MakerCase{"NamingTheGuardThroughAnExternListOnStart", "/Scenery/Keep/Room/Guard",
                              true, false, true, true, false},
                    MakerCase{"NamingTheGuardFromTheTemplateOfAGuardInIt", "/Scenery/Keep/Room/Guard",
                              false, true, false, false, true},
                    MakerCase{"NamingTheGuardFromTheTemplateOfAGuardInItOnStart", "/Scenery/Keep/Room/Guard",
                              false, true, true, true, false},
                    MakerCase{"NamingACrateOnStart", "/Scenery/Keep/Crate", false, false, true, false, false},
                    MakerCase{"NamingNothing", "", false, false, true, false, false},
                    MakerCase{"NamingACrateFromTheTemplateOfAGuardInItOnStart", "/Scenery/Keep/Crate",
                              false, true, true, false, false}),
    [](const testing::TestParamInfo<MakerCase>& info) { return std::string(info.param.name); });

// A body template "Holder" whose Spawn Point spawns, as the game starts, the
// template itself at its place under the scenery (a Character's copy stands
// there): the guard makes its body of it as of any template, and the start
// goes on into the copies. With a Count of 1 each Maker spawns once, as a
// copy carries what its template had spent: the start ends. With the Count
// left as it is every copy spawns again, whether the guard has a body or
// not, until the world holds the most actors it may (here 400 past what the
// level holds); then the start ends and nothing more is made.
struct SelfMakerCase {
    const char* name;
    uint32_t count;  // the Maker's Count (0: left as it is)
    size_t holders;  // the Holders once the game started (0: as many as the world's room takes)
};

class GuardTemplateSpawningItself : public GuardTest, public testing::WithParamInterface<SelfMakerCase> {};

TEST_P(GuardTemplateSpawningItself, TheGuardHasItsBodyAndTheWorldsBoundsEndTheCopies) {
    const SelfMakerCase& c = GetParam();
    constexpr uint32_t kLevel = 3000;
    const auto make = &ActorRecordFile::MakeLevelActor;
    CQVActor* guard = MakeLevelGuard(kLevel);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(make(CLASS_CHARACTER, "Holder", ACTOR_ID_SCENERY, kLevel + 4), nullptr);
    CQVActor* maker = make(CLASS_SPAWN_POINT, "Maker", kLevel + 4, kLevel + 5);
    ASSERT_NE(maker, nullptr);
    ActorRecordFile::AddSpawnEntry(maker, "/Scenery/Holder");
    Send<uint32_t>(maker, MSG_SET_SPAWN_ON_START_GAME, 1);
    if (c.count != 0) Send<uint32_t>(maker, MSG_SET_SPAWN_MAX_COUNT, c.count);
    Send(guard, MSG_SET_GUARD_CHARACTER, kLevel + 4);
    ActorRecordFile file;
    ASSERT_TRUE(file.WriteLevelAndForget(kLevel, kLevel + 6));
    ASSERT_EQ(file.Load(), 1);

    const auto holders = [] { return CQVActorSystem::FindActorsByName("Holder", CLASS_CHARACTER).size(); };
    const auto makers = [] { return CQVActorSystem::FindActorsByName("Maker", CLASS_SPAWN_POINT).size(); };
    scenery->HandleMessage(MSG_PRECALCULATE_RECURSIVE, nullptr);
    auto* started = static_cast<CQVGuard*>(CQVActorSystem::GetActorById(kLevel + 2));
    ASSERT_NE(started, nullptr);
    CQVCharacter* body = started->Body();
    ASSERT_NE(body, nullptr) << "the guard has no body";
    EXPECT_TRUE(started->IsOperational());
    EXPECT_EQ(holders(), 2u);
    EXPECT_EQ(makers(), 2u);

    const size_t made = CQVActor::Existing();
    if (c.holders == 0) g_ActorLoadLimits.actors = static_cast<uint32_t>(made) + 400;
    Actor_SendRecursive(scenery, MSG_START_GAME, nullptr);
    const size_t after = CQVActor::Existing();
    if (c.holders != 0) {
        EXPECT_EQ(holders(), c.holders);
    } else {
        EXPECT_GT(holders(), 100u);
        EXPECT_LT(CQVActorSystem::Room(), 3u) << "the copies stopped before the world was full";
    }
    EXPECT_EQ(makers(), holders());
    EXPECT_EQ(after - made, 3 * (holders() - 2)) << "each copy is a Holder with its Maker and its skin";
    Seconds(0.5f);
    EXPECT_EQ(CQVActor::Existing(), after) << "something goes on making";
    EXPECT_EQ(started->Body(), body);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardTemplateSpawningItself,
                         testing::Values(SelfMakerCase{"CountOfOne", 1, 4}, SelfMakerCase{"CountLeftAsItIs", 0, 0}),
                         [](const testing::TestParamInfo<SelfMakerCase>& info) {
                             return std::string(info.param.name);
                         });

// A guard inside a template Character whose own template is another, plain
// Character: where the template is cloned, the copy of the guard gets its
// body, as cloning the plain Character ends with it. The template is the
// body of a guard in the room.
TEST_F(GuardTest, AGuardInACloneOfItsTemplatesHolderGetsItsBody) {
    constexpr uint32_t kLevel = 3000;
    const auto make = &ActorRecordFile::MakeLevelActor;
    ASSERT_NE(make(CLASS_BASE, "Level", ACTOR_ID_SCENERY, kLevel), nullptr);
    ASSERT_NE(make(CLASS_BASE, "Room", kLevel, kLevel + 1), nullptr);
    ASSERT_NE(make(CLASS_CHARACTER, "Holder", kLevel, kLevel + 2), nullptr);
    ASSERT_NE(make(CLASS_CHARACTER, "Plain", kLevel, kLevel + 3), nullptr);
    CQVActor* outer = make(CLASS_GUARD, "Outer", kLevel + 1, kLevel + 4);
    CQVActor* inner = make(CLASS_GUARD, "Inner", kLevel + 2, kLevel + 5);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(make(CLASS_PATH_NODE, "Node", kLevel + 4, kLevel + 6), nullptr);
    ASSERT_NE(make(CLASS_PATH_NODE, "Node", kLevel + 5, kLevel + 7), nullptr);
    Send(outer, MSG_SET_GUARD_CHARACTER, kLevel + 2);
    Send(inner, MSG_SET_GUARD_CHARACTER, kLevel + 3);
    ActorRecordFile file;
    ASSERT_TRUE(file.WriteLevelAndForget(kLevel, kLevel + 8));
    ASSERT_EQ(file.Load(), 1);

    scenery->HandleMessage(MSG_PRECALCULATE_RECURSIVE, nullptr);
    auto* loaded = static_cast<CQVGuard*>(CQVActorSystem::GetActorById(kLevel + 4));
    ASSERT_NE(loaded, nullptr);
    CQVCharacter* body = loaded->Body();
    ASSERT_NE(body, nullptr);
    const std::vector<uint32_t> inners = CQVActorSystem::FindActorsByName("Inner", CLASS_GUARD);
    ASSERT_EQ(inners.size(), 2u);
    for (uint32_t id : inners) {
        auto* guard = static_cast<CQVGuard*>(CQVActorSystem::GetActorById(id));
        EXPECT_NE(guard->Body(), nullptr) << (guard->m_Parent == body ? "the copy in the body" : "the template's");
        EXPECT_TRUE(guard->IsOperational());
    }
    EXPECT_EQ(CQVActorSystem::FindActorsByName("Holder", CLASS_CHARACTER).size(), 2u);
    EXPECT_EQ(CQVActorSystem::FindActorsByName("Plain", CLASS_CHARACTER).size(), 3u);
}

// One stretch of a hunt's clock: the seconds run, then the state and the
// motion the guard is in (-1: not looked at) and, when given, the events it
// raised in the stretch.
struct ClockStretch {
    float seconds;
    uint32_t state;
    int32_t mode;
    std::optional<std::vector<uint32_t>> events;
};

// A hunt from a guard whose body stands 300 ahead of its home, of a target
// 500 or 900 further on, with a wall between them or none, started awake or
// asleep, and what its clock makes of it.
struct HuntClockCase {
    const char* name;
    float targetZ;
    bool wall;
    bool asleep;
    std::vector<ClockStretch> stretches;
};

class GuardHuntClock : public GuardTest, public testing::WithParamInterface<HuntClockCase> {};

TEST_P(GuardHuntClock, TheStatesFollowOnTheirTimes) {
    const HuntClockCase& c = GetParam();
    CQVGuard* guard = StartedGuard();
    ASSERT_NE(guard, nullptr);
    // Away from its home, so that a walk back to it lasts.
    Send(guard->Body(), MSG_SET_POSITION, Vector3(0.0f, 24.0f, -300.0f));
    CQVCharacter* target = Body("Target", Vector3(0.0f, 24.0f, c.targetZ));
    AsLoaded(target);
    if (c.wall) AsLoaded(AddBlock("Wall", Vector3(-600.0f, -10.0f, -700.0f), Vector3(600.0f, 400.0f, -600.0f)));
    if (c.asleep) guard->SetState(GUARD_SLEEP);
    Seconds(0.2f);
    if (c.asleep) {
        EXPECT_EQ(guard->m_MovementMode, GUARD_MOVE_SLEEP);
    }
    ASSERT_EQ(guard->CanSee(target), !c.wall);
    guard->SetTarget(target);
    guard->SetState(GUARD_HUNT);
    Watch({guard}, GuardEvents());
    float clock = 0.0f;
    for (const ClockStretch& stretch : c.stretches) {
        Seconds(stretch.seconds);
        clock += stretch.seconds;
        EXPECT_EQ(guard->m_State, stretch.state) << "at " << clock << " s";
        if (stretch.mode >= 0) {
            EXPECT_EQ(guard->m_MovementMode, stretch.mode) << "at " << clock << " s";
        }
        const std::vector<uint32_t> events = Events();
        if (stretch.events) {
            EXPECT_EQ(events, *stretch.events) << "at " << clock << " s";
        }
    }
}

// Back where its return trail ends, with its path in clear sight, a guard
// takes up its patrol at once.
const std::vector<uint32_t> kBackFromHunt = {MSG_ON_GUARD_STOP_HUNT, MSG_ON_GUARD_START_RETURN_TO_PATROL,
                                             MSG_ON_GUARD_STOP_RETURN_TO_PATROL, MSG_ON_GUARD_START_PATROL};
const std::vector<uint32_t> kBackFromPause = {MSG_ON_GUARD_STOP_PAUSE_IN_HUNT, MSG_ON_GUARD_START_RETURN_TO_PATROL,
                                              MSG_ON_GUARD_STOP_RETURN_TO_PATROL, MSG_ON_GUARD_START_PATROL};

INSTANTIATE_TEST_SUITE_P(
    Hunts, GuardHuntClock,
    testing::Values(
        // Out of sight for five seconds, the hunt ends.
        HuntClockCase{"UnseenForFiveSeconds", -1200.0f, true, false,
                      {{4.9f, GUARD_HUNT, -1, std::vector<uint32_t>{}},
                       {0.7f, GUARD_PATROL, -1, kBackFromHunt}}},
        // A seen target is hunted fifteen seconds; the guard pauses ten, then returns.
        HuntClockCase{"SeenFifteenThenPausedTen", -800.0f, false, false,
                      {{14.9f, GUARD_HUNT, -1, std::nullopt},
                       {0.2f, GUARD_PAUSE_IN_HUNT, GUARD_MOVE_EXHAUSTED, std::nullopt},
                       {9.9f, GUARD_PAUSE_IN_HUNT, -1, std::nullopt},
                       {0.2f, GUARD_PATROL, -1, kBackFromPause}}},
        // A sleeper that starts hunting stands four seconds before it runs.
        HuntClockCase{"WokenStandsFourSeconds", -800.0f, false, true,
                      {{3.9f, GUARD_HUNT, GUARD_MOVE_NEUTRAL, std::nullopt},
                       {0.2f, GUARD_HUNT, GUARD_MOVE_RUN, std::nullopt}}}),
    [](const testing::TestParamInfo<HuntClockCase>& info) { return std::string(info.param.name); });

// In a level loaded from its file every volume carries the groups its
// flags give it: bodies and walls, which block, carry bit 16. The guard's
// sight meets what blocks: a body in the open is seen, one behind a wall
// is not, and the guard's own sensors around its eyes hide nothing.
TEST_F(GuardTest, SightMeetsTheBodiesAndWallsOfALoadedLevel) {
    CQVGuard* guard = StartedGuard();
    ASSERT_NE(guard, nullptr);
    CQVCharacter* body = guard->Body();
    Send(body, MSG_SET_POSITION, Vector3(0.0f, 24.0f, -300.0f));
    AddVolume(body, "Hearing", 500.0f, COLOBJ_ACTIVE | COLOBJ_RECEIVES);
    CQVCharacter* target = Body("Target", Vector3(0.0f, 24.0f, -800.0f));
    AsLoaded(body);
    AsLoaded(target);
    Seconds(0.2f);
    EXPECT_TRUE(guard->CanSee(target)) << "a body in the open is not seen";
    EXPECT_FALSE(guard->HasClearLine(target)) << "the target's body does not stand in the way";
    CQVActor* wall = AddBlock("Wall", Vector3(-600.0f, -10.0f, -700.0f), Vector3(600.0f, 400.0f, -600.0f));
    AsLoaded(wall);
    EXPECT_FALSE(guard->CanSee(target)) << "a body behind a wall is seen";
}

TEST_F(GuardTest, ADeletedTargetSendsTheHunterBackToItsPatrol) {
    CQVGuard* guard = StartedGuard();
    ASSERT_NE(guard, nullptr);
    CQVCharacter* target = Body("Target", Vector3(0.0f, 24.0f, -800.0f));
    guard->SetTarget(target);
    guard->SetState(GUARD_HUNT);
    Watch({guard}, GuardEvents());
    g_ActorSystem->DeleteActor(target);
    Seconds(0.1f);
    EXPECT_EQ(guard->Target(), nullptr);
    // Back to the patrol: the body stands at its last node, so the walk back ends at once.
    EXPECT_EQ(Events(), (std::vector<uint32_t>{MSG_ON_GUARD_STOP_HUNT, MSG_ON_GUARD_START_RETURN_TO_PATROL,
                                               MSG_ON_GUARD_STOP_RETURN_TO_PATROL, MSG_ON_GUARD_START_PATROL}));
    EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_PATROL));
}

// A dead type and where the body stands when the delay has passed.
struct DeadCase {
    uint32_t deadType;
    uint32_t state;
    bool bodyKept;
    bool healed;
};

class GuardDeadTypes : public GuardTest, public testing::WithParamInterface<DeadCase> {};

TEST_P(GuardDeadTypes, TheDeadTypeActsAfterTheDelay) {
    const DeadCase c = GetParam();
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 300.0f)});
    ASSERT_NE(guard, nullptr);
    CQVCharacter* body = Start(guard);
    ASSERT_NE(body, nullptr);
    const uint32_t bodyId = body->m_Id, guardId = guard->m_Id;
    Send<uint32_t>(guard, MSG_SET_GUARD_TYPE, GUARD_PATH);
    Send(guard, MSG_SET_GUARD_DEAD_DELAY, 1.0f);
    Send(guard, MSG_SET_GUARD_DEAD_TYPE, c.deadType);
    Send(body, MSG_SET_HEALTH, 0.0f);
    Seconds(0.1f);
    ASSERT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_DEAD));
    Watch({guard}, GuardEvents());
    Seconds(1.2f);
    g_ActorSystem->RunPendingDeletes();
    const std::vector<uint32_t> events = Events();
    CQVActor* stillBody = CQVActorSystem::GetActorById(bodyId);
    EXPECT_EQ(stillBody != nullptr, c.bodyKept);
    EXPECT_EQ(CQVActorSystem::GetActorById(guardId) != nullptr, c.bodyKept);
    if (!c.bodyKept) return;
    EXPECT_EQ(guard->m_State, c.state);
    EXPECT_EQ(static_cast<CQVCharacter*>(stillBody)->m_Health, c.healed ? 80.0f : 0.0f);
    // Spawned on its place the guard walks back first (and is back at once: it stands at its node).
    const bool walkedBack = std::find(events.begin(), events.end(), MSG_ON_GUARD_START_RETURN_TO_PATROL) != events.end();
    EXPECT_EQ(walkedBack, c.deadType == GUARD_DEAD_SPAWN_ON_PLACE);
}

INSTANTIATE_TEST_SUITE_P(Types, GuardDeadTypes,
                         testing::Values(DeadCase{GUARD_DEAD_NON, GUARD_DEAD, true, false},
                                         DeadCase{GUARD_DEAD_DELETE, GUARD_DEAD, false, false},
                                         DeadCase{GUARD_DEAD_SPAWN_ON_ROOT, GUARD_PATROL, true, true},
                                         DeadCase{GUARD_DEAD_SPAWN_RANDOM, GUARD_PATROL, true, true},
                                         DeadCase{GUARD_DEAD_SPAWN_ON_PLACE, GUARD_PATROL, true, true}));

TEST_F(GuardTest, APathHuntedGuardNeverDiesOfHealthLoss) {
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 300.0f)});
    ASSERT_NE(guard, nullptr);
    CQVCharacter* body = Start(guard);
    ASSERT_NE(body, nullptr);
    Send<uint32_t>(guard, MSG_SET_GUARD_TYPE, GUARD_HUNTED);
    Send(body, MSG_SET_HEALTH, 0.0f);
    Seconds(0.5f);
    EXPECT_NE(guard->m_State, static_cast<uint32_t>(GUARD_DEAD));
}

// A sensor volume, a sleeping or waking guard, a distance, a noise level,
// and whether the guard starts hunting.
struct DetectionCase {
    const char* sensor;
    uint32_t state;
    float distance;
    float noise;
    float timeSinceHit;
    bool hunts;
};

class GuardDetection : public GuardTest, public testing::WithParamInterface<DetectionCase> {};

TEST_P(GuardDetection, ACollisionEventOfTheBodyStartsTheHunt) {
    const DetectionCase c = GetParam();
    CQVGuard* guard = StartedGuard();
    ASSERT_NE(guard, nullptr);
    CQVCharacter* body = guard->Body();
    CQVCharacter* other = Body("Other", Vector3(0.0f, 24.0f, -c.distance));
    Seconds(0.1f);
    // The noise the other makes, whatever its motion scales it by.
    other->m_CpEffective[CP_NOISELEVEL] = 1.0f;
    other->m_CpEffective[CP_NOISELEVEL] = c.noise / other->NoiseLevel();
    // A 100-unit sensor of the body (range 100) meets the other's body.
    ColObj& sensor = AddVolume(body, c.sensor, 100.0f, COLOBJ_ACTIVE | COLOBJ_RECEIVES);
    ColObj& touched = AddVolume(other, "Body", 20.0f, COLOBJ_ACTIVE | COLOBJ_SENDS);
    AsLoaded(other);
    guard->m_State = c.state;
    guard->m_TimeSinceHit = c.timeSinceHit;
    const ColObj* pair[2] = {&touched, &sensor};
    body->HandleMessage(MSG_COLLISION_EVENT, Args_Of(pair, sizeof pair));
    EXPECT_EQ(guard->m_State, c.hunts ? static_cast<uint32_t>(GUARD_HUNT) : c.state);
    // A guard that may not notice anyone does not even take the other as its target.
    EXPECT_EQ(guard->Target(), c.timeSinceHit > 10.0f ? other : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Senses, GuardDetection,
    testing::Values(
        // Heard: the noise times the range reaches; asleep, 0.8 of it.
        DetectionCase{"Hear", GUARD_PATROL, 300.0f, 4.0f, 11.0f, true},
        DetectionCase{"Hear", GUARD_PATROL, 300.0f, 2.0f, 11.0f, false},
        DetectionCase{"Hear", GUARD_SLEEP, 300.0f, 3.5f, 11.0f, false},
        DetectionCase{"Hear", GUARD_SLEEP, 300.0f, 4.0f, 11.0f, true},
        // Seen when awake, whatever the noise; asleep, sight counts for nothing.
        DetectionCase{"Vision", GUARD_IDLE, 300.0f, 0.0f, 11.0f, true},
        DetectionCase{"Vision", GUARD_SLEEP, 300.0f, 0.0f, 11.0f, false},
        // A guard that struck less than ten seconds ago ignores it.
        DetectionCase{"Vision", GUARD_PATROL, 300.0f, 0.0f, 5.0f, false},
        // An unnamed kind of sensor hears only.
        DetectionCase{"Other", GUARD_PATROL, 300.0f, 0.0f, 11.0f, false}));

TEST_F(GuardTest, NetworkhuntTakesOnlyACharacter) {
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 300.0f)});
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(Start(guard), nullptr);
    CQVActor* box = Make(CLASS_BASE, "Box");
    Send<uint32_t>(guard, MSG_GUARD_NETWORKHUNT, box->m_Id);
    EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_PATROL));
    EXPECT_EQ(guard->Target(), nullptr);
    CQVCharacter* hunted = Body("Hunted", Vector3(0.0f, 24.0f, -500.0f));
    Send<uint32_t>(guard, MSG_GUARD_NETWORKHUNT, hunted->m_Id);
    EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_HUNT));
    EXPECT_EQ(guard->Target(), hunted);
}

// A level's script and its saved timed messages send the hunt with the
// hunted body's id, the word the message carries.
TEST_F(GuardTest, NetworkhuntFromAScriptCarriesTheHuntedId) {
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 300.0f)});
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(Start(guard), nullptr);
    CQVCharacter* hunted = Body("Hunted", Vector3(0.0f, 24.0f, -500.0f));
    EXPECT_EQ(MessageArgs_Signature(MSG_GUARD_NETWORKHUNT), std::vector<uint32_t>{VT_UINT32});
    const std::string text = "this.guard_networkhunt(" + std::to_string(hunted->m_Id) + ");";
    Script_Init();
    guard->HandleMessage(MSG_EXECUTE_TEXT, Args_Of(text.c_str()));
    g_ScriptExecute = nullptr;
    EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_HUNT));
    EXPECT_EQ(guard->Target(), hunted);
}

TEST_F(GuardTest, ADeletedBodyCountsAsNone) {
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 300.0f)});
    ASSERT_NE(guard, nullptr);
    CQVCharacter* body = Start(guard);
    ASSERT_NE(body, nullptr);
    g_ActorSystem->DeleteActor(body);
    EXPECT_EQ(guard->Body(), nullptr);
    Seconds(0.5f);
    EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_PATROL));
}


// What the inventory is told of the guards' catches: {guard body, caught, moved}.
class CatchReports : public CQVActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id != MSG_COMMAND_SPY) return CQVActor::HandleMessage(id, args);
        const CommandSpyArgs spied = Args_Get<CommandSpyArgs>(args);
        if (spied.id == MSG_GUARD_HIT_CHARACTER) {
            const MessageArgs& block = *spied.args;
            seen.push_back({Args_Get<uint32_t>(block), Args_Get<uint32_t>(block, 4), Args_Get<uint32_t>(block, 8)});
        }
        return 1;
    }
    std::vector<std::vector<uint32_t>> seen;
};

TEST_F(GuardTest, TheThirdCatchMovesTheCaughtToADungeonSpawnAndEveryCatchIsReported) {
    CQVGuard* guard = CatchingGuard();
    ASSERT_NE(guard, nullptr);
    CQVCharacter* body = guard->Body();
    CQVCharacter* caught = Body("Caught", Vector3(0.0f, 24.0f, -40.0f));
    CatchReports reports;
    CQVActor* inventory = CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY);
    ASSERT_NE(inventory, nullptr);
    auto link = std::make_unique<ActorLink>();
    link->SetOwner(inventory);
    link->SetTarget(&reports);
    inventory->m_CommandSpies.push_back(std::move(link));

    for (uint32_t round = 1; round <= 3; ++round) {
        guard->SetTarget(caught);
        guard->SetState(GUARD_HIT);
        EXPECT_EQ(guard->m_CaughtTimer, 5.0f);
        Seconds(4.9f);
        EXPECT_EQ(reports.seen.size(), round - 1);
        Seconds(0.2f);
        ASSERT_EQ(reports.seen.size(), round);
        const uint32_t moved = round == 3 ? 1 : 0;
        EXPECT_EQ(reports.seen.back(), (std::vector<uint32_t>{body->m_Id, caught->m_Id, moved}));
        EXPECT_EQ(caught->m_CaughtCount, round == 3 ? 0u : round);
        guard->SetState(GUARD_PATROL);
    }
    EXPECT_NEAR(caught->GetWorldPosition().x, 1000.0f, 1.0f);
    EXPECT_NEAR(caught->GetWorldPosition().z, 1000.0f, 1.0f);
    inventory->m_CommandSpies.pop_back();
}

// A guard that is hurt right after a catch hunts again at once and may
// catch again before the last catch's five seconds are out: each catch
// counts, and the third still moves the caught.
TEST_F(GuardTest, CatchesInQuickSuccessionEachCount) {
    CQVGuard* guard = CatchingGuard();
    ASSERT_NE(guard, nullptr);
    CQVCharacter* caught = Body("Caught", Vector3(0.0f, 24.0f, -40.0f));
    ASSERT_NE(caught, nullptr);
    guard->SetTarget(caught);
    for (int round = 0; round < 3; ++round) {
        guard->SetState(GUARD_HIT);
        Seconds(2.0f);
        guard->SetState(GUARD_HUNT);
    }
    EXPECT_LT(Vec3_Length(caught->GetWorldPosition() - Vector3(0.0f, 24.0f, -40.0f)), 100.0f)
        << "moved before the last catch's five seconds";
    Seconds(3.1f);
    EXPECT_NEAR(caught->GetWorldPosition().x, 1000.0f, 1.0f) << "the third catch did not move the caught";
    EXPECT_EQ(caught->m_CaughtCount, 0u);
}

// The catches belong to the caught body: a body made later under the id of
// one caught before (as a new level's bodies take the ids of the last
// level's) starts uncaught.
TEST_F(GuardTest, ABodyMadeUnderTheIdOfACaughtOneStartsWithNoCatches) {
    CQVGuard* guard = CatchingGuard();
    ASSERT_NE(guard, nullptr);
    const auto catchOnce = [&](CQVCharacter* caught) {
        guard->SetTarget(caught);
        guard->SetState(GUARD_HIT);
        Seconds(5.1f);
        guard->SetState(GUARD_PATROL);
    };
    CQVCharacter* first = Body("Caught", Vector3(0.0f, 24.0f, -40.0f));
    ASSERT_NE(first, nullptr);
    catchOnce(first);
    catchOnce(first);
    const uint32_t id = first->m_Id;
    g_ActorSystem->DeleteActor(first);
    CQVCharacter* second = Body("Caught", Vector3(0.0f, 24.0f, -40.0f));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->m_Id, id);
    catchOnce(second);
    // Its first catch: it stays about where it was caught, far from the spawn.
    EXPECT_EQ(second->m_CaughtCount, 1u);
    EXPECT_LT(Vec3_Length(second->GetWorldPosition() - Vector3(0.0f, 24.0f, -40.0f)), 100.0f);
}

TEST_F(GuardTest, AHitGivesTheVictimItsMotionsHoldAndEffects) {
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 300.0f)});
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(Start(guard), nullptr);
    CQVCharacter* victim = Body("Victim", Vector3(0.0f, 24.0f, -40.0f));
    Send(guard, MSG_SET_GUARD_HIT_GETHIT_ID, 1u);
    Send(guard, MSG_SET_GUARD_HIT_DAMAGE_ID, 1u);
    Send(guard, MSG_SET_GUARD_HIT_HOLD_TIME, 1.5f);
    Tell(guard, MSG_ADD_GUARD_HIT_EFFECT);
    Send(guard, MSG_SET_GUARD_HIT_EFFECT_TYPE, 12u);
    Send(guard, MSG_SET_GUARD_HIT_EFFECT_VALUE, -20.0f);
    Send(guard, MSG_SET_GUARD_HIT_EFFECT_TIME, 2.0f);
    EXPECT_EQ(Ask<float>(guard, MSG_GET_GUARD_HIT_EFFECT_TIME), 2.0f);
    CharacterSpy& seen = Spy(victim);
    guard->ApplyHit(victim, 0.5f);
    EXPECT_EQ(seen.Texts(MSG_SET_MOVEMENT_34D), (std::vector<std::string>{"Gethit0"}));
    EXPECT_EQ(seen.Texts(MSG_SET_NEXT_MOVEMENT), (std::vector<std::string>{"Damage0"}));
    EXPECT_EQ(seen.Count(MSG_SET_HOLD_TIME), 2u);
    EXPECT_EQ(victim->m_HoldTime, 1.5f);
    ASSERT_EQ(seen.Count(MSG_CHANGE_CPHEALTH), 1u);
    for (const HandledMessage& m : seen.seen) {
        if (m.id == MSG_CHANGE_CPHEALTH) {
            EXPECT_EQ(Character_Float(m.word), -10.0f);
        }
    }
    // Without a victim nothing happens.
    guard->ApplyHit(nullptr, 1.0f);
}

TEST_F(GuardTest, AnAttackCloseByIsQueuedFirstThenTheManoeuvre) {
    CQVGuard* guard = MakeGuard(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 300.0f)});
    ASSERT_NE(guard, nullptr);
    CQVCharacter* body = Start(guard);
    ASSERT_NE(body, nullptr);
    CharacterSpy& seen = Spy(body);
    guard->ChooseAttack(10.0f);
    const std::vector<std::string> pushed = seen.Texts(MSG_MOTIONQUEUE_PUSH_BACK);
    ASSERT_GE(pushed.size(), 5u);
    // No rows: one of the four attacks, drawn anew.
    EXPECT_EQ(pushed[0].rfind("M_Attack", 0), 0u);
    EXPECT_EQ(pushed[1], "M_Back");
    EXPECT_EQ(std::count(pushed.begin() + 2, pushed.end(), pushed[0]), 1);
    EXPECT_EQ(guard->m_AttackReady, 0u);
    EXPECT_GE(guard->m_FightMove, 0);
    EXPECT_LT(guard->m_FightMove, 6);
    // An attack motion arms the hit evaluation only for a fighter.
    Send<uint32_t>(guard, MSG_SET_GUARD_TYPE, GUARD_FIGHTER);
    Text(body, MSG_CALLBACK_MOTION_SET, "M_Attack2");
    EXPECT_EQ(guard->m_AttackEvalCountdown, 0.25f);
    guard->m_AttackEvalCountdown = 1e38f;
    Text(body, MSG_CALLBACK_MOTION_SET, "M_Attack4");
    EXPECT_EQ(guard->m_AttackEvalCountdown, 1e38f);
    Tell(body, MSG_ON_UNLOCK_INPUT);
    EXPECT_EQ(guard->m_AttackReady, 1u);
}

}  // namespace
