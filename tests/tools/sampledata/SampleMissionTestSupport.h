#pragma once
// What the mission scenarios share: the sample written into a scenario's
// folder with the player's start moved, a player's keys for a run ahead,
// the game played on the input, and the look-ups in a saved world.

#include "actors/gameplay/UISystem.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/MessageIds.h"
#include "tests/support/ResetGlobals.h"
#include "tests/support/Scenario.h"
#include "tests/tools/sampledata/SampleFolder.h"
#include "tools/sampledata/SampleData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

namespace sample_mission {

// Captures scale the game's 800 x 600 screen down to this size.
constexpr int kCaptureWidth = 320, kCaptureHeight = 240;
constexpr double kFrameStep = 1.0 / 30.0;
// llvmpipe draws the same frame the same way on every run; filtering and
// blending may round a step or two.
constexpr int kTolerance = 6;
constexpr double kMaxBadFraction = 0.003;
constexpr float kPi = 3.1415927f;
// Facing +z, down the rooms.
constexpr float kDownTheRooms = kPi;
// Actors made while the game runs take ids from here.
constexpr uint32_t kFirstRunTimeId = 8000;
// The player's copy of its character that "Start Game" makes.
constexpr const char* kPlayer = "GA1_Player";

// A capture the scenario saved, read back; an empty image, and a failure
// of the test, when it cannot be read.
inline CapturedImage Shot(const Scenario& scenario, const std::string& file) {
    CapturedImage image;
    std::string error;
    EXPECT_TRUE(scenario.LoadCapture(&image, &error, file)) << error;
    return image;
}

// The player's start in a mission's level of the scenario's folder moved
// to the place (on the floor) and turned to the heading.
inline void MovePlayerStart(Scenario& scenario, const char* level, const Vector3& start, float heading) {
    ASSERT_NE(scenario.OpenScene(level), nullptr);
    CQVActor* marker = Scenario::FindActor("PlayerStart");
    ASSERT_NE(marker, nullptr);
    const Vector3 at = start + Vector3(0.0f, 23.0f, 0.0f);
    marker->HandleMessage(MSG_SET_POSITION, Args_Of(&at));
    // The marker's +z looks where the body's face does: half a turn from its heading.
    const float turn = heading + kPi;
    const Quaternion q{0.0f, std::sin(turn / 2), 0.0f, std::cos(turn / 2)};
    marker->HandleMessage(MSG_SET_QUATERNION, Args_Of(&q));
    ASSERT_TRUE(scenario.SaveScene(level));
}

// The sample in the scenario's folder as `make run` starts it: the main menu.
inline void WriteMenuSample(Scenario& scenario) {
    SampleOptions options;
    options.start = SAMPLE_START_MENU;
    std::string error;
    ASSERT_TRUE(WriteSampleFolder(scenario.Folder(), options, &error)) << error;
    ResetGlobals();
}

// The sample in the scenario's folder, the player's start in mission one
// moved to the place and turned to the heading.
inline void WriteSample(Scenario& scenario, const Vector3& start, float heading) {
    std::string error;
    ASSERT_TRUE(WriteSampleFolder(scenario.Folder(), SampleOptions{}, &error)) << error;
    ResetGlobals();
    MovePlayerStart(scenario, kSampleMissionOneFile, start, heading);
}

// Mission two as the game's start, its player's start moved: a start scene
// of the test's own, the main menu's with its opening replaced (the game's
// start scene, which the end of the game leads to, stays).
inline void StartAtMissionTwo(Scenario& scenario, const Vector3& start, float heading) {
    WriteMenuSample(scenario);
    MovePlayerStart(scenario, kSampleMissionTwoFile, start, heading);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_NE(scenario.OpenScene(kSampleStartFile), nullptr);
    CQVActor* begin = Scenario::FindActor("MenuStart");
    ASSERT_NE(begin, nullptr);
    ASSERT_EQ(begin->m_Scripts.size(), 1u);
    // The end of mission one, as the mission sequence knows it: without a
    // save-or-continue page in this scene's menu, mission two starts once
    // the screen has gone black.
    begin->m_Scripts[0].source = "/Global/Inventory.level_completed(1);";
    ASSERT_TRUE(scenario.SaveScene("Jump.qva"));
    std::ofstream(scenario.Folder() / "init.txt", std::ios::binary) << ".\r\nJump.qva\r\nGlobals.qva\r\nJump\r\n";
}

// W with the run key held, from one frame to another.
inline ScenarioInput& RunAhead(ScenarioInput& input, uint32_t from, uint32_t to) {
    return input.Hold("Left Shift", from, to).Hold("W", from, to);
}

inline void Play(Scenario& scenario, const ScenarioInput& input, double frameStep = kFrameStep) {
    scenario.UseInput(input);
    ASSERT_EQ(scenario.Run(frameStep, 240000, {"-s=0"}), 0) << scenario.ErrorOutput();
}

// The waving flag's cloth in a rectangle of a capture: pixels of its red
// (green and blue each well under a third of the red, where the room's
// bricks have a third or more) and of its yellow band (green near the red,
// blue far under both). A flag drawn without its picture has neither.
struct FlagCloth {
    int red = 0;
    int yellow = 0;
};

inline FlagCloth FlagClothIn(const CapturedImage& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    FlagCloth cloth;
    for (uint32_t y = y0; y < std::min(y1, image.height); ++y)
        for (uint32_t x = x0; x < std::min(x1, image.width); ++x) {
            const uint32_t p = image.At(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            cloth.red += r > 30 && g * 100 < r * 28 && b * 100 < r * 28;
            cloth.yellow += r > 40 && g * 10 > r * 7 && b * 10 < g * 3;
        }
    return cloth;
}

inline std::ostream& operator<<(std::ostream& os, const FlagCloth& cloth) {
    return os << cloth.red << " red and " << cloth.yellow << " yellow pixels";
}

inline float Distance(const CQVActor* a, const CQVActor* b) { return Vec3_Length(a->m_Position - b->m_Position); }

// The actor of the name (of the class) in the world open.
template <typename T = CQVActor>
inline T* Find(const char* name) {
    return dynamic_cast<T*>(CQVActorSystem::FindActorByName(name, ACTOR_ID_ANY));
}

// The page of the name shows in the menu "Menu", which is on.
inline bool PageShows(const char* name) {
    auto* menu = Find<CQVUISystem>("Menu");
    CQVActor* page = menu ? CQVActor::FindChildByName(menu, name) : nullptr;
    return menu && page && menu->m_UIActive && (page->m_Activity & ACTIVITY_ENABLED);
}

// The seconds the mission clock has left in the world open; not a number,
// which no comparison passes, when it gives none, and a failure of the
// test when there is no clock.
inline float MissionClockLeft() {
    constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
    CQVActor* clock = Find("MissionTime");
    EXPECT_NE(clock, nullptr) << "no mission clock";
    return clock != nullptr ? clock->AskValue<float>(MSG_GET_CURRENT_TIME, kNone) : kNone;
}

// Sets the mission clock of the level file to the seconds given just after
// the level starts (the clock's own start sets fifteen minutes): an actor
// "Short Clock" under "Rooms Level" asks for it a tenth of a second in, and
// the level is saved back. A failure of the test when it cannot be made.
inline void ShortenMissionClock(Scenario& scenario, const char* levelFile, float seconds) {
    ASSERT_NE(scenario.OpenScene(levelFile), nullptr);
    CQVActor* shortClock = g_ActorSystem->CreateActor(CLASS_BASE, "Short Clock", nullptr,
                                                      Scenario::FindActor("Rooms Level"), scenario.NextId(), 1, 0);
    ASSERT_NE(shortClock, nullptr);
    for (const auto& [message, source] :
         {std::pair{MSG_START_GAME, std::string("this.timercommand(0.1, action_start());")},
          std::pair{MSG_ACTION_START,
                    "/Global/Inventory/MissionTime.set_current_time(" + std::to_string(seconds) + ");"}}) {
        CQVScript script;
        script.name = "Short Clock";
        script.boundMessage = message;
        script.source = source;
        shortClock->m_Scripts.push_back(script);
    }
    ASSERT_TRUE(scenario.SaveScene(levelFile));
}

}  // namespace sample_mission
