// Characters pressed together on a floor of the collision pass: two or
// three block and push one another frame by frame as they do when every
// body is paired with every other, and a pile of them on one spot costs
// each frame's pass in proportion to its bodies at most, not to their square.

#include "tests/actors/characters/CharacterTestSupport.h"

#include "kernel/actors/Collision.h"

#include <cmath>
#include <tuple>

namespace {

constexpr float kRadius = 23.0f;  // the body sphere's

class CharacterCrowdTest : public CharacterLevelFixture {
protected:
    static float Apart(CQVCharacter* a, CQVCharacter* b) {
        const Vector3 d = a->m_Position - b->m_Position;
        return std::sqrt(d.x * d.x + d.z * d.z);
    }
    static std::tuple<float, float, float> Place(CQVCharacter* body) {
        return {body->m_Position.x, body->m_Position.y, body->m_Position.z};
    }
};

// A walker heads for one standing body; a third stands inside that one.
// Run with the shipped pile bound and without it: the same places, frame by
// frame; the walker is held off, the two standing ones pushed apart.
TEST_F(CharacterCrowdTest, TwoOrThreeBlockAndPushOneAnotherAsWithoutTheBound) {
    using Places = std::vector<std::tuple<float, float, float>>;
    const auto run = [&](uint32_t pileWhole) {
        g_CollisionLimits.pileWhole = pileWhole;
        CQVCharacter* stander = MakeLevelCharacter(Vector3(0.0f, kRadius + 1.0f, 0.0f));
        CQVCharacter* neighbour = MakeLevelCharacter(Vector3(10.0f, kRadius + 1.0f, 25.0f));
        CQVCharacter* walker = MakeLevelCharacter(Vector3(160.0f, kRadius + 1.0f, 0.0f));
        EXPECT_LT(Apart(stander, neighbour), 2.0f * kRadius);
        Places places;
        for (int frame = 0; frame < 140; ++frame) {
            if (frame == 20) Send(walker, MSG_SET_ROT_Y_3D0, 3.14159265f / 2.0f);  // facing -x: forward is its -z
            if (frame >= 20) walker->HandleMessage(MSG_CC_FORWARD, nullptr);
            Frame();
            for (CQVCharacter* body : {stander, neighbour, walker}) places.push_back(Place(body));
        }
        // Unhindered the walk carries the walker 240 units, through the stander.
        EXPECT_GT(walker->m_Position.x, stander->m_Position.x);
        EXPECT_LT(walker->m_Position.x, 120.0f);
        for (auto [a, b] : {std::pair{stander, neighbour}, {stander, walker}, {neighbour, walker}}) {
            EXPECT_GT(Apart(a, b), 2.0f * kRadius - 1.0f) << a->m_Id << " and " << b->m_Id;
        }
        for (CQVCharacter* body : {stander, neighbour, walker}) EXPECT_NEAR(body->m_Position.y, kRadius, 1.0f);
        return places;
    };
    const Places bound = run(CollisionLimits{}.pileWhole);
    TearDown();
    SetUp();
    const Places unbound = run(UINT32_MAX);
    ASSERT_EQ(bound.size(), unbound.size());
    for (size_t i = 0; i < bound.size(); ++i) ASSERT_EQ(bound[i], unbound[i]) << "frame " << i / 3;
}

// Bodies dropped on one spot, as a Spawn Point leaves its copies, past the
// crowd the pass pairs whole: what the frame's collision pass looks at and
// tests, for twice the crowd, is twice as much at most (pairing each with
// each would be four times).
TEST_F(CharacterCrowdTest, APileOnOneSpotCostsTheFrameNoMoreThanInProportionToItsBodies) {
    const std::vector<CharacterMotion> motions = {{"N_Neutral", 1.0f}};
    const auto pile = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const float x = static_cast<float>(i % 7), z = static_cast<float>(i % 5);
            MakeLevelCharacter(Vector3(x, kRadius + 1.0f, z), CHARACTER_CUSTOM, motions);
        }
        Frame();
        return g_CollisionStats;
    };
    ASSERT_LT(CollisionLimits{}.pileWhole, 320u);
    const CollisionStats small = pile(320);
    TearDown();
    SetUp();
    const CollisionStats large = pile(640);
    EXPECT_GT(small.hits, 320u);
    EXPECT_LE(large.gridSteps, 2 * small.gridSteps);
    EXPECT_LE(large.pairTests, 2 * small.pairTests);
}

}  // namespace
