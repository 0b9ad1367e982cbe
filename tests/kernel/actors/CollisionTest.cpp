#include "kernel/actors/Collision.h"

#include "kernel/actors/ActorScript.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/SimState.h"
#include "kernel/base/Work.h"
#include "tests/kernel/actors/ActorTestSupport.h"
#include "tests/kernel/actors/AdoptActor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace {

constexpr uint32_t SOLID = COLOBJ_ACTIVE | COLOBJ_SOLID;
constexpr uint32_t BLOCKER = COLOBJ_ACTIVE | COLOBJ_BLOCKS;
constexpr uint32_t CUSTOM_MATERIAL = 1;

struct ReceivedEvent {
    uint32_t actorId;
    const ColObj* first;
    const ColObj* second;
};
std::vector<ReceivedEvent> g_Events;

// Notes the "Collision Event"s that reach it.
class Receiver : public TestClass<TEST_TYPE> {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_COLLISION_EVENT) {
            g_Events.push_back(ReceivedEvent{m_Id, Args_Pointer<ColObj>(id, args, 0),
                                             Args_Pointer<ColObj>(id, args, sizeof(ColObj*))});
        }
        return TestClass::HandleMessage(id, args);
    }
};

// Deletes the actor of g_DeleteOnEvent when a "Collision Event" reaches it,
// as a level's script may on a touch.
uint32_t g_DeleteOnEvent = 0;
class Deleter : public Receiver {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        const int result = Receiver::HandleMessage(id, args);
        if (id == MSG_COLLISION_EVENT && g_DeleteOnEvent)
            g_ActorSystem->DeleteActor(CQVActorSystem::GetActorById(g_DeleteOnEvent));
        return result;
    }
};

class CollisionTest : public ActorSystemFixture {
protected:
    void SetUp() override {
        ActorSystemFixture::SetUp();
        g_Events.clear();
        g_DeleteOnEvent = 0;
        scenery = system->GetActorById(ACTOR_ID_SCENERY);
        group = AdoptActor(new CQVDrawGroupBase, system->FindFreeActorId(1), scenery);
        group->m_BoxMin = Vector3(-1000.0f, -1000.0f, -1000.0f);
        group->m_BoxMax = Vector3(1000.0f, 1000.0f, 1000.0f);
        // No gravity unless a test asks for it: the Environment does not answer.
    }

    // An actor at a place with one collision object, entered into the group
    // as a mover or a static collider.
    template <typename Class = Receiver>
    Class* Body(const Vector3& at, uint32_t type, const Vector3& a, const Vector3& b, uint32_t flags,
                   bool moving) {
        auto* actor = AdoptActor(new Class, system->FindFreeActorId(1), scenery);
        actor->m_Position = at;
        actor->m_PrevPosition = at;
        ColObj object;
        object.type = type;
        object.boxMin = a;
        object.boxMax = b;
        object.flags = flags;
        object.owner = actor;
        actor->m_ColObjs.push_back(object);
        if (moving) actor->m_Flags &= ~ACTOR_STATIC;
        actor->m_DrawGroupId = group->m_DrawGroupId;
        system->AddToDrawGroup(actor, 0);
        return actor;
    }
    Receiver* Sphere(const Vector3& at, float r, uint32_t flags, bool moving = true) {
        return Body(at, COLOBJ_SPHERE, Vector3(0, 0, 0), Vector3(r, 0, 0), flags, moving);
    }
    Receiver* Box(const Vector3& at, float half, uint32_t flags, bool moving = false) {
        return Body(at, COLOBJ_BOX, Vector3(-half, -half, -half), Vector3(half, half, half), flags, moving);
    }

    static Vector3 World(CQVActor* actor) { return actor->GetWorldPosition(); }

    CQVActor* scenery = nullptr;
    CQVDrawGroupBase* group = nullptr;
};

struct SubstepCase {
    float dt;
    uint32_t steps;
    float fraction;
};

class Substeps : public testing::TestWithParam<SubstepCase> {};

TEST_P(Substeps, FollowTheFrameTime) {
    uint32_t steps = 0;
    float fraction = 0.0f;
    Collision_Substeps(GetParam().dt, &steps, &fraction);
    EXPECT_EQ(steps, GetParam().steps);
    EXPECT_FLOAT_EQ(fraction, GetParam().fraction);
}

INSTANTIATE_TEST_SUITE_P(Table, Substeps,
                         testing::Values(SubstepCase{0.02f, 1, 1.0f}, SubstepCase{0.05f, 2, 0.5f},
                                         SubstepCase{0.06f, 2, 1.0f / 3.0f}, SubstepCase{0.0f, 1, 1.0f}));

// Bodies as the pass sees a character's: a solid ball that blocks, tells
// and hears, under the shipped bounds. Where they stand apart, shoulder to
// shoulder, or pressed together two hundred on one spot (the benchmarks'
// crowd), each is paired with each, as without the pile bound: the same
// pairs, the same places after. A pile of them is paired within the bound:
// what the pass looks at and tests grows no faster than the pile, where
// pairing each with each would grow with its square, and each of its balls
// still resolves against the balls of its run.
constexpr uint32_t BALL = COLOBJ_ACTIVE | COLOBJ_SOLID | COLOBJ_BLOCKS | COLOBJ_SENDS | COLOBJ_RECEIVES;
constexpr float BALL_RADIUS = 23.0f;

class CollisionCrowd : public CollisionTest {
protected:
    // count balls within a few units of one another, as a Spawn Point
    // leaves its copies, or on a square grid spacing apart (overlapping
    // their neighbours where spacing is under two radii), or stacked in a
    // column spacing apart, each with a sensor box a room wide, as a
    // character's vision is, if asked.
    std::vector<Receiver*> Crowd(uint32_t count, float spacing, bool sensors = false, bool column = false) {
        std::vector<Receiver*> balls;
        const uint32_t side = static_cast<uint32_t>(std::ceil(std::sqrt(static_cast<float>(count))));
        for (uint32_t i = 0; i < count; ++i) {
            const Vector3 at = column          ? Vector3(0.0f, static_cast<float>(i) * spacing, 0.0f)
                               : spacing > 0.0f ? Vector3(static_cast<float>(i % side) * spacing - 900.0f, 0.0f,
                                                          static_cast<float>(i / side) * spacing - 900.0f)
                                                : Vector3(static_cast<float>(i % 7), 0.0f, static_cast<float>(i % 5));
            Receiver* ball = Sphere(at, BALL_RADIUS, BALL);
            if (sensors) {
                ColObj vision;
                vision.type = COLOBJ_BOX;
                vision.flags = COLOBJ_ACTIVE | COLOBJ_RECEIVES;
                vision.boxMin = Vector3(-500.0f, -150.0f, -500.0f);
                vision.boxMax = Vector3(500.0f, 150.0f, 500.0f);
                ball->m_ColObjs.push_back(vision);
            }
            balls.push_back(ball);
        }
        return balls;
    }

    // Each ball's place, its coordinates' bits side by side.
    static std::vector<std::tuple<float, float, float>> Places(const std::vector<Receiver*>& balls) {
        std::vector<std::tuple<float, float, float>> places;
        for (Receiver* ball : balls) places.emplace_back(World(ball).x, World(ball).y, World(ball).z);
        return places;
    }

};

struct WholeCrowdCase {
    const char* name;
    uint32_t count;
    float spacing;  // 0: on one spot
    bool sensors;
    bool column = false;
};

class CollisionWholeCrowd : public CollisionCrowd, public testing::WithParamInterface<WholeCrowdCase> {};

TEST_P(CollisionWholeCrowd, IsPairedAsWithoutThePileBound) {
    const WholeCrowdCase& c = GetParam();
    const std::vector<Receiver*> balls = Crowd(c.count, c.spacing, c.sensors, c.column);
    const auto run = [&](uint32_t pileWhole) {
        for (Receiver* ball : balls) {
            ball->m_Position = ball->m_PrevPosition;
            ball->InvalidateTransform();
            ball->m_DeltaPosition = Vector3(0, 0, 0);
        }
        g_CollisionLimits.pileWhole = pileWhole;
        system->RunCollisionPass(1.0f / 60.0f);
        return std::make_tuple(Places(balls), g_CollisionStats.pairTests, g_CollisionStats.hits, g_Events.size());
    };
    const auto unbound = run(UINT32_MAX);
    g_Events.clear();
    const auto bound = run(CollisionLimits{}.pileWhole);
    EXPECT_EQ(std::get<1>(bound), std::get<1>(unbound));
    EXPECT_EQ(std::get<2>(bound), std::get<2>(unbound));
    EXPECT_EQ(std::get<3>(bound), std::get<3>(unbound));
    ASSERT_EQ(std::get<0>(bound).size(), std::get<0>(unbound).size());
    for (size_t i = 0; i < balls.size(); ++i) {
        EXPECT_EQ(std::get<0>(bound)[i], std::get<0>(unbound)[i]) << "ball " << i;
    }
    EXPECT_GT(std::get<2>(bound), 0u);
    if (c.spacing == 0.0f) {
        // On one spot each ball meets each in every iteration.
        ASSERT_GT(g_CollisionStats.iterations, 0u);
        EXPECT_GE(g_CollisionStats.pairTests / g_CollisionStats.iterations, c.count * (c.count - 1) / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CollisionWholeCrowd,
    testing::Values(WholeCrowdCase{"TwoHundredOnOneSpot", 200, 0.0f, false},
                    // Shoulder to shoulder, each inside its neighbours, with sensors that make
                    // the grid of all objects a room wide: hundreds share each of its cells.
                    WholeCrowdCase{"ShoulderToShoulderWithSensors", 400, 40.0f, true},
                    WholeCrowdCase{"ShoulderToShoulder", 400, 40.0f, false},
                    // As many as the bound in one cell of the near grid, each inside the
                    // ones above and below it: cheap to resolve, and paired whole.
                    WholeCrowdCase{"ThreeHundredInAColumn", 300, 40.0f, false, true}),
    [](const testing::TestParamInfo<WholeCrowdCase>& info) { return std::string(info.param.name); });

// A grid's cells are dealt by place where its objects stand close, and
// sorted where they stand far apart: a layout comes out the same either
// way, to the bit, where the order of a cell's objects decides what meets
// (the runs of a pile, the share of a cut cell), across the columns on
// either side of 0 and with balls twice on one point.
struct GridOrderCase {
    const char* name;
    uint32_t count;
    float spacing;  // 0: on one spot
    bool sensors;
    bool twins;  // each ball twice, on one point
    CollisionLimits limits;
};

class CollisionGridOrder : public CollisionCrowd, public testing::WithParamInterface<GridOrderCase> {};

TEST_P(CollisionGridOrder, IsTheSameDealtOrSorted) {
    const GridOrderCase& c = GetParam();
    const auto play = [&](uint32_t dealtPlacesPerCell) {
        g_CollisionLimits = c.limits;
        g_CollisionLimits.dealtPlacesPerCell = dealtPlacesPerCell;
        std::vector<Receiver*> balls = Crowd(c.count, c.spacing, c.sensors);
        if (c.twins) {
            const std::vector<Receiver*> twins = Crowd(c.count, c.spacing, c.sensors);
            balls.insert(balls.end(), twins.begin(), twins.end());
        }
        std::vector<std::tuple<std::vector<std::tuple<float, float, float>>, uint32_t, uint32_t, size_t>> frames;
        for (int frame = 0; frame < 2; ++frame) {
            for (Receiver* ball : balls) {
                ball->m_PrevPosition = ball->m_Position;
                ball->m_DeltaPosition = Vector3(0, 0, 0);
            }
            system->RunCollisionPass(1.0f / 60.0f);
            frames.emplace_back(Places(balls), g_CollisionStats.pairTests, g_CollisionStats.hits, g_Events.size());
        }
        return frames;
    };
    const auto dealt = play(CollisionLimits{}.dealtPlacesPerCell);
    TearDown();
    SetUp();
    const auto sorted = play(0);
    ASSERT_EQ(dealt.size(), sorted.size());
    for (size_t frame = 0; frame < dealt.size(); ++frame) {
        EXPECT_EQ(std::get<1>(dealt[frame]), std::get<1>(sorted[frame])) << "frame " << frame;
        EXPECT_EQ(std::get<2>(dealt[frame]), std::get<2>(sorted[frame])) << "frame " << frame;
        EXPECT_EQ(std::get<3>(dealt[frame]), std::get<3>(sorted[frame])) << "frame " << frame;
        EXPECT_EQ(std::get<0>(dealt[frame]), std::get<0>(sorted[frame])) << "frame " << frame;
    }
    EXPECT_GT(std::get<1>(dealt.back()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CollisionGridOrder,
    testing::Values(GridOrderCase{"PileInRuns", 60, 0.0f, false, false, CollisionLimits{1024, 20, 4}},
                    GridOrderCase{"TwinsEitherSideOfZero", 50, 260.0f, false, true, CollisionLimits{}},
                    GridOrderCase{"TwinPileWithSensorsInRuns", 30, 0.0f, true, true, CollisionLimits{1024, 20, 4}},
                    GridOrderCase{"CutPileWithSensors", 40, 0.0f, true, false, CollisionLimits{24, 300, 16}}),
    [](const testing::TestParamInfo<GridOrderCase>& info) { return std::string(info.param.name); });

TEST_F(CollisionCrowd, APileCostsThePassNoMoreThanInProportionToItsBalls) {
    const auto pile = [&](uint32_t count) {
        const std::vector<Receiver*> balls = Crowd(count, 0.0f);
        system->RunCollisionPass(1.0f / 60.0f);
        // Every ball of the pile resolves against its run, not only
        // a share of the pile.
        size_t resolved = 0;
        for (Receiver* ball : balls) resolved += ball->m_SimState && !ball->m_SimState->contacts.empty() ? 1 : 0;
        EXPECT_EQ(resolved, count);
        return g_CollisionStats;
    };
    const CollisionStats small = pile(1000);
    TearDown();
    SetUp();
    const CollisionStats large = pile(4000);
    // Four times the balls, about four times the work (the balls a step
    // leaves free, whose pairs the next step skips, are not quite in
    // proportion), where pairing each with each would be sixteen times.
    EXPECT_LE(large.gridSteps, 9 * small.gridSteps / 2);
    EXPECT_LE(large.pairTests, 9 * small.pairTests / 2);
    // In each of the four cells a ball of the pile covers, in each iteration
    // and the first pass, the cell's pairs stay within those of a whole
    // crowd of the bound, or of runs of the pile's group.
    const CollisionLimits limits;
    const auto most = [&](uint64_t count) {
        const uint64_t cell = std::max<uint64_t>(uint64_t(limits.pileWhole) * (limits.pileWhole - 1) / 2,
                                                 count * (limits.pileGroup - 1) / 2);
        return 4 * (COLLISION_MAX_ITERATIONS + 1) * cell;
    };
    EXPECT_LE(small.pairTests, most(1000));
    EXPECT_LE(small.gridSteps, most(1000));
    EXPECT_LE(large.pairTests, most(4000));
    EXPECT_LE(large.gridSteps, most(4000));
}

// Balls all at one point, as a Spawn Point leaves its copies, played frame
// after frame under the shipped bounds: a crowd the pass pairs whole and a
// pile past it both move apart, fewer of their balls inside one another and
// further from the spot, the pile at least as fast as the crowd. Paired with
// its neighbours in the walk, a pile took one push together and was put
// back where each frame found it, for good.
TEST_F(CollisionCrowd, APileOnOnePointMovesApartFrameByFrameAsACrowdDoes) {
    struct Spread {
        uint64_t overlapping;
        double distance;  // the mean, from the point
    };
    const auto measure = [](const std::vector<Receiver*>& balls) {
        Spread spread{0, 0.0};
        for (size_t i = 0; i < balls.size(); ++i) {
            const Vector3 a = World(balls[i]);
            spread.distance += std::sqrt(double(a.x) * a.x + double(a.z) * a.z) / double(balls.size());
            for (size_t j = i + 1; j < balls.size(); ++j) {
                const Vector3 d = World(balls[j]) - a;
                if (Vec3_LengthSq(d) < 4.0f * BALL_RADIUS * BALL_RADIUS) ++spread.overlapping;
            }
        }
        return spread;
    };
    const auto play = [&](uint32_t count) {
        std::vector<Receiver*> balls;
        for (uint32_t i = 0; i < count; ++i) balls.push_back(Sphere(Vector3(0, 0, 0), BALL_RADIUS, BALL));
        std::vector<Spread> frames{measure(balls)};
        for (int frame = 0; frame < 2; ++frame) {
            for (Receiver* ball : balls) {
                ball->m_PrevPosition = ball->m_Position;
                ball->m_DeltaPosition = Vector3(0, 0, 0);
            }
            system->RunCollisionPass(1.0f / 60.0f);
            frames.push_back(measure(balls));
            const Spread& before = frames[frames.size() - 2];
            EXPECT_LT(frames.back().overlapping, before.overlapping) << count << " balls, frame " << frame;
            EXPECT_GT(frames.back().distance, before.distance) << count << " balls, frame " << frame;
        }
        return frames;
    };
    ASSERT_EQ(CollisionLimits{}.pileWhole, 300u);
    const std::vector<Spread> crowd = play(300);
    TearDown();
    SetUp();
    const std::vector<Spread> pile = play(1000);
    const auto left = [](const std::vector<Spread>& frames) {
        return double(frames.back().overlapping) / double(frames.front().overlapping);
    };
    EXPECT_LE(left(pile), left(crowd));
    EXPECT_GE(pile.back().distance, crowd.back().distance);
}

// Characters as the pass sees them, piled on one spot with the shipped
// bound: a solid ball that tells, and two sensor boxes that hear (the balls
// block nothing here: solids pushed apart are the other pile test's, this
// one is of what the pass tells). Some move, others stand still (static
// colliders); the player's figure moves and is walked last. A crowd within
// the bound is paired whole: each sensor of a moving character hears every
// other ball, each of a still one every moving ball. Past the bound a cell
// pairs whole characters, the player's first: the player hears a share of
// the pile as large as the bound allows, and each sensor of that share
// hears the player and the rest of the share as in a whole crowd. The pass
// stays bounded however high the pile.
struct CharacterPileCase {
    const char* name;
    uint32_t moving, still;  // besides the player
};

class CollisionCharacterPile : public CollisionTest, public testing::WithParamInterface<CharacterPileCase> {
protected:
    Receiver* Character(uint32_t i, bool moving) {
        auto* actor = AdoptActor(new Receiver, system->FindFreeActorId(1), scenery);
        // Within a few units of one another, as a Spawn Point leaves its copies.
        actor->m_Position = Vector3(static_cast<float>(i % 7), 23.0f, static_cast<float>(i % 5));
        actor->m_PrevPosition = actor->m_Position;
        ColObj ball;
        ball.type = COLOBJ_SPHERE;
        ball.flags = COLOBJ_ACTIVE | COLOBJ_SOLID | COLOBJ_SENDS;
        ball.boxMax = Vector3(23.0f, 0.0f, 0.0f);
        actor->m_ColObjs.push_back(ball);
        for (float half : {500.0f, 300.0f}) {
            ColObj sensor;
            sensor.type = COLOBJ_BOX;
            sensor.flags = COLOBJ_ACTIVE | COLOBJ_RECEIVES;
            sensor.boxMin = Vector3(-half, -150.0f, -half);
            sensor.boxMax = Vector3(half, 150.0f, half);
            actor->m_ColObjs.push_back(sensor);
        }
        if (moving) actor->m_Flags &= ~ACTOR_STATIC;
        actor->m_DrawGroupId = group->m_DrawGroupId;
        system->AddToDrawGroup(actor, 0);
        return actor;
    }
};

TEST_P(CollisionCharacterPile, TellsThePlayerAndTheCharactersAboutIt) {
    const CharacterPileCase& c = GetParam();
    ASSERT_EQ(g_CollisionLimits.cellPaired, CollisionLimits{}.cellPaired);
    const size_t bound = g_CollisionLimits.cellPaired;
    std::vector<Receiver*> characters;
    for (uint32_t i = 0; i < c.moving + c.still; ++i) characters.push_back(Character(i, i < c.moving));
    Receiver* player = Character(c.moving + c.still, true);
    player->m_Flags |= ACTOR_MASTER;
    characters.push_back(player);
    const bool whole = 3 * characters.size() <= bound;

    system->RunCollisionPass(1.0f / 60.0f);

    // What each sensor heard: the balls, each once.
    std::map<const ColObj*, std::set<const ColObj*>> heard;
    for (const ReceivedEvent& e : g_Events) {
        ASSERT_TRUE(e.first->flags & COLOBJ_SENDS);
        ASSERT_EQ(e.second->owner->m_Id, e.actorId);
        ASSERT_TRUE(heard[e.second].insert(e.first).second) << "a sensor heard a ball twice";
    }
    const auto ballOf = [](const CQVActor* actor) { return &actor->m_ColObjs[0]; };
    const auto moving = [](const ColObj* object) { return !(object->owner->m_Flags & ACTOR_STATIC); };
    // The balls the player hears, and its own: the share of the pile that is paired.
    std::set<const ColObj*> share = heard[&player->m_ColObjs[1]];
    EXPECT_TRUE(heard[&player->m_ColObjs[2]] == share) << "the player's sensors heard apart";
    share.insert(ballOf(player));
    const size_t others = characters.size() - 1;
    EXPECT_GE(share.size() - 1, whole ? others : std::min(others, bound / 3 - 1));
    size_t hearing = 0, amiss = 0;
    uint32_t firstAmiss = 0;
    for (const auto& [sensor, balls] : heard) {
        if (balls.empty()) continue;
        ++hearing;
        std::set<const ColObj*> expected;
        for (const ColObj* ball : share) {
            if (ball->owner != sensor->owner && (moving(sensor) || moving(ball))) expected.insert(ball);
        }
        if (balls != expected && amiss++ == 0) firstAmiss = sensor->owner->m_Id;
    }
    EXPECT_EQ(amiss, 0u) << "sensors that heard other than the share, the first of character " << firstAmiss;
    if (whole) {
        EXPECT_EQ(hearing, 2 * characters.size());
        const size_t all = c.moving + 1;
        EXPECT_EQ(g_Events.size(), 2 * all * (all - 1 + c.still) + 2 * c.still * all);
    } else {
        // A bounded share of the pile, not all of it and not none.
        EXPECT_GE(hearing, 2 * std::min(others, bound / 3 - 1));
        EXPECT_LE(g_Events.size(), bound * bound / 2);
    }
    EXPECT_LE(g_CollisionStats.pairTests, (COLLISION_MAX_ITERATIONS + 1) * 4 * bound * bound / 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, CollisionCharacterPile,
                         testing::Values(CharacterPileCase{"ACrowd", 60, 40},
                                         CharacterPileCase{"APileOfMovingOnes", 400, 0},
                                         CharacterPileCase{"APileMostlyStill", 60, 400}),
                         [](const testing::TestParamInfo<CharacterPileCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CollisionTest, ASolidIsPushedOutOfWhatBlocksIt) {
    Receiver* box = Box(Vector3(0, 0, 0), 10.0f, BLOCKER);
    Receiver* ball = Sphere(Vector3(0, 12, 0), 5.0f, SOLID);
    box->m_ColObjs[0].physique = CUSTOM_MATERIAL;
    ball->m_ColObjs[0].physique = CUSTOM_MATERIAL;
    ball->m_DeltaPosition = Vector3(0, -10, 0);
    system->RunCollisionPass(0.02f);
    EXPECT_NEAR(World(ball).y, 15.0f, 0.01f);
    // The material of neither bounces: the speed into the box is gone.
    EXPECT_NEAR(ball->m_DeltaPosition.y, 0.0f, 1e-4f);
    EXPECT_EQ(g_CollisionStats.hits, 1u);
    EXPECT_FALSE(ball->m_Flags & ACTOR_CONTACTED);
    // The contact the body keeps: its push out of the box and the box's face, a unit normal.
    ASSERT_EQ(ball->m_SimState->contacts.size(), 1u);
    float record[9];
    std::memcpy(record, ball->m_SimState->contacts[0].words, sizeof record);
    EXPECT_NEAR(record[1], 3.0f, 0.01f);
    EXPECT_FLOAT_EQ(record[3], 0.0f);
    EXPECT_FLOAT_EQ(record[4], 1.0f);
    EXPECT_FLOAT_EQ(record[5], 0.0f);
}

TEST_F(CollisionTest, OwnObjectsAndExcludedGroupsNeverMeet) {
    Receiver* twin = Sphere(Vector3(0, 0, 0), 5.0f, SOLID | COLOBJ_BLOCKS);
    ColObj second = twin->m_ColObjs[0];
    twin->m_ColObjs.push_back(second);
    Receiver* other = Sphere(Vector3(50, 0, 0), 5.0f, SOLID);
    Receiver* blocker = Sphere(Vector3(54, 0, 0), 5.0f, BLOCKER);
    other->m_ColObjs[0].groupsExclude = 2;
    blocker->m_ColObjs[0].groups = 2;
    system->RunCollisionPass(0.02f);
    EXPECT_EQ(g_CollisionStats.hits, 0u);
    EXPECT_EQ(World(other).x, 50.0f);
    // Without the exclusion they meet.
    other->m_ColObjs[0].groupsExclude = 0;
    blocker->m_ColObjs[0].groupsReceive = 1;
    system->RunCollisionPass(0.02f);
    EXPECT_EQ(g_CollisionStats.hits, 1u);
    EXPECT_LT(World(other).x, 50.0f);
}

TEST_F(CollisionTest, ATriggerReportsOncePerFrame) {
    // A trigger volume of the editor (subtype 3) is a mover of the active list.
    Receiver* trigger = Sphere(Vector3(0, 0, 0), 5.0f, COLOBJ_ACTIVE | COLOBJ_TRIGGER | COLOBJ_TRIGGERED);
    Receiver* box = Box(Vector3(3, 0, 0), 4.0f, COLOBJ_ACTIVE | COLOBJ_RECEIVES);
    auto toBox = [&] {
        std::vector<ReceivedEvent> events;
        for (const ReceivedEvent& e : g_Events) {
            if (e.actorId == box->m_Id) events.push_back(e);
        }
        return events;
    };
    system->RunCollisionPass(0.05f);  // two substeps
    EXPECT_EQ(g_CollisionStats.substeps, 2u);
    ASSERT_EQ(toBox().size(), 1u);
    EXPECT_EQ(toBox()[0].first, &trigger->m_ColObjs[0]);
    EXPECT_EQ(toBox()[0].second, &box->m_ColObjs[0]);
    system->RunCollisionPass(0.05f);
    EXPECT_EQ(toBox().size(), 2u);
}

// The pass of a large world takes a good part of a second: a quit asked
// for ends it after the step it is in, and the steps left (with the events
// only the last one finds) are not done.
TEST_F(CollisionTest, AQuitAskedEndsThePassAfterItsStep) {
    Sphere(Vector3(0, 0, 0), 5.0f, COLOBJ_ACTIVE | COLOBJ_TRIGGER | COLOBJ_TRIGGERED);
    Box(Vector3(3, 0, 0), 4.0f, COLOBJ_ACTIVE | COLOBJ_RECEIVES);
    system->RunCollisionPass(0.05f);  // two substeps
    const uint32_t whole = g_CollisionStats.pairTests;
    EXPECT_FALSE(g_Events.empty());
    g_Events.clear();
    static bool quit;
    quit = true;
    Work_SetQuitCheck([] { return quit; });
    Work_Add(WORK_POLL_UNITS);
    system->RunCollisionPass(0.05f);
    Work_SetQuitCheck(nullptr);
    Work_ResetQuit();
    EXPECT_GT(whole, 0u);
    EXPECT_LT(g_CollisionStats.pairTests, whole);
    EXPECT_TRUE(g_Events.empty());
}

// The trigger touches two boxes; the first box's owner deletes the trigger
// when told. The second box's event names the trigger's object, which no
// longer exists: it is not delivered.
TEST_F(CollisionTest, AnEventNeverHandsOnTheObjectOfADeletedActor) {
    Receiver* trigger = Sphere(Vector3(0, 0, 0), 5.0f, COLOBJ_ACTIVE | COLOBJ_TRIGGER | COLOBJ_TRIGGERED);
    auto* first = Body<Deleter>(Vector3(3, 0, 0), COLOBJ_BOX, Vector3(-4, -4, -4), Vector3(4, 4, 4),
                                COLOBJ_ACTIVE | COLOBJ_RECEIVES, false);
    Receiver* second = Box(Vector3(-3, 0, 0), 4.0f, COLOBJ_ACTIVE | COLOBJ_RECEIVES);
    g_DeleteOnEvent = trigger->m_Id;
    system->RunCollisionPass(0.02f);
    ASSERT_EQ(g_Events.size(), 1u);
    EXPECT_EQ(g_Events[0].actorId, first->m_Id);
    EXPECT_EQ(CQVActorSystem::GetActorById(g_DeleteOnEvent), nullptr);
    (void)second;
}

// A body whose base step never runs (here none runs) is pressed into a wall
// every frame: its recorded contacts are those of the last pass, not all.
TEST_F(CollisionTest, ABodysContactsHoldOnePassAtMost) {
    Box(Vector3(0, 0, 0), 10.0f, BLOCKER);
    Receiver* ball = Sphere(Vector3(0, 12, 0), 5.0f, SOLID);
    ASSERT_NE(ball->m_SimState, nullptr);  // a mover's, made when it entered its group
    for (int frame = 0; frame < 50; ++frame) {
        ball->m_Position = Vector3(0, 12, 0);
        ball->InvalidateTransform();
        system->RunCollisionPass(0.02f);
    }
    EXPECT_EQ(ball->m_SimState->contacts.size(), 1u);
    EXPECT_EQ(ball->m_SimState->contactCount, 1u);
}

// Gravity without an Environment: 9.81 world units per second squared
// (times the world unit and the pass's factor 1.8), then a little drag.
TEST_F(CollisionTest, AFallingBodyTakesTheDefaultGravity) {
    Receiver* ball = Sphere(Vector3(0, 100, 0), 1.0f, SOLID);
    ball->m_Flags |= ACTOR_SIMULATED;
    ball->m_SimParams = new SimParams;
    g_CollisionWorldUnit = 1.0f;
    g_GlobalClock.dt = 0.02f;
    system->RunCollisionPass(0.02f);
    g_CollisionWorldUnit = 100.0f;
    const float fall = 9.81f * 0.02f * 1.8f;
    const float drag = 0.02f * 1.0f * 0.0005f * fall;  // default air resistance 1.0, drag 1 per axis
    EXPECT_NEAR(ball->m_DeltaPosition.y, -fall * (1.0f - drag), 1e-6f);
}

TEST_F(CollisionTest, CommandsOfAnObjectAreQueuedToBothOwners) {
    Receiver* sender = Sphere(Vector3(0, 0, 0), 5.0f, COLOBJ_ACTIVE | COLOBJ_SENDS | COLOBJ_SOLID);
    Receiver* listener = Sphere(Vector3(6, 0, 0), 5.0f, COLOBJ_ACTIVE | COLOBJ_RECEIVES, false);
    auto command = [](uint32_t id, uint32_t value) {
        std::vector<uint8_t> bytes(8);
        std::memcpy(bytes.data(), &id, 4);
        std::memcpy(bytes.data() + 4, &value, 4);
        return bytes;
    };
    sender->m_ColObjs[0].commandToOther = command(MSG_SET_DIFFICULTY_LEVEL, 7);
    sender->m_ColObjs[0].commandToSelf = command(MSG_SET_ENABLED, 0);
    g_Seen.clear();
    system->RunCollisionPass(0.02f);
    // The event, then the command to the other, then the one to itself; all after the substeps.
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (const SeenMessage& s : g_Seen) {
        if (s.id == MSG_COLLISION_EVENT || s.id == MSG_SET_DIFFICULTY_LEVEL || s.id == MSG_SET_ENABLED) {
            seen.emplace_back(s.actorId, s.id);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{listener->m_Id, MSG_COLLISION_EVENT},
                                                                {listener->m_Id, MSG_SET_DIFFICULTY_LEVEL},
                                                                {sender->m_Id, MSG_SET_ENABLED}}));
    EXPECT_EQ(g_CollisionStats.delivered, 3u);
}

TEST_F(CollisionTest, FullFrictionStopsABodyDead) {
    g_PhysicsMaterials[CUSTOM_MATERIAL].Friction = 1.0f;
    g_PhysicsMaterials[CUSTOM_MATERIAL].Bounce = 0.5f;
    Receiver* ground = Box(Vector3(0, 0, 0), 10.0f, BLOCKER);
    Receiver* ball = Sphere(Vector3(0, 14, 0), 5.0f, SOLID);
    ground->m_ColObjs[0].physique = CUSTOM_MATERIAL;
    ball->m_ColObjs[0].physique = CUSTOM_MATERIAL;
    ball->m_DeltaPosition = Vector3(30, -20, 0);
    system->RunCollisionPass(0.02f);
    EXPECT_EQ(ball->m_DeltaPosition.x, 0.0f);
    EXPECT_EQ(ball->m_DeltaPosition.y, 0.0f);

    // Half friction keeps half the sliding speed and bounces off the surface.
    g_PhysicsMaterials[CUSTOM_MATERIAL].Friction = std::sqrt(0.5f);
    ball->m_Position = Vector3(0, 14, 0);
    ball->InvalidateTransform();
    ball->m_DeltaPosition = Vector3(30, -20, 0);
    system->RunCollisionPass(0.02f);
    EXPECT_NEAR(ball->m_DeltaPosition.x, 15.0f, 1e-3f);
    EXPECT_NEAR(ball->m_DeltaPosition.y, 5.0f, 1e-3f);
}

TEST_F(CollisionTest, AWedgedBodyGoesBackToTheFramesStart) {
    // Walls on four sides, each 3 into the ball: no single push frees it.
    for (const Vector3& at : {Vector3(-7, 0, 0), Vector3(7, 0, 0), Vector3(0, -7, 0), Vector3(0, 7, 0)}) {
        Box(at, 5.0f, BLOCKER);
    }
    Receiver* ball = Sphere(Vector3(0, 0, 0), 5.0f, SOLID);
    ball->m_PrevPosition = Vector3(0, 30, 0);
    ball->m_DeltaPosition = Vector3(0, -3, 0);
    g_Seen.clear();
    system->RunCollisionPass(0.02f);
    EXPECT_EQ(g_CollisionStats.iterations, COLLISION_MAX_ITERATIONS);
    EXPECT_EQ(World(ball).y, 30.0f);
    EXPECT_EQ(ball->m_DeltaPosition.y, 0.0f);
    ASSERT_FALSE(SeenBy(ball).empty());
    EXPECT_EQ(SeenBy(ball).back(), MSG_COLLISION_STUCK);
    EXPECT_FALSE(ball->m_Flags & ACTOR_CONTACTED);
}

TEST_F(CollisionTest, TwoBodiesTouchingByAHairFarOutAreNotPutBack) {
    // Far from the origin a float steps by about 0.0002: two bodies
    // overlapping by 0.00005 cannot be pushed apart, and both also stand
    // 0.5 deep in the floor, which they can be pushed out of.
    group->m_BoxMax = Vector3(5000.0f, 1000.0f, 1000.0f);
    Box(Vector3(3000, -10, 0), 10.0f, BLOCKER);
    Receiver* left = Sphere(Vector3(3000.0f, 4.5f, 0), 5.00005f, SOLID | COLOBJ_BLOCKS);
    Receiver* right = Sphere(Vector3(3010.0f, 4.5f, 0), 5.0f, SOLID | COLOBJ_BLOCKS);
    for (Receiver* body : {left, right}) body->m_PrevPosition = body->m_Position + Vector3(0, 0, -2);
    g_Seen.clear();
    system->RunCollisionPass(0.02f);
    EXPECT_LT(g_CollisionStats.iterations, COLLISION_MAX_ITERATIONS);
    for (Receiver* body : {left, right}) {
        EXPECT_NEAR(World(body).y, 5.0f, 0.01f) << "still in the floor";
        EXPECT_EQ(World(body).z, 0.0f) << "put back where the frame found it";
        for (uint32_t seen : SeenBy(body)) EXPECT_NE(seen, MSG_COLLISION_STUCK);
    }
}

TEST_F(CollisionTest, TwoSolidsShareThePushByMass) {
    Receiver* light = Sphere(Vector3(0, 0, 0), 5.0f, SOLID | COLOBJ_BLOCKS);
    Receiver* heavy = Sphere(Vector3(8, 0, 0), 5.0f, SOLID | COLOBJ_BLOCKS);
    heavy->m_SimParams = new SimParams;
    const float mass = 3.0f;
    std::memcpy(&heavy->m_SimParams->words[1], &mass, 4);
    system->RunCollisionPass(0.02f);
    // An overlap of 2: the light one moves 1.5, the heavy one 0.5.
    EXPECT_NEAR(World(light).x, -1.5f, 1e-3f);
    EXPECT_NEAR(World(heavy).x, 8.5f, 1e-3f);
}

TEST_F(CollisionTest, ASimulatedBodyFallsAndComesToRest) {
    Receiver* ground = Box(Vector3(0, -10, 0), 10.0f, BLOCKER);
    (void)ground;
    Receiver* ball = Sphere(Vector3(0, 2, 0), 1.0f, SOLID);
    ball->m_Flags |= ACTOR_SIMULATED;
    ball->m_SimParams = new SimParams;
    ball->m_SimParams->words[0] = 1;  // a style with states
    g_Seen.clear();
    // Gravity comes from the Environment; here a world unit of 1 and the default 9.81.
    g_CollisionWorldUnit = 1.0f;
    float lowest = 1e9f;
    for (int frame = 0; frame < 120; ++frame) {
        g_GlobalClock.dt = 1.0f / 60.0f;
        system->RunCollisionPass(1.0f / 60.0f);
        lowest = std::min(lowest, World(ball).y);
    }
    g_CollisionWorldUnit = 100.0f;
    EXPECT_GE(lowest, 0.99f);       // never sinks into the ground
    EXPECT_NEAR(World(ball).y, 1.0f, 0.01f);
    EXPECT_EQ(ball->m_SimParams->words[SIM_WORD_STATE], SIM_STATE_SLIDING);
    const std::vector<uint32_t> seen = SeenBy(ball);
    EXPECT_NE(std::find(seen.begin(), seen.end(), MSG_ON_SIM_FREE_STOP), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), MSG_ON_SIM_SLIDE_START), seen.end());
    // Slow enough on the ground: it asked to stop simulating.
    EXPECT_NE(ball->FindTimedMessage(MSG_STOP_SIMULATE), nullptr);
}

// The scripts a bounce ran, with the actor each was given as its caller.
std::vector<std::pair<const CQVScript*, const CQVActor*>> g_BounceRuns;
int RecordBounceRun(CQVScript* script, CQVActor* caller) {
    g_BounceRuns.emplace_back(script, caller);
    return 1;
}

// A fast fall onto the ground, with the events on or off: a bounce runs the
// body's scripts bound to "On Sim Bounce" with what it hit, and no other.
TEST_F(CollisionTest, ABounceRunsTheBodysBounceScriptsWithWhatItHit) {
    for (const bool events : {true, false}) {
        Receiver* ground = Box(Vector3(0, -10, 0), 10.0f, BLOCKER);
        Receiver* ball = Sphere(Vector3(0, 2, 0), 1.0f, SOLID);
        ball->m_Flags |= ACTOR_SIMULATED;
        ball->m_SimParams = new SimParams;
        ball->m_SimParams->words[0] = 1;  // a style with states
        if (!events) ball->m_SimParams->words[SIM_WORD_FLAGS] &= ~SIM_FLAG_EVENTS;
        ball->m_DeltaPosition = Vector3(0, -300, 0);
        for (const uint32_t bound : {uint32_t{MSG_ON_SIM_BOUNCE}, uint32_t{MSG_ON_SIM_FREE_STOP}}) {
            CQVScript script;
            script.boundMessage = bound;
            ball->m_Scripts.push_back(script);
        }
        g_BounceRuns.clear();
        g_ScriptExecute = &RecordBounceRun;
        g_GlobalClock.dt = 1.0f / 60.0f;
        system->RunCollisionPass(1.0f / 60.0f);
        g_ScriptExecute = nullptr;
        EXPECT_GT(ball->m_DeltaPosition.y, 0.0f) << "it bounced";
        EXPECT_EQ(ball->m_SimParams->words[SIM_WORD_STATE], SIM_STATE_FREE);
        if (events) {
            ASSERT_EQ(g_BounceRuns.size(), 1u);
            EXPECT_EQ(g_BounceRuns[0].first, &ball->m_Scripts[0]);
            EXPECT_EQ(g_BounceRuns[0].second, ground);
        } else {
            EXPECT_TRUE(g_BounceRuns.empty());
        }
        system->DeleteActor(ball);
        system->DeleteActor(ground);
    }
}

// A bounce script may change its body's list of scripts as it runs (here:
// the list grows, and its records move): the bounce goes on through the
// list as it then stands, and runs each of its bounce scripts once.
int GrowTheListOnBounce(CQVScript* script, CQVActor* caller) {
    g_BounceRuns.emplace_back(script, caller);
    CQVActor* body = script->owner;
    for (int i = 0; i < 16; ++i) body->m_Scripts.emplace_back();
    return 1;
}

TEST_F(CollisionTest, ABounceScriptThatChangesItsBodysScriptsLeavesTheOthersToRun) {
    Receiver* ground = Box(Vector3(0, -10, 0), 10.0f, BLOCKER);
    Receiver* ball = Sphere(Vector3(0, 2, 0), 1.0f, SOLID);
    ball->m_Flags |= ACTOR_SIMULATED;
    ball->m_SimParams = new SimParams;
    ball->m_SimParams->words[0] = 1;  // a style with states
    ball->m_DeltaPosition = Vector3(0, -300, 0);
    for (const char* name : {"First", "Second"}) {
        CQVScript script;
        script.name = name;
        script.boundMessage = MSG_ON_SIM_BOUNCE;
        script.owner = ball;
        ball->m_Scripts.push_back(script);
    }
    ball->m_Scripts.shrink_to_fit();
    g_BounceRuns.clear();
    g_ScriptExecute = &GrowTheListOnBounce;
    g_GlobalClock.dt = 1.0f / 60.0f;
    system->RunCollisionPass(1.0f / 60.0f);
    g_ScriptExecute = nullptr;
    ASSERT_EQ(g_BounceRuns.size(), 2u);
    EXPECT_EQ(g_BounceRuns[0].second, ground);
    EXPECT_EQ(g_BounceRuns[1].second, ground);
    EXPECT_EQ(ball->m_Scripts.size(), 34u);
}

// A body at rest touched, and one starting to simulate, with the events on
// or off: the event each raises about itself, and the state it is left in.
struct SimEventCase {
    const char* name;
    uint32_t state;  // 2 resting, 4 starting
    float height;    // of a ball of radius 1 over the ground's top
    int passes;
    uint32_t event;
    uint32_t after;
};

class SimEvents : public CollisionTest, public testing::WithParamInterface<std::tuple<SimEventCase, bool>> {};

TEST_P(SimEvents, TheBodyRaisesItsEventWhenTheyAreOn) {
    const auto& [c, events] = GetParam();
    Box(Vector3(0, -10, 0), 10.0f, BLOCKER);
    Receiver* ball = Sphere(Vector3(0, c.height, 0), 1.0f, SOLID);
    ball->m_Flags |= ACTOR_SIMULATED;
    ball->m_SimParams = new SimParams;
    ball->m_SimParams->words[0] = 1;  // a style with states
    ball->m_SimParams->words[SIM_WORD_STATE] = c.state;
    if (!events) ball->m_SimParams->words[SIM_WORD_FLAGS] &= ~SIM_FLAG_EVENTS;
    g_Seen.clear();
    for (int pass = 0; pass < c.passes; ++pass) {
        g_GlobalClock.dt = 1.0f / 60.0f;
        system->RunCollisionPass(1.0f / 60.0f);
    }
    const std::vector<uint32_t> seen = SeenBy(ball);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), c.event), events ? 1 : 0) << c.name;
    EXPECT_EQ(ball->m_SimParams->words[SIM_WORD_STATE], c.after) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SimEvents,
    testing::Combine(testing::Values(SimEventCase{"RestStop", SIM_STATE_RESTING, 0.5f, 1, MSG_ON_SIM_REST_STOP, 4},
                                     SimEventCase{"FreeStart", 4, 50.0f, 2, MSG_ON_SIM_FREE_START, SIM_STATE_FREE}),
                     testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<SimEventCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "On" : "Off");
    });

TEST_F(CollisionTest, RaysHitTheNearestMatchingObjectAhead) {
    Box(Vector3(50, 0, 0), 5.0f, BLOCKER);
    Receiver* near = Box(Vector3(20, 0, 0), 5.0f, BLOCKER);
    Receiver* behind = Sphere(Vector3(-20, 0, 0), 5.0f, BLOCKER);
    (void)behind;
    system->RunCollisionPass(0.02f);  // world volumes
    const RayFilter all{1, 1, 0};
    Vector3 point, normal;
    ColObj* hit = system->RayCast(all, Vector3(0, 0, 0), Vector3(100, 0, 0), &point, &normal);
    ASSERT_EQ(hit, &near->m_ColObjs[0]);
    EXPECT_NEAR(point.x, 15.0f, 1e-4f);
    EXPECT_NEAR(normal.x, -1.0f, 1e-4f);
    // Nothing within reach: the end point comes back.
    EXPECT_EQ(system->RayCast(all, Vector3(0, 0, 0), Vector3(10, 0, 0), &point, nullptr), nullptr);
    EXPECT_EQ(point.x, 10.0f);
    // A filter the objects do not receive.
    EXPECT_EQ(system->RayCast(RayFilter{4, 4, 0}, Vector3(0, 0, 0), Vector3(100, 0, 0), nullptr, nullptr), nullptr);
    EXPECT_EQ(system->RayCast(RayFilter{1, 1, 1}, Vector3(0, 0, 0), Vector3(100, 0, 0), nullptr, nullptr), nullptr);
}

// Rays among a crowd of spheres, near the origin and far out (where a hit
// point's rounding is largest), ending short of a sphere, just inside one,
// through the middle of the crowd: each finds what a test of every sphere
// along it finds.
TEST_F(CollisionTest, RaysAmongManySpheresFindTheNearestAlongThem) {
    group->m_BoxMin = Vector3(-9000.0f, -1000.0f, -1000.0f);
    group->m_BoxMax = Vector3(9000.0f, 1000.0f, 1000.0f);
    std::vector<Receiver*> spheres;
    for (const float originX : {0.0f, 8000.0f}) {
        for (int i = 0; i < 60; ++i) {
            const Vector3 at(originX + static_cast<float>((i * 37) % 200) - 100.0f, static_cast<float>((i * 11) % 9),
                             static_cast<float>((i * 53) % 200) - 100.0f);
            spheres.push_back(Sphere(at, 5.0f + static_cast<float>(i % 4), BLOCKER));
        }
    }
    system->RunCollisionPass(0.02f);  // world volumes
    const RayFilter all{1, 1, 0};
    for (const float originX : {0.0f, 8000.0f}) {
        for (int r = 0; r < 40; ++r) {
            const float angle = static_cast<float>(r) * 0.61f;
            const Vector3 from(originX - 150.0f * std::cos(angle), 4.0f, -150.0f * std::sin(angle));
            // Every fourth ray stops 0.01 short of or 0.01 into the first sphere it would meet.
            Vector3 to(originX + 150.0f * std::cos(angle), 4.0f, 150.0f * std::sin(angle));
            const Vector3 direction = Vec3_Normalized(to - from);
            const auto nearest = [&](const Vector3& end, float* distance) {
                const Receiver* found = nullptr;
                *distance = Vec3_Length(end - from);
                for (const Receiver* s : spheres) {
                    const ColObj& o = s->m_ColObjs[0];
                    Vector3 p;
                    if (!Ray_IntersectSphere(from, direction, o.worldMin, o.worldMax.x, &p, nullptr)) continue;
                    if (Vec3_Dot(p - from, direction) < 0.0f || Vec3_Length(p - from) >= *distance) continue;
                    *distance = Vec3_Length(p - from);
                    found = s;
                }
                return found;
            };
            float first = 0.0f;
            if (r % 4 == 1 && nearest(to, &first)) to = from + direction * (first - 0.01f);
            if (r % 4 == 2 && nearest(to, &first)) to = from + direction * (first + 0.01f);
            float distance = 0.0f;
            const Receiver* expected = nearest(to, &distance);
            const ColObj* hit = system->RayCast(all, from, to, nullptr, nullptr);
            EXPECT_EQ(hit ? hit->owner : nullptr, expected) << "ray " << r << " at " << originX;
        }
    }
}

// A walkable surface at height 0 of the owner's mesh, 100 x 100 around its origin.
int FlatGround(uint32_t, uint32_t, const Vector3& p, Vector3* point, Vector3* normal, uint32_t* cache) {
    if (std::fabs(p.x) > 50.0f || std::fabs(p.z) > 50.0f) return 0;
    *point = Vector3(p.x, 0.0f, p.z);
    *normal = Vector3(0.0f, 1.0f, 0.0f);
    if (cache) *cache = 1;
    return 1;
}

int GroundBounds(uint32_t, Vector3* min, Vector3* max) {
    *min = Vector3(-50.0f, -100.0f, -50.0f);
    *max = Vector3(50.0f, 1.0f, 50.0f);
    return 1;
}

struct GroundCase {
    const char* name;
    float y;           // the ball's centre; the ground's surface is at 10
    Vector3 velocity;
    Vector3 end;
};

class GroundContact : public CollisionTest, public testing::WithParamInterface<GroundCase> {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        g_CollisionMeshCalls.findGround = &FlatGround;
        g_CollisionMeshCalls.getBounds = &GroundBounds;
    }
    void TearDown() override {
        g_CollisionMeshCalls = CollisionMeshCalls{};
        CollisionTest::TearDown();
    }
};

TEST_P(GroundContact, KeepsSpheresOnTheWalkableSurface) {
    const GroundCase& c = GetParam();
    Receiver* ground = Body(Vector3(0, 10, 0), COLOBJ_GROUND, Vector3(0, 0, 0), Vector3(0, 0, 0), BLOCKER, false);
    ground->m_ColObjs[0].meshItem = 7;
    Receiver* ball = Sphere(Vector3(0, c.y, 0), 5.0f, SOLID);
    ball->m_DeltaPosition = c.velocity;
    system->RunCollisionPass(0.02f);
    const Vector3 at = World(ball);
    EXPECT_NEAR(at.x, c.end.x, 1e-3f);
    EXPECT_NEAR(at.y, c.end.y, 1e-3f);
}

// World unit 100: a sphere more than 40 below the surface has fallen through.
INSTANTIATE_TEST_SUITE_P(
    Table, GroundContact,
    testing::Values(GroundCase{"Above", 16.0f, Vector3(0, 0, 0), Vector3(0, 16, 0)},
                    GroundCase{"Touching", 13.0f, Vector3(0, 0, 0), Vector3(0, 15.0001f, 0)},
                    GroundCase{"SunkSlow", 5.0f, Vector3(0, -1, 0), Vector3(0, 11, 0)},
                    GroundCase{"SunkMoving", 5.0f, Vector3(20, 0, 0), Vector3(-6, 5, 0)},
                    GroundCase{"FallenThrough", -35.0f, Vector3(0, 0, 0), Vector3(0, -35, 0)}),
    [](const testing::TestParamInfo<GroundCase>& info) { return std::string(info.param.name); });

TEST(CollisionQueue, GrowsByDoubling) {
    Collision_Reset();
    CollisionQueue& queue = g_CollisionQueue;
    ASSERT_EQ(CollisionQueue_Reserve(4), 1);
    EXPECT_EQ(queue.capacity, 16u);
    queue.used = 16;
    ASSERT_EQ(CollisionQueue_Reserve(4), 1);
    EXPECT_EQ(queue.capacity, 32u);
    queue.used = 32;
    ASSERT_EQ(CollisionQueue_Reserve(100), 1);
    EXPECT_EQ(queue.capacity, 132u);
    queue.used = 132;
    ASSERT_EQ(CollisionQueue_Reserve(1), 1);
    EXPECT_EQ(queue.capacity, 264u);
    // Past a kilobyte it still doubles: a crowd's events fill it in few copies.
    queue.used = 264;
    ASSERT_EQ(CollisionQueue_Reserve(4000), 1);
    queue.used = queue.capacity;
    const uint32_t full = queue.capacity;
    ASSERT_EQ(CollisionQueue_Reserve(1), 1);
    EXPECT_EQ(queue.capacity, 2 * full);
    Collision_Reset();
    EXPECT_EQ(queue.capacity, 0u);
}

// A megabyte of collision events is copied a handful of times as the queue grows.
TEST(CollisionQueue, ManyEventsAreCopiedFewTimes) {
    Collision_Reset();
    CQVActor target;
    const uint8_t args[8] = {};
    uint32_t moves = 0;
    const uint8_t* data = nullptr;
    while (g_CollisionQueue.used < (1u << 20)) {
        CollisionQueue_Append(&target, MSG_COLLISION_EVENT, args, sizeof args);
        if (g_CollisionQueue.data != data) ++moves;
        data = g_CollisionQueue.data;
    }
    EXPECT_LE(moves, 20u);
    Collision_Reset();
}

}  // namespace
