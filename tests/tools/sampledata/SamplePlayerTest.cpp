// The sample level as `make run` plays it, with keys pushed into the game's
// input: its player character is the master Player's, so holding I, J, K
// and L switches the developer mode on and F12 then shows the frame rate in
// the top right corner of the screen.

#include "actors/characters/Character.h"
#include "tests/support/ResetGlobals.h"
#include "tests/support/Scenario.h"
#include "tests/support/ScenarioInput.h"
#include "tests/tools/sampledata/SampleMissionTestSupport.h"
#include "tools/sampledata/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Captures scale the game's 800 x 600 screen down to this size.
constexpr int kCaptureWidth = 640, kCaptureHeight = 480;

// Near-white pixels in the top right corner, where the counter stands.
int WhiteTopRight(const CapturedImage& image) {
    int count = 0;
    for (uint32_t y = 0; y < 30; ++y) {
        for (uint32_t x = kCaptureWidth - 150; x < kCaptureWidth; ++x) {
            const uint32_t p = image.At(x, y);
            count += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
        }
    }
    return count;
}

// The sample's tour seen from its fixed camera, captured at the times and
// size given, with the developer mode's chord held over frames 60 to 65
// (past the level's start and the Player's first 0.4 s at 50 frames a
// second), then F12: the frame rate shows. The error, empty once written.
std::string WriteTourWithFrameRate(Scenario* scenario, std::vector<SampleCapture> captures, int captureWidth,
                                   int captureHeight) {
    SampleOptions options;
    options.start = SAMPLE_START_TOUR;
    options.fixedCamera = true;
    options.shot = SampleShot_LightMap();
    options.captures = std::move(captures);
    options.captureWidth = captureWidth;
    options.captureHeight = captureHeight;
    std::string error;
    if (!SampleData_Write(scenario->Folder(), options, &error)) return error.empty() ? "not written" : error;
    ResetGlobals();
    ScenarioInput input;
    for (const char* key : {"I", "J", "K", "L"}) input.Hold(key, 60, 65);
    input.Hold("F12", 65, 70);
    scenario->UseInput(input);
    return std::string();
}

TEST(SamplePlayer, TheDeveloperChordShowsTheFrameRateInTheSampleLevel) {
    Scenario scenario("SamplePlayerChord", kCaptureWidth, kCaptureHeight);
    std::string error =
        WriteTourWithFrameRate(&scenario, {{0.5f, "before.tga"}, {3.0f, "after.tga"}}, kCaptureWidth, kCaptureHeight);
    ASSERT_EQ(error, "");
    ASSERT_EQ(scenario.Run(0.02, 120000, {"-s=0"}), 0) << scenario.ErrorOutput();

    CapturedImage before, after;
    ASSERT_TRUE(scenario.LoadCapture(&before, &error, "before.tga")) << error;
    ASSERT_TRUE(scenario.LoadCapture(&after, &error, "after.tga")) << error;
    ASSERT_EQ(before.pixels.size(), static_cast<size_t>(kCaptureWidth * kCaptureHeight));
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    EXPECT_EQ(WhiteTopRight(before), 0) << "no counter before the chord";
    EXPECT_GT(WhiteTopRight(after), 12) << "\"FPS: ...\" in white";
}

// In the developer mode a frame that took too long is marked with a star
// just right of the frame rate, in a window of either width. Every frame
// here takes a tenth of a second, which the game counts as 0.06 s and marks.
// The top right corner of the screen is compared with a reference, and the
// star's ink found in the last 12 pixels of its rows: a star placed for
// the narrower window stands apart from the text in the wider one.
TEST(SamplePlayer, TheSlowFrameMarkStandsBesideTheFrameRateInWindowsOfEitherWidth) {
    constexpr uint32_t kCornerWidth = 160, kCornerHeight = 32;
    for (const ScenarioWindow window : {ScenarioWindow{800, 600}, ScenarioWindow{1024, 768}}) {
        const std::string width = std::to_string(window.width);
        SCOPED_TRACE(width);
        Scenario scenario("SampleSlowFrameMark" + width, window.width, window.height, window);
        std::string error = WriteTourWithFrameRate(&scenario, {{5.5f, "mark.tga"}}, window.width, window.height);
        ASSERT_EQ(error, "");
        ASSERT_EQ(scenario.Run(0.1, 120000, {"-s=0"}), 0) << scenario.ErrorOutput();

        CapturedImage screen;
        ASSERT_TRUE(scenario.LoadCapture(&screen, &error, "mark.tga")) << error;
        ASSERT_EQ(screen.width, static_cast<uint32_t>(window.width));
        CapturedImage corner;
        corner.width = kCornerWidth;
        corner.height = kCornerHeight;
        int star = 0;
        for (uint32_t y = 0; y < kCornerHeight; ++y)
            for (uint32_t x = 0; x < kCornerWidth; ++x) {
                const uint32_t p = screen.At(screen.width - kCornerWidth + x, y);
                corner.pixels.push_back(p);
                const bool white = ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
                star += white && x >= kCornerWidth - 12;
            }
        EXPECT_GT(star, 4) << "no star beside the frame rate: " << Scenario::WriteOutput("corner.png", corner);
        EXPECT_TRUE(Scenario::ImageMatchesReference("tests/tools/sampledata/reference/SlowFrameMark" + width + ".png", 8,
                                                    0.01, corner));
    }
}

// The heading the body shows in the world saved, in degrees. Not the
// character's own yaw: a world read back takes its heading's target for it.
float HeadingDegrees(Scenario& scenario, const char* world) {
    EXPECT_TRUE(scenario.OpenWorld(world)) << world;
    auto* player = sample_mission::Find<CQVCharacter>(sample_mission::kPlayer);
    EXPECT_NE(player, nullptr) << world;
    const float heading =
        player ? 2.0f * std::atan2(player->m_Rotation.y, player->m_Rotation.w) * 180.0f / sample_mission::kPi : 0.0f;
    ResetGlobals();
    return heading;
}

float Turned(float from, float to) { return std::fabs(std::remainder(to - from, 360.0f)); }

// In mission one at the size `make run` plays, a tap of D (0.12 s) turns
// the player a little while the key is down, and then on to the quarter
// turn right of the camera that D asks for and no further: the figure eases
// round, it does not snap round and past it while the camera swings.
TEST(SamplePlayer, ATapOfATurnKeyEasesThePlayerRound) {
    Scenario scenario("SamplePlayerTurnTap", 320, 240, {1024, 768});
    sample_mission::WriteSample(scenario, Vector3(0.0f, 0.0f, -200.0f), sample_mission::kDownTheRooms);
    if (HasFatalFailure()) return;
    // Frames of a fiftieth of a second, past the level's fade from black:
    // six make the tap.
    ScenarioInput input;
    input.SaveState(170, "before.qva").Hold("D", 180, 186).SaveState(185, "tapped.qva");
    input.SaveState(280, "after.qva").Quit(281);
    sample_mission::Play(scenario, input, 1.0 / 50.0);
    if (HasFatalFailure()) return;

    const float before = HeadingDegrees(scenario, "before.qva");
    const float tapped = Turned(before, HeadingDegrees(scenario, "tapped.qva"));
    const float after = Turned(before, HeadingDegrees(scenario, "after.qva"));
    EXPECT_GT(tapped, 3.0f) << "the tap did not turn the player";
    EXPECT_LT(tapped, 30.0f) << "the player snapped round while the key was down";
    EXPECT_LT(after, 95.0f) << "the tap turned the player past a quarter turn";
}

// The mouse swings the chase camera round the figure, and W walks the
// figure toward where the camera looks; the camera keeps its place beside
// the walking figure, so the figure goes on turning that way for as long as
// W is held, and walks straight again once the mouse has been moved back
// by as much. Mission one from its start, in thirtieths of a second: the
// mouse moves on the frames given, W is held from frame 110 on, and the
// heading is read every half second from frame 130, one letter of the
// case's turns for each half second: S straight on, R turning right (the
// heading grows), L left, F turning right as fast as the figure turns, ?
// not looked at (the mouse moved back during it).
struct SteerCase {
    const char* name;
    std::vector<std::pair<uint32_t, int>> mouse;  // frame, pixels right
    const char* turns;
};

std::ostream& operator<<(std::ostream& os, const SteerCase& c) { return os << c.name; }

class SamplePlayerSteering : public testing::TestWithParam<SteerCase> {};

TEST_P(SamplePlayerSteering, TheHeadingTurnsWhileTheCameraStandsOffToASide) {
    const SteerCase& c = GetParam();
    Scenario scenario(std::string("SamplePlayerSteering") + c.name, 320, 240);
    std::string error;
    ASSERT_TRUE(WriteSampleFolder(scenario.Folder(), SampleOptions{}, &error)) << error;
    ResetGlobals();
    constexpr uint32_t kFirst = 130, kStep = 15;
    const uint32_t count = static_cast<uint32_t>(std::strlen(c.turns));
    ScenarioInput input;
    for (const auto& [frame, dx] : c.mouse) input.Mouse(frame, dx, 0);
    input.Hold("W", 110, kFirst + kStep * count + 1);
    for (uint32_t i = 0; i <= count; ++i) input.SaveState(kFirst + kStep * i, "walk" + std::to_string(i) + ".qva");
    input.Quit(kFirst + kStep * count + 2);
    sample_mission::Play(scenario, input);
    if (HasFatalFailure()) return;

    std::vector<float> headings;
    for (uint32_t i = 0; i <= count; ++i)
        headings.push_back(HeadingDegrees(scenario, ("walk" + std::to_string(i) + ".qva").c_str()));
    for (uint32_t i = 0; i < count; ++i) {
        // Degrees turned right in the half second (left when negative).
        const float turn = std::remainder(headings[i + 1] - headings[i], 360.0f);
        const std::string when = "from " + std::to_string(0.5 * i) + " s of the walk (" + std::to_string(headings[i]) +
                                 " to " + std::to_string(headings[i + 1]) + ")";
        switch (c.turns[i]) {
        case 'S':
            EXPECT_LT(std::fabs(turn), 0.75f) << "the figure does not walk straight " << when;
            break;
        case 'R':
        case 'L': {
            const float right = c.turns[i] == 'R' ? turn : -turn;
            EXPECT_GT(right, 10.0f) << "the figure does not turn " << c.turns[i] << " " << when;
            EXPECT_LT(right, 45.0f) << "the figure turns " << c.turns[i] << " too fast " << when;
            break;
        }
        case 'F':
            // The figure turns at about 200 degrees a second.
            EXPECT_GT(turn, 80.0f) << "the figure does not turn right at its fastest " << when;
            EXPECT_LT(turn, 105.0f) << when;
            break;
        default:
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SamplePlayer, SamplePlayerSteering,
    testing::Values(SteerCase{"WAlone", {}, "SSSSSSSSSSSSSS"},
                    // A move of 100 pixels swings the camera about 9 degrees.
                    SteerCase{"MouseRight", {{100, 100}}, "RRRRRRRRRRRRRR"},
                    SteerCase{"MouseLeft", {{100, -100}}, "LLLLLLLLLLLLLL"},
                    SteerCase{"MouseRightAndBack", {{100, 100}, {220, -100}}, "RRRRRR??SSSSSS"},
                    // Further, the camera stands further off and the figure
                    // turns faster, up to as fast as it turns on the spot.
                    SteerCase{"MouseFarRight", {{100, 500}}, "FFFFFFFFFFFFFF"}),
    [](const testing::TestParamInfo<SteerCase>& info) { return std::string(info.param.name); });

}  // namespace
