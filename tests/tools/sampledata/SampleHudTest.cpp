// What the HUD of mission one tells a player, at the size `make run` plays
// (1024 x 768): the key taken from the chest shows beside the weapon's
// icon, and the health a medical kit gives above the ceiling of 99 drains
// back to it.

#include "actors/characters/Character.h"
#include "actors/gameplay/GameObject.h"
#include "tests/tools/sampledata/SampleMissionTestSupport.h"
#include "tools/sampledata/SampleMission.h"
#include "tools/sampledata/SampleMissionParts.h"

namespace {

using namespace sample_mission;

constexpr ScenarioWindow kMakeRunWindow{1024, 768};

// Pixels of the key's brass in the capture's rectangle (in the game's
// reference units of 800 x 600).
int Brass(const CapturedImage& image, float x0, float y0, float x1, float y1) {
    const auto px = [&](float units) { return static_cast<uint32_t>(units * static_cast<float>(image.width) / 800.0f); };
    const auto py = [&](float units) { return static_cast<uint32_t>(units * static_cast<float>(image.height) / 600.0f); };
    int count = 0;
    for (uint32_t y = py(y0); y < py(y1) && y < image.height; ++y)
        for (uint32_t x = px(x0); x < px(x1) && x < image.width; ++x) {
            const uint32_t p = image.At(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            count += r > 190 && g > 140 && g < 210 && b < 110;
        }
    return count;
}

// The player opens the chest with Return and the key goes into its left
// hand: the HUD then shows the key's picture at the left hand's place,
// left of the pistol's icon, where nothing was before.
TEST(SampleHud, TheKeyTakenFromTheChestShowsInTheHud) {
    Scenario scenario("HudKey", kCaptureWidth, kCaptureHeight, kMakeRunWindow);
    WriteSample(scenario, Vector3(-30.0f, 0.0f, 1600.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    RunAhead(input, 20, 39).Capture(42, "before.tga", kCaptureWidth, kCaptureHeight).Press(45, "Return");
    input.Capture(100, "taken.tga", kCaptureWidth, kCaptureHeight).SaveState(100, "taken.qva").Quit(101);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(scenario.OpenWorld("taken.qva"));
    auto* key = Find<CQVGameObject>("Key");
    ASSERT_NE(key, nullptr);
    ASSERT_NE(key->m_Parent, nullptr);
    EXPECT_EQ(key->m_Parent->m_Name, "LeftHand");
    CQVActor* shown = Find(kMissionKeyInHand);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->m_Activity & ACTIVITY_ENABLED) << "the HUD's key picture is hidden";
    ResetGlobals();

    const CapturedImage before = Shot(scenario, "before.tga");
    const CapturedImage taken = Shot(scenario, "taken.tga");
    EXPECT_LT(Brass(before, 590.0f, 510.0f, 680.0f, 600.0f), 5)
        << "a key in the HUD before: " << Scenario::WriteOutput("before.png", before);
    EXPECT_GT(Brass(taken, 590.0f, 510.0f, 680.0f, 600.0f), 60)
        << "no key in the HUD: " << Scenario::WriteOutput("taken.png", taken);
}

// The medical kit gives forty points of health at once, over the ceiling
// of 99 that a body's health has; above it the health drains back a point
// every half second until it is at the ceiling again.
TEST(SampleHud, TheMedicalKitsHealthAboveTheCeilingDrainsBack) {
    Scenario scenario("HudMedkit", kCaptureWidth, kCaptureHeight, kMakeRunWindow);
    // Beside the medical kit, which the player's body touches from the start.
    WriteSample(scenario, Vector3(-120.0f, 0.0f, 190.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    input.SaveState(30, "given.qva").SaveState(90, "draining.qva").Quit(91);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    float given = 0.0f;
    ASSERT_TRUE(scenario.OpenWorld("given.qva"));
    auto* player = Find<CQVCharacter>(kPlayer);
    ASSERT_NE(player, nullptr);
    given = player->m_Health;
    EXPECT_GT(given, 130.0f) << "the kit gave no forty points above 99";
    EXPECT_LE(given, 139.0f);
    ASSERT_TRUE(scenario.OpenWorld("draining.qva"));
    player = Find<CQVCharacter>(kPlayer);
    ASSERT_NE(player, nullptr);
    // Two seconds later: four points fewer.
    EXPECT_NEAR(player->m_Health, given - 4.0f, 1.0f) << "the health above 99 does not drain";
    EXPECT_GT(player->m_Health, 99.0f);
    ResetGlobals();
}

}  // namespace
