// The trail the AI controllers record of the actor they follow: which
// samples it keeps (the minimum step, the loop a leader went round, the
// bound), the sampling clock that keeps the time past a period, and a
// leader deleted while the trail lives.

#include "actors/characters/Trail.h"
#include "tests/actors/scene/ObjectTestSupport.h"

#include <vector>

namespace {

struct PushCase {
    const char* what;
    float minStep;
    bool cutsLoops;
    uint32_t maxCount;
    std::vector<Vector3> pushed;
    std::vector<Vector3> kept;
};

// A leader walking out along +x and back along z = 50, nine points out.
std::vector<Vector3> OutAndBack() {
    std::vector<Vector3> points;
    for (int i = 0; i < 9; ++i) points.emplace_back(100.0f * static_cast<float>(i), 0.0f, 0.0f);
    points.emplace_back(150.0f, 0.0f, 50.0f);
    return points;
}

std::vector<Vector3> Prefix(std::vector<Vector3> points, size_t count) {
    points.resize(count);
    return points;
}

class TrailPushTest : public testing::TestWithParam<PushCase> {};

TEST_P(TrailPushTest, KeepsThePointsItsRulesAllow) {
    const PushCase& c = GetParam();
    PositionTrail trail{.maxCount = c.maxCount, .minStep = c.minStep, .cutsLoops = c.cutsLoops};
    for (const Vector3& p : c.pushed) trail.Push(p);
    ASSERT_EQ(trail.points.size(), c.kept.size()) << c.what;
    for (size_t i = 0; i < c.kept.size(); ++i) {
        EXPECT_EQ(trail.points[i].x, c.kept[i].x) << c.what << " point " << i;
        EXPECT_EQ(trail.points[i].z, c.kept[i].z) << c.what << " point " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrailPushTest,
    testing::Values(
        PushCase{"a step no longer than the minimum is not kept", 20.0f, true, 8,
                 {Vector3(0, 0, 0), Vector3(20, 0, 0), Vector3(21, 0, 0), Vector3(30, 0, 0)},
                 {Vector3(0, 0, 0), Vector3(21, 0, 0)}},
        PushCase{"the first point is kept however near", 20.0f, true, 8, {Vector3(5, 0, 0)}, {Vector3(5, 0, 0)}},
        PushCase{"past the bound the oldest goes", 20.0f, true, 3,
                 {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(200, 0, 0), Vector3(300, 0, 0)},
                 {Vector3(100, 0, 0), Vector3(200, 0, 0), Vector3(300, 0, 0)}},
        // Back within a hundred of the second point: the loop from it on is cut, the new point with it.
        PushCase{"a leader back near an older point has its loop cut", 20.0f, true, 16, OutAndBack(),
                 Prefix(OutAndBack(), 1)},
        PushCase{"a trail that cuts no loops keeps them", 10.0f, false, 16, OutAndBack(), OutAndBack()},
        // Eight points or fewer are never searched for a loop.
        PushCase{"a short trail is not searched", 20.0f, true, 16,
                 {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(200, 0, 0), Vector3(300, 0, 0), Vector3(400, 0, 0),
                  Vector3(500, 0, 0), Vector3(600, 0, 0), Vector3(30, 0, 0)},
                 {Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(200, 0, 0), Vector3(300, 0, 0), Vector3(400, 0, 0),
                  Vector3(500, 0, 0), Vector3(600, 0, 0), Vector3(30, 0, 0)}}),
    [](const testing::TestParamInfo<PushCase>& info) { return "Case" + std::to_string(info.index); });

class TrailRecordTest : public ObjectSceneFixture {};

TEST_F(TrailRecordTest, SamplesTheLeaderEachPeriodKeepingTheTimePastIt) {
    CQVActor* leader = Make(CLASS_BASE, "Leader");
    ASSERT_NE(leader, nullptr);
    PositionTrail trail{.maxCount = 8};
    trail.points = {Vector3(1.0f, 2.0f, 3.0f)};
    trail.Start(leader, 0.2f);
    EXPECT_TRUE(trail.points.empty());
    EXPECT_EQ(trail.leader, leader->m_Id);
    EXPECT_EQ(trail.follow, 1u);
    Send(leader, MSG_SET_POSITION, Vector3(0.0f, 0.0f, 0.0f));
    trail.Record(0.15f);
    EXPECT_TRUE(trail.points.empty());
    trail.Record(0.15f);
    ASSERT_EQ(trail.points.size(), 1u);
    EXPECT_NEAR(trail.timer, 0.1f, 1e-6f);
    // The 0.1 s left over counts towards the next sample.
    Send(leader, MSG_SET_POSITION, Vector3(100.0f, 0.0f, 0.0f));
    trail.Record(0.11f);
    ASSERT_EQ(trail.points.size(), 2u);
    EXPECT_EQ(trail.points.back().x, 100.0f);
}

TEST_F(TrailRecordTest, ALeaderDeletedStopsTheTrailAndLeavesItsPoints) {
    CQVActor* leader = Make(CLASS_BASE, "Leader");
    ASSERT_NE(leader, nullptr);
    PositionTrail trail{.maxCount = 8};
    trail.Start(leader, 0.2f);
    trail.Record(0.3f);
    ASSERT_EQ(trail.points.size(), 1u);
    g_ActorSystem->DeleteActor(leader);
    trail.Record(0.3f);
    EXPECT_EQ(trail.leader, ACTOR_ID_NONE);
    EXPECT_EQ(trail.period, 0.0f);
    EXPECT_EQ(trail.points.size(), 1u);
    EXPECT_EQ(trail.follow, 1u);
    // A trail without a bound records nothing.
    PositionTrail unbounded;
    unbounded.Start(scenery, 0.2f);
    unbounded.Record(1.0f);
    EXPECT_TRUE(unbounded.points.empty());
}

TEST(TrailWalkTest, TheOldestPointGoesOnceReachedOnTheGroundPlane) {
    PositionTrail trail;
    trail.points = {Vector3(0.0f, 500.0f, 0.0f), Vector3(300.0f, 0.0f, 0.0f)};
    // Far above it but near on the ground: reached.
    EXPECT_TRUE(trail.DropReached(Vector3(50.0f, 0.0f, 0.0f), 100.0f));
    ASSERT_EQ(trail.points.size(), 1u);
    EXPECT_TRUE(trail.DropReached(Vector3(50.0f, 0.0f, 0.0f), 100.0f));
    EXPECT_FALSE(trail.DropReached(Vector3(250.0f, 0.0f, 0.0f), 100.0f));
    EXPECT_FALSE(trail.DropReached(Vector3(250.0f, 0.0f, 0.0f), 100.0f));
}

}  // namespace
