// Mission one as a player plays it: the sample tool's own code writes the
// sample, the game runs headless from its start scene (the mission movie,
// then the level) on a fixed frame clock, with a player's keys and mouse
// pushed into its input frame by frame; the screen is captured and the
// world saved at the moments that matter, and both are looked at: the
// picture against its reference, the saved actors for what a player cannot
// see (where the key is, whether the door is locked, the guard's state, the
// bullets left).
//
// Each case moves the player's start close to what it is about, so that a
// run lasts a few seconds of game time.

#include "actors/characters/AIPlayer.h"
#include "actors/characters/Character.h"
#include "actors/characters/Guard.h"
#include "actors/characters/SkinObject.h"
#include "actors/gameplay/Door.h"
#include "actors/gameplay/GameObject.h"
#include "kernel/actors/ClassTypes.h"
#include "tests/support/SegmentThroughBox.h"
#include "tests/tools/sampledata/SampleMissionTestSupport.h"
#include "tools/sampledata/SampleMission.h"
#include "tools/sampledata/SampleRooms.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace sample_mission;

// The guard's body: the copy of "Guard Body" its start made (a run-time
// id), not the template in the store room.
CQVActor* GuardBody() {
    for (uint32_t id : CQVActorSystem::FindActorsByName("Guard Body", CLASS_CHARACTER)) {
        if (id >= kFirstRunTimeId) return CQVActorSystem::GetActorById(id);
    }
    return nullptr;
}

// The key out of the chest and in the player's left hand, in the world saved.
void ExpectKeyInHand(Scenario& scenario, const char* world) {
    ASSERT_TRUE(scenario.OpenWorld(world));
    auto* key = Find<CQVGameObject>("Key");
    ASSERT_NE(key, nullptr) << "the key is gone in " << world;
    ASSERT_NE(key->m_Parent, nullptr);
    EXPECT_EQ(key->m_Parent->m_Name, "LeftHand") << "the key is not in the player's hand in " << world;
    EXPECT_EQ(key->m_State, ITEM_IN_HAND) << world;
}

// The player runs up beside the chest in the third room, opens it with
// Return and takes the key, which goes into its left hand; run on to the
// locked door into the fourth room, Return again unlocks it with the key and
// it swings open.
TEST(SampleMission, ThePlayerTakesTheKeyFromTheChestAndOpensTheLockedDoor) {
    Scenario scenario("KeyAndDoor", kCaptureWidth, kCaptureHeight);
    WriteSample(scenario, Vector3(-30.0f, 0.0f, 1600.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    RunAhead(input, 20, 39).Press(45, "Return");
    input.SaveState(98, "chest.qva");
    RunAhead(input, 70, 100).Press(105, "Return");
    input.Capture(150, "door.tga", kCaptureWidth, kCaptureHeight).SaveState(150, "door.qva").Quit(151);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    ExpectKeyInHand(scenario, "chest.qva");
    if (HasFatalFailure()) return;
    auto* door = Find<CQVDoor>("Door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->m_Locked, 1u) << "the door opened before the player came to it";

    ASSERT_TRUE(scenario.OpenWorld("door.qva"));
    door = Find<CQVDoor>("Door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->m_Locked, 0u) << "the key did not unlock the door";
    EXPECT_EQ(door->m_State, DOOR_OPEN) << "the door is not open";
    ResetGlobals();
    EXPECT_TRUE(scenario.MatchesReference("tests/tools/sampledata/reference/MissionKeyAndDoor.png", kTolerance,
                                          kMaxBadFraction, "door.tga"));
}

// What a player tries before the door opens: Return again at the emptied
// chest does not take the key back into it (the hand offers the key to
// what it uses), and running at the locked door with the key in hand but
// without using it stops the player at the door, which stays shut.
TEST(SampleMission, TheChestTakesNoKeyBackAndTheLockedDoorStopsThePlayer) {
    Scenario scenario("ChestAndLockedDoor", kCaptureWidth, kCaptureHeight);
    WriteSample(scenario, Vector3(-30.0f, 0.0f, 1600.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    RunAhead(input, 20, 39).Press(45, "Return");
    // Past the chest's two seconds of rest after the first use.
    input.Press(115, "Return").SaveState(130, "again.qva");
    RunAhead(input, 135, 175).SaveState(180, "stopped.qva").Quit(181);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    ExpectKeyInHand(scenario, "again.qva");
    if (HasFatalFailure()) return;

    ASSERT_TRUE(scenario.OpenWorld("stopped.qva"));
    CQVActor* player = Find(kPlayer);
    auto* door = Find<CQVDoor>("Door");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->m_Locked, 1u);
    EXPECT_EQ(door->m_State, DOOR_CLOSED);
    // The leaf is 6 thick about z = 2000, the body a ball of 23.
    EXPECT_LT(player->m_Position.z, 2000.0f - 6.0f - 20.0f) << "the player went through the locked door";
    EXPECT_GT(player->m_Position.z, 1900.0f) << "the player did not reach the door";
    ResetGlobals();
}

// The guard patrols across the second room. Once its first ten seconds are
// over (a guard that has just struck ignores what it senses for ten), the
// player runs in through the doorway and stops: the guard hears the run,
// turns and chases the player down, and catches it: the player reels, is
// held and loses the catch's ten points of health. The companion, which
// stands at the back of the guard's room all the while, the guard leaves
// alone. Frames of a twentieth of a second keep the wait short.
TEST(SampleMission, TheGuardHearsThePlayerRunInAndChasesItDown) {
    Scenario scenario("GuardChase", kCaptureWidth, kCaptureHeight);
    WriteSample(scenario, Vector3(0.0f, 0.0f, 300.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    ASSERT_NE(scenario.OpenScene(kSampleMissionOneFile), nullptr);
    CQVActor* companion = Scenario::FindActor("Companion");
    ASSERT_NE(companion, nullptr);
    const Vector3 back(-300.0f, 23.0f, 1000.0f);
    companion->HandleMessage(MSG_SET_POSITION, Args_Of(&back));
    ASSERT_TRUE(scenario.SaveScene(kSampleMissionOneFile));
    constexpr double kStep = 1.0 / 20.0;
    ScenarioInput input;
    RunAhead(input, 205, 225);
    input.SaveState(226, "heard.qva");
    input.Capture(240, "chase.tga", kCaptureWidth, kCaptureHeight).SaveState(240, "chase.qva");
    input.SaveState(290, "caught.qva").Quit(291);
    Play(scenario, input, kStep);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(scenario.OpenWorld("heard.qva"));
    auto* guard = Find<CQVGuard>("Guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_HUNT)) << "the guard did not hear the player";
    CQVActor* player = Find(kPlayer);
    CQVActor* body = GuardBody();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(body, nullptr);
    const float heardAt = Distance(player, body);
    EXPECT_LT(heardAt, 500.0f) << "heard from beyond its hearing";

    ASSERT_TRUE(scenario.OpenWorld("chase.qva"));
    guard = Find<CQVGuard>("Guard");
    player = Find(kPlayer);
    body = GuardBody();
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_HUNT));
    EXPECT_LT(Distance(player, body), heardAt - 150.0f) << "the guard did not run at the player";

    ASSERT_TRUE(scenario.OpenWorld("caught.qva"));
    guard = Find<CQVGuard>("Guard");
    auto* caught = Find<CQVCharacter>(kPlayer);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_HIT)) << "the guard did not catch the player";
    EXPECT_FLOAT_EQ(caught->m_Health, 89.0f) << "the catch did not cost ten points of health";
    auto* spared = Find<CQVCharacter>("Companion");
    ASSERT_NE(spared, nullptr);
    EXPECT_FLOAT_EQ(spared->m_Health, 99.0f) << "the guard caught the companion";
    ResetGlobals();
    EXPECT_TRUE(scenario.MatchesReference("tests/tools/sampledata/reference/MissionGuardChase.png", kTolerance,
                                          kMaxBadFraction, "chase.tga"));
}

// The brawler waits in the fourth room; the player comes in and stands.
// It sees the player, runs at it and fights: punches, a kick and a swing
// drawn by weight from the game's seeded random numbers, each blow taking
// six points of health times its weight's multiplier. The seed is the
// same on every run, and so are the blows: a kick (nine) lands within two
// and a half seconds, a punch (six) follows before eight.
TEST(SampleMission, TheBrawlerFightsThePlayerTheSameWayEveryRun) {
    Scenario scenario("BrawlerFight", kCaptureWidth, kCaptureHeight);
    WriteSample(scenario, Vector3(-120.0f, 0.0f, 2280.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    input.Capture(75, "fight.tga", kCaptureWidth, kCaptureHeight).SaveState(75, "first.qva");
    input.SaveState(240, "second.qva").Quit(241);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    const struct {
        const char* world;
        float health;
    } blows[] = {{"first.qva", 90.0f}, {"second.qva", 84.0f}};
    for (const auto& blow : blows) {
        ASSERT_TRUE(scenario.OpenWorld(blow.world));
        auto* brawler = Find<CQVCharacter>("Brawler");
        auto* player = Find<CQVCharacter>(kPlayer);
        ASSERT_NE(brawler, nullptr);
        ASSERT_NE(player, nullptr);
        auto* ai = dynamic_cast<CQVAIPlayer*>(CQVActor::FindChildByName(brawler, "AI"));
        ASSERT_NE(ai, nullptr);
        EXPECT_EQ(ai->m_State, AI_STATE_FIGHT) << blow.world;
        EXPECT_LT(Distance(brawler, player), 160.0f) << "the brawler fights from afar in " << blow.world;
        EXPECT_FLOAT_EQ(player->m_Health, blow.health) << blow.world;
    }
    ResetGlobals();
    EXPECT_TRUE(scenario.MatchesReference("tests/tools/sampledata/reference/MissionBrawlerFight.png", kTolerance,
                                          kMaxBadFraction, "fight.tga"));
}

// The companion waits by the first room's back wall, sees the player run
// off down the room and follows it along its track; it stops further
// behind the player than the camera stands (310), so that it never stands
// before the lens. The player's run ahead is straight: it ends where it
// started across the room.
TEST(SampleMission, TheCompanionFollowsThePlayerAndStopsBehindTheCamera) {
    Scenario scenario("CompanionFollows", kCaptureWidth, kCaptureHeight);
    WriteSample(scenario, Vector3(kSampleMissionStartX, 0.0f, kSampleMissionStartZ), kDownTheRooms);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    RunAhead(input, 20, 62);
    input.SaveState(200, "followed.qva").Quit(201);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(scenario.OpenWorld("followed.qva"));
    CQVActor* player = Find(kPlayer);
    CQVActor* companion = Find("Companion");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(companion, nullptr);
    EXPECT_NEAR(player->m_Position.x, kSampleMissionStartX, 1.0f) << "W alone took the player off its line";
    EXPECT_GT(player->m_Position.z, kSampleMissionStartZ + 300.0f);
    EXPECT_GT(companion->m_Position.z, -250.0f) << "the companion did not follow";
    EXPECT_GT(Distance(companion, player), 330.0f) << "the companion stands between the camera and the player";
    ResetGlobals();
}

// The player's orange: its skin's material, lit but untextured, keeps green
// at about 0.55 and blue at about 0.24 of red, which neither the bricks nor
// the crates' wood do.
bool IsPlayerOrange(uint32_t pixel) {
    const double r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 60.0 && g >= 0.50 * r && g <= 0.59 * r && b >= 0.18 * r && b <= 0.29 * r;
}

// The share of the capture's pixels in the player's orange.
double OrangeShare(const CapturedImage& image) {
    if (image.pixels.empty()) return 0.0;
    const auto orange = std::count_if(image.pixels.begin(), image.pixels.end(), IsPlayerOrange);
    return static_cast<double>(orange) / static_cast<double>(image.pixels.size());
}

// The first row from the top with a few of the player's orange pixels: the
// top of its head; the height when there is none.
uint32_t TopOfTheFigure(const CapturedImage& image) {
    for (uint32_t y = 0; y < image.height; ++y) {
        uint32_t orange = 0;
        for (uint32_t x = 0; x < image.width; ++x) orange += IsPlayerOrange(image.At(x, y)) ? 1 : 0;
        if (orange >= 3) return y;
    }
    return image.height;
}

// The next room's side of the wall between two rooms, seen from an eye
// that has passed through it: a grey-green surface where green leads red
// and blue, which the bricks, the wood, the stone and the figure never do.
double NextRoomShare(const CapturedImage& image) {
    if (image.pixels.empty()) return 0.0;
    const auto green = std::count_if(image.pixels.begin(), image.pixels.end(), [](uint32_t pixel) {
        const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        return g > r && g > b;
    });
    return static_cast<double>(green) / static_cast<double>(image.pixels.size());
}

// The share of the capture's most common colour (to a sixteenth of each
// channel): near 1 when the screen shows one flat surface, a wall or the
// fog, right before the lens.
double FlatShare(const CapturedImage& image) {
    if (image.pixels.empty()) return 1.0;
    std::map<uint32_t, size_t> colours;
    for (uint32_t pixel : image.pixels) ++colours[(pixel >> 4) & 0x0F0F0F];
    size_t most = 0;
    for (const auto& [colour, count] : colours) most = std::max(most, count);
    return static_cast<double>(most) / static_cast<double>(image.pixels.size());
}

// The sample's columns stand 30 units about their axes, as high as the rooms.
constexpr float kColumnRadius = 30.0f;

// The column of the world open that a point stands in; null when none.
CQVActor* ColumnHolding(const Vector3& point) {
    for (uint32_t id : CQVActorSystem::FindActorsByName("Column", CLASS_OBJECT)) {
        CQVActor* column = CQVActorSystem::GetActorById(id);
        const Vector3 axis = column->GetWorldPosition();
        if (std::hypot(point.x - axis.x, point.z - axis.z) < kColumnRadius) return column;
    }
    return nullptr;
}

// The column of the world open that the line between two points passes
// through, seen from above (the columns rise from the floor to the
// ceiling); null when none does.
CQVActor* ColumnBetween(const Vector3& from, const Vector3& to) {
    for (uint32_t id : CQVActorSystem::FindActorsByName("Column", CLASS_OBJECT)) {
        CQVActor* column = CQVActorSystem::GetActorById(id);
        const Vector3 axis = column->GetWorldPosition();
        const float dx = to.x - from.x, dz = to.z - from.z;
        const float length = dx * dx + dz * dz;
        const float t =
            length > 0.0f ? std::clamp(((axis.x - from.x) * dx + (axis.z - from.z) * dz) / length, 0.0f, 1.0f) : 0.0f;
        if (std::hypot(from.x + dx * t - axis.x, from.z + dz * t - axis.z) < kColumnRadius) return column;
    }
    return nullptr;
}

// Where the chase camera looks from for what stands between it and the
// figure: the body's place raised by the camera's height, above its head.
constexpr float kEyeHeight = 190.0f;

// A place by a wall or a column where the camera has to keep the player in
// view, and what the player does there: it turns round on the spot with D,
// and the camera swings round behind it, into the gap between the player
// and the wall, or behind the column; or it stands and looks up or down
// with the mouse, which swings the eye down and back or up and over the
// figure.
struct WallCase {
    const char* name;
    Vector3 start;
    float heading;
    ScenarioWindow window;
    double frameStep;
    uint32_t returnAt;          // Return pressed on this frame (0: never)
    uint32_t turnFrom, turnTo;  // D held (0: never)
    std::vector<uint32_t> look;    // the mouse moved on these frames,
    int lookUp;                    // this many pixels up (down when negative)
    std::vector<uint32_t> frames;
    float roomMinZ, roomMaxZ;  // the player's room between its end walls
};

std::ostream& operator<<(std::ostream& os, const WallCase& c) { return os << c.name; }

std::vector<uint32_t> Frames(uint32_t from, uint32_t to, uint32_t step) {
    std::vector<uint32_t> frames;
    for (uint32_t frame = from; frame <= to; frame += step) frames.push_back(frame);
    return frames;
}

class SampleCameraByAWall : public testing::TestWithParam<WallCase> {};

// At every frame looked at, the screen shows some of the orange figure and
// never the figure alone (a camera inside the body, or right behind it),
// nor one flat surface (a wall right before the lens, or the fog's colour
// of the empty screen beyond the walls), nor the next room's side of a
// wall; the eye stands in the player's room, in front of its walls and out
// of its columns, and no column stands between it and the figure's head.
TEST_P(SampleCameraByAWall, KeepsThePlayerInView) {
    const WallCase& c = GetParam();
    Scenario scenario(c.name, kCaptureWidth, kCaptureHeight, c.window);
    WriteSample(scenario, c.start, c.heading);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    if (c.returnAt != 0) input.Press(c.returnAt, "Return");
    if (c.turnFrom != 0) input.Hold("D", c.turnFrom, c.turnTo);
    for (uint32_t frame : c.look) input.Mouse(frame, 0, -c.lookUp);
    for (uint32_t frame : c.frames) {
        input.Capture(frame, "view" + std::to_string(frame) + ".tga", kCaptureWidth, kCaptureHeight);
        input.SaveState(frame, "view" + std::to_string(frame) + ".qva");
    }
    input.Quit(c.frames.back() + 1);
    Play(scenario, input, c.frameStep);
    if (HasFatalFailure()) return;

    for (uint32_t frame : c.frames) {
        const std::string view = "view" + std::to_string(frame);
        ASSERT_TRUE(scenario.OpenWorld(view + ".qva"));
        const CQVActor* camera = Find("Player Camera");
        ASSERT_NE(camera, nullptr);
        const Vector3 eye = camera->m_Position;
        EXPECT_TRUE(eye.x > -400.0f && eye.x < 400.0f && eye.z > c.roomMinZ && eye.z < c.roomMaxZ && eye.y > 0.0f &&
                    eye.y < kSampleRoomHeight)
            << "the eye stands in a wall or beyond it at frame " << frame << ": (" << eye.x << ", " << eye.y << ", "
            << eye.z << ")";
        EXPECT_EQ(ColumnHolding(eye), nullptr)
            << "the eye stands in a column at frame " << frame << ": (" << eye.x << ", " << eye.z << ")";
        const CQVActor* player = Find(kPlayer);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(ColumnBetween(eye, player->m_Position + Vector3(0.0f, kEyeHeight, 0.0f)), nullptr)
            << "a column stands between the eye and the figure at frame " << frame << ": the eye at (" << eye.x
            << ", " << eye.z << "), the player at (" << player->m_Position.x << ", " << player->m_Position.z << ")";
        ResetGlobals();
        const CapturedImage image = Shot(scenario, view + ".tga");
        const double orange = OrangeShare(image), next = NextRoomShare(image), flat = FlatShare(image);
        EXPECT_GT(orange, 0.01) << "the figure is out of view at frame " << frame << " (" << orange << ")";
        EXPECT_LT(orange, 0.4) << "the figure fills the screen at frame " << frame << " (" << orange << ")";
        EXPECT_LT(next, 0.01) << "the next room's side of the wall shows at frame " << frame << " (" << next << ")";
        EXPECT_LT(flat, 0.8) << "one flat surface fills the screen at frame " << frame << " (" << flat << ")";
        if (HasFailure()) {
            ADD_FAILURE() << "the capture: " << Scenario::WriteOutput(view + ".png", image);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    SampleMission, SampleCameraByAWall,
    testing::Values(
        // A little way from the first room's right wall, facing down the rooms.
        WallCase{"TurnBesideAWall", Vector3(340.0f, 0.0f, 0.0f), kDownTheRooms, ScenarioWindow{}, kFrameStep, 0, 100,
                 190, {}, 0, {120, 140, 160, 180, 200, 230}, -400.0f, 400.0f},
        // In the third room's corner between the locked door, the wall into
        // the fourth room and the chest, facing the chest: Return takes the
        // key, and the camera stands in the gap between the player and the
        // wall, then swings round the corner. Every other frame of the wait,
        // for the eye moves to and fro there.
        WallCase{"ChestCorner", Vector3(140.0f, 0.0f, 1900.0f), kPi / 2, ScenarioWindow{1024, 768}, 1.0 / 20.0, 70, 90,
                 140, {}, 0, [] {
                     std::vector<uint32_t> frames = Frames(56, 88, 2);
                     for (uint32_t frame : Frames(100, 160, 10)) frames.push_back(frame);
                     return frames;
                 }(),
                 1200.0f, 2000.0f},
        // In the third room's far right corner, the right column and the
        // chest before the player and the camera in the corner behind it,
        // pulled in to its least distance: looking up (three moves of 65
        // pixels) swings the eye down and back, beyond the walls, where
        // the distance cannot bring it back before them.
        WallCase{"FarRightCorner", Vector3(360.0f, 0.0f, 1900.0f), kPi * 5 / 8, ScenarioWindow{1024, 768}, 1.0 / 20.0,
                 0, 0, 0, {80, 82, 84}, 65, {78, 86, 90, 100, 110}, 1200.0f, 2000.0f},
        // Before the far wall of the third room with the right column
        // behind it, where the camera's distance puts the eye: the ball
        // about the eye meets the column, and the eye comes in front of it.
        WallCase{"ColumnBehind", Vector3(200.0f, 0.0f, 1930.0f), kDownTheRooms, ScenarioWindow{1024, 768}, 1.0 / 20.0,
                 0, 0, 0, {80, 82, 84}, 65, {60, 78, 90, 110}, 1200.0f, 2000.0f},
        // In the middle of the third room, looking down as far as the look
        // goes: the eye rises over the figure up to the ceiling.
        WallCase{"LookDownUnderTheCeiling", Vector3(0.0f, 0.0f, 1600.0f), kDownTheRooms, ScenarioWindow{1024, 768},
                 1.0 / 20.0, 0, 0, 0, Frames(80, 102, 2), -65, {78, 106, 120, 140}, 1200.0f, 2000.0f},
        // Right against the right column of the third room, on its side
        // toward the far right corner, facing the far wall: the camera
        // stands between the player and the wall, the column beside.
        WallCase{"BesideTheColumn", Vector3(230.0f, 0.0f, 1803.0f), 0.0f, ScenarioWindow{}, kFrameStep, 0, 0, 0, {}, 0,
                 {100, 160, 220}, 1200.0f, 2000.0f},
        // The same place, turned round with D held for four fifths of a
        // second: the camera swings round behind the player, to where the
        // column stands between the eye and the figure, and comes in before
        // the column, however long the player stands there.
        WallCase{"TurnedRoundBesideTheColumn", Vector3(230.0f, 0.0f, 1803.0f), 0.0f, ScenarioWindow{}, kFrameStep, 0,
                 100, 124, {}, 0, {140, 160, 190, 220}, 1200.0f, 2000.0f}),
    [](const testing::TestParamInfo<WallCase>& info) { return std::string(info.param.name); });

// The walls of a room of the world open (counted from 1): the boxes along
// its walls that bodies cannot pass, in world space, each as thick as a
// wall and outside the faces the room shows, so that an eye in one stands
// behind what the room shows of that wall. (The next room's boxes reach as
// far into this one, in front of those faces: they are not this room's.)
struct Box {
    Vector3 min, max;
};

std::vector<Box> WallBoxes(uint32_t room) {
    std::vector<Box> boxes;
    for (uint32_t id : CQVActorSystem::FindActorsByName(("Walls " + std::to_string(room)).c_str(), CLASS_BASE)) {
        CQVActor* walls = CQVActorSystem::GetActorById(id);
        const Vector3 at = walls->GetWorldPosition();
        for (const ColObj& volume : walls->m_ColObjs)
            if (volume.name == "Wall") boxes.push_back({volume.boxMin + at, volume.boxMax + at});
    }
    return boxes;
}

// The segment from a to b passes through the box, a hair within its faces.
bool PassesThrough(const Vector3& a, const Vector3& b, const Box& box) {
    return Segment_PassesThroughBox(a, b, box.min, box.max, 0.25f);
}

// The figure's orange as the lamps light it: close under a lamp it washes
// toward yellow (green up to 0.85 of red), while the crates' wood, as
// yellow, stays far darker.
double FigureShare(const CapturedImage& image) {
    if (image.pixels.empty()) return 0.0;
    const auto figure = std::count_if(image.pixels.begin(), image.pixels.end(), [](uint32_t pixel) {
        const double r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        return IsPlayerOrange(pixel) || (r > 150.0 && g >= 0.5 * r && g <= 0.85 * r && b >= 0.18 * r && b <= 0.4 * r);
    });
    return static_cast<double>(figure) / static_cast<double>(image.pixels.size());
}

// The player stands in a room, or just inside its door, and taps a turn
// key twice: each tap eases the figure a quarter turn that way, and the
// camera swings round behind it, from the room before, through the
// opening, past the end of the wall beside it. At every frame of the swing
// the eye stands in none of the figure's room's walls and on the figure's
// side of each (the line from the figure's head to the eye passes through
// none), and the screen shows the figure, not a wall right before the
// lens. Frames of a thirtieth of a second.
struct DoorwayCase {
    const char* name;
    const char* level;  // the mission level played (as mission one)
    Vector3 start;      // facing down the rooms
    const char* key;
};

std::ostream& operator<<(std::ostream& os, const DoorwayCase& c) { return os << c.name; }

class SampleCameraInADoorway : public testing::TestWithParam<DoorwayCase> {};

TEST_P(SampleCameraInADoorway, TheEyeNeverStandsInOrBeyondAWall) {
    const DoorwayCase& c = GetParam();
    Scenario scenario(c.name, kCaptureWidth, kCaptureHeight);
    std::string error;
    ASSERT_TRUE(WriteSampleFolder(scenario.Folder(), SampleOptions{}, &error)) << error;
    ResetGlobals();
    if (std::string(c.level) != kSampleMissionOneFile) {
        // The game's start plays mission one: the level asked for takes its place.
        std::filesystem::copy_file(scenario.DataFolder() / c.level, scenario.DataFolder() / kSampleMissionOneFile,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    MovePlayerStart(scenario, kSampleMissionOneFile, c.start, kDownTheRooms);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    input.Hold(c.key, 100, 104).Hold(c.key, 120, 124);
    const std::vector<uint32_t> frames = Frames(100, 150, 1);
    for (uint32_t frame : frames) {
        input.Capture(frame, "view" + std::to_string(frame) + ".tga", kCaptureWidth, kCaptureHeight);
        input.SaveState(frame, "view" + std::to_string(frame) + ".qva");
    }
    input.Quit(frames.back() + 1);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    float turned = 0.0f;
    for (uint32_t frame : frames) {
        const std::string view = "view" + std::to_string(frame);
        ASSERT_TRUE(scenario.OpenWorld(view + ".qva"));
        const CQVActor* camera = Find("Player Camera");
        const auto* player = Find<CQVCharacter>(kPlayer);
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(player, nullptr);
        // The body's own turn (a world read back takes the heading's target for its yaw).
        const float heading = 2.0f * std::atan2(player->m_Rotation.y, player->m_Rotation.w);
        turned = std::max(turned, std::fabs(std::remainder(heading - kDownTheRooms, 2.0f * kPi)));
        const Vector3 eye = camera->m_Position, head = player->m_Position + Vector3(0.0f, kEyeHeight, 0.0f);
        // The rooms lie along +z from z = -400, each as long as it is wide.
        const auto room = static_cast<uint32_t>((head.z + kSampleRoomSize / 2) / kSampleRoomSize) + 1;
        const std::vector<Box> walls = WallBoxes(room);
        ASSERT_FALSE(walls.empty());
        for (const Box& wall : walls) {
            const bool inside = eye.x > wall.min.x && eye.x < wall.max.x && eye.y > wall.min.y &&
                                eye.y < wall.max.y && eye.z > wall.min.z && eye.z < wall.max.z;
            EXPECT_FALSE(inside) << "the eye stands in a wall at frame " << frame << ": (" << eye.x << ", " << eye.y
                                 << ", " << eye.z << ")";
            EXPECT_FALSE(!inside && PassesThrough(head, eye, wall))
                << "the eye stands beyond a wall at frame " << frame << ": (" << eye.x << ", " << eye.y << ", "
                << eye.z << "), the wall from (" << wall.min.x << ", " << wall.min.z << ") to (" << wall.max.x
                << ", " << wall.max.z << ")";
        }
        ResetGlobals();
        const CapturedImage image = Shot(scenario, view + ".tga");
        const double figure = FigureShare(image), flat = FlatShare(image);
        EXPECT_GT(figure, 0.01) << "the figure is out of view at frame " << frame << " (" << figure << ")";
        EXPECT_LT(flat, 0.8) << "one flat surface fills the screen at frame " << frame << " (" << flat << ")";
        if (HasFailure()) {
            ADD_FAILURE() << "the capture: " << Scenario::WriteOutput(view + ".png", image);
            break;
        }
    }
    EXPECT_GT(turned, kPi / 2 - 0.1f) << "the taps did not turn the player";
}

INSTANTIATE_TEST_SUITE_P(
    SampleMission, SampleCameraInADoorway,
    testing::Values(
        // In the middle of the second room, the walls far off.
        DoorwayCase{"TurnInTheSecondRoom", kSampleMissionOneFile, Vector3(0.0f, 0.0f, 800.0f), "A"},
        // Stopped just inside the door into the second room (its wall
        // stands at z = 400, the opening x in [-80, 80]), turning left,
        // and a little further in turning right.
        DoorwayCase{"TurnLeftInsideTheDoor", kSampleMissionOneFile, Vector3(0.0f, 0.0f, 420.0f), "A"},
        DoorwayCase{"TurnRightInsideTheDoor", kSampleMissionOneFile, Vector3(0.0f, 0.0f, 440.0f), "D"},
        // Mission two's door between its two rooms.
        DoorwayCase{"TurnLeftInsideMissionTwosDoor", kSampleMissionTwoFile, Vector3(0.0f, 0.0f, 420.0f), "A"}),
    [](const testing::TestParamInfo<DoorwayCase>& info) { return std::string(info.param.name); });

// The dusty blue of the fog and of the empty screen beyond the rooms:
// seen only when the view reaches outside a room, through a wall the eye
// stands in or behind.
bool IsOutside(uint32_t pixel) {
    const double r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 60.0 && g >= 1.1 * r && g <= 1.3 * r && b >= 1.4 * r && b <= 1.75 * r;
}

double OutsideShare(const CapturedImage& image) {
    if (image.pixels.empty()) return 0.0;
    const auto outside = std::count_if(image.pixels.begin(), image.pixels.end(), IsOutside);
    return static_cast<double>(outside) / static_cast<double>(image.pixels.size());
}

// The player stands by the second room's right wall looking across the
// room, its back to the wall. Once its first ten seconds are over the
// guard on its round sees it, runs at it and catches it, pushing it
// against the wall, and holds it there; a catch with the player's last
// health in it leaves the figure dead there. Throughout, the camera keeps
// within the room, in front of the wall, and shows the figure: some of its
// orange, never the figure alone, and nothing of the blue beyond the walls.
// The player's health of 0 keeps the sample's.
void CatchAgainstAWall(const char* name, float health) {
    Scenario scenario(name, kCaptureWidth, kCaptureHeight, ScenarioWindow{1024, 768});
    WriteSample(scenario, Vector3(330.0f, 0.0f, 740.0f), kPi / 2);
    if (::testing::Test::HasFatalFailure()) return;
    if (health > 0.0f) {
        ASSERT_NE(scenario.OpenScene(kSampleMissionOneFile), nullptr);
        CQVActor* character = Scenario::FindActor("PlayerCharacter");
        ASSERT_NE(character, nullptr);
        character->HandleMessage(MSG_SET_HEALTH, Args_Of(&health));
        ASSERT_TRUE(scenario.SaveScene(kSampleMissionOneFile));
    }
    // Twentieths of a second: the catch comes about seventeen seconds in.
    ScenarioInput input;
    const uint32_t frames[] = {340, 360, 380, 420, 480};
    for (uint32_t frame : frames)
        input.Capture(frame, "view" + std::to_string(frame) + ".tga", kCaptureWidth, kCaptureHeight);
    input.SaveState(360, "caught.qva").Quit(481);
    Play(scenario, input, 1.0 / 20.0);
    if (::testing::Test::HasFatalFailure()) return;

    ASSERT_TRUE(scenario.OpenWorld("caught.qva"));
    auto* guard = Find<CQVGuard>("Guard");
    auto* player = Find<CQVCharacter>(kPlayer);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(guard->m_State, static_cast<uint32_t>(GUARD_HIT)) << "the guard did not catch the player";
    // The second room's right wall stands at x = 400.
    EXPECT_GT(player->m_Position.x, 360.0f) << "the player is not against the wall";
    if (health > 0.0f) EXPECT_LE(player->m_Health, 0.0f) << "the catch did not kill the player";
    else EXPECT_GT(player->m_HoldTime, 0.0f) << "the guard does not hold the player";
    ResetGlobals();

    for (uint32_t frame : frames) {
        // Two seconds after a death the mission-failed page covers the
        // world: the camera is looked at until then.
        if (health > 0.0f && frame > 380) continue;
        const std::string capture = "view" + std::to_string(frame) + ".tga";
        const CapturedImage image = Shot(scenario, capture);
        const double orange = OrangeShare(image), outside = OutsideShare(image);
        EXPECT_GT(orange, 0.01) << "the figure is out of view in " << capture << " (" << orange << ")";
        EXPECT_LT(orange, 0.4) << "the figure fills the screen in " << capture << " (" << orange << ")";
        EXPECT_LT(outside, 0.002) << "the view reaches beyond the wall in " << capture << " (" << outside << ")";
    }
}

TEST(SampleMission, TheCameraKeepsThePlayerInViewWhileTheGuardHoldsItAgainstAWall) {
    CatchAgainstAWall("HeldAgainstAWall", 0.0f);
}

TEST(SampleMission, TheCameraKeepsThePlayerInViewWhenItDiesAgainstAWall) { CatchAgainstAWall("DeadAgainstAWall", 5.0f); }

// Mission two's guard, awake at once and nearer than its sleeping place,
// catches the player, standing by the second room's left wall with the
// camera between it and the wall, twice: the catches press the player
// against the wall, where even the camera's least distance lies behind the
// wall, and there it stands still. Throughout, the eye stays in the room and
// the screen shows the figure, not the wall or the night's fog right before
// the lens.
TEST(SampleMission, TheCameraKeepsThePlayerInViewAgainstMissionTwosLeftWallAfterTwoCatches) {
    Scenario scenario("CaughtTwiceByTheLeftWall", kCaptureWidth, kCaptureHeight, ScenarioWindow{1024, 768});
    StartAtMissionTwo(scenario, Vector3(-300.0f, 0.0f, 560.0f), kDownTheRooms + kPi / 4);
    if (HasFatalFailure()) return;
    ASSERT_NE(scenario.OpenScene(kSampleMissionTwoFile), nullptr);
    CQVActor* guard = Scenario::FindActor("Guard");
    CQVActor* room = Scenario::FindActor("Room 2");
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(room, nullptr);
    const Vector3 post(0.0f, 0.0f, 560.0f);
    guard->HandleMessage(MSG_SET_POSITION, Args_Of(&post));
    CQVActor* alarm = g_ActorSystem->CreateActor(CLASS_BASE, "Early Alarm", nullptr, room, scenario.NextId(), 1, 0);
    ASSERT_NE(alarm, nullptr);
    for (const auto& [message, source] : {std::pair{MSG_START_GAME, "this.timercommand(0.5, action_start());"},
                                          std::pair{MSG_ACTION_START, "parent/Guard.set_guard_state(1);"}}) {
        CQVScript script;
        script.name = "Early Alarm";
        script.boundMessage = message;
        script.source = source;
        alarm->m_Scripts.push_back(script);
    }
    ASSERT_TRUE(scenario.SaveScene(kSampleMissionTwoFile));
    // Twentieths of a second: the second catch comes about 28 seconds in,
    // the third not before 38.
    ScenarioInput input;
    const uint32_t frames[] = {580, 600, 620, 640};
    for (uint32_t frame : frames) {
        input.Capture(frame, "view" + std::to_string(frame) + ".tga", kCaptureWidth, kCaptureHeight);
        input.SaveState(frame, "view" + std::to_string(frame) + ".qva");
    }
    input.Quit(frames[std::size(frames) - 1] + 1);
    Play(scenario, input, 1.0 / 20.0);
    if (HasFatalFailure()) return;

    for (uint32_t frame : frames) {
        const std::string view = "view" + std::to_string(frame);
        ASSERT_TRUE(scenario.OpenWorld(view + ".qva"));
        auto* player = Find<CQVCharacter>(kPlayer);
        const CQVActor* camera = Find("Player Camera");
        ASSERT_NE(player, nullptr);
        ASSERT_NE(camera, nullptr);
        EXPECT_FLOAT_EQ(player->m_Health, 79.0f) << "not two catches at frame " << frame;
        // The second room's left wall stands at x = -400.
        EXPECT_LT(player->m_Position.x, -360.0f) << "the player is not against the wall at frame " << frame;
        const Vector3 eye = camera->m_Position;
        EXPECT_TRUE(eye.x > -400.0f && eye.x < 400.0f && eye.z > 400.0f && eye.z < 1200.0f)
            << "the eye stands in a wall or beyond it at frame " << frame << ": (" << eye.x << ", " << eye.z << ")";
        ResetGlobals();
        const CapturedImage image = Shot(scenario, view + ".tga");
        const double orange = OrangeShare(image), flat = FlatShare(image);
        EXPECT_GT(orange, 0.01) << "the figure is out of view at frame " << frame << " (" << orange << ")";
        EXPECT_LT(orange, 0.4) << "the figure fills the screen at frame " << frame << " (" << orange << ")";
        EXPECT_LT(flat, 0.8) << "one flat surface fills the screen at frame " << frame << " (" << flat << ")";
        if (HasFailure()) {
            ADD_FAILURE() << "the capture: " << Scenario::WriteOutput(view + ".png", image);
            break;
        }
    }
}

// Left Ctrl held crouches the player: its figure plays the crouch, lower
// on the screen than standing, then steps ahead with W, still crouched,
// and stands up again when the key is let go.
TEST(SampleMission, ThePlayerCrouchesAndWalksCrouched) {
    Scenario scenario("Crouch", kCaptureWidth, kCaptureHeight);
    WriteSample(scenario, Vector3(100.0f, 0.0f, -300.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    // Past the level's fade from black.
    ScenarioInput input;
    input.Capture(105, "standing.tga", kCaptureWidth, kCaptureHeight);
    input.Hold("Left Ctrl", 110, 180).Hold("W", 140, 180);
    input.Capture(135, "crouched.tga", kCaptureWidth, kCaptureHeight).SaveState(135, "crouched.qva");
    input.SaveState(175, "crouching.qva").SaveState(200, "stood.qva").Quit(201);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    const uint32_t standing = TopOfTheFigure(Shot(scenario, "standing.tga"));
    const uint32_t crouched = TopOfTheFigure(Shot(scenario, "crouched.tga"));
    ASSERT_LT(standing, static_cast<uint32_t>(kCaptureHeight)) << "the figure is out of view";
    EXPECT_GT(crouched, standing + 10) << "the crouching figure is no lower on the screen";

// The motion the figure plays, as its skin asked for it last.
    const struct {
        const char* world;
        const char* motion;
    } steps[] = {{"crouched.qva", "C_Neutral"}, {"crouching.qva", "C_Forward"}, {"stood.qva", "N_Neutral"}};
    float z = 0.0f;
    for (const auto& step : steps) {
        ASSERT_TRUE(scenario.OpenWorld(step.world));
        auto* player = Find<CQVCharacter>(kPlayer);
        ASSERT_NE(player, nullptr);
        auto* skin = dynamic_cast<CQVSkinObject*>(CQVActor::FindChildByName(player, "Skin"));
        ASSERT_NE(skin, nullptr);
        EXPECT_EQ(skin->m_Layers[0].motionName, step.motion) << step.world;
        if (z != 0.0f && step.motion[0] == 'C') {
            EXPECT_GT(player->m_Position.z, z + 20.0f) << "no step ahead crouched";
        }
        z = player->m_Position.z;
    }
    ResetGlobals();
}

// The weapon and the bullets of an item: a Weapon's state, and an Ammo's
// bullets (the word the two kinds share).
uint32_t Bullets(const CQVGameObject* clip) { return clip->m_WeaponFlags; }

// At the start of the mission the pistol and a box of ammunition lie
// straight ahead: the player runs over both, and the pistol goes into its
// right hand with a clip of six. Six presses of E empty the clip (the HUD
// shows 0 of the twelve spare bullets), R reloads it from the spare ones
// (6 of 6), and two more shots leave four. The companion, which saw the
// player, follows it all the while.
TEST(SampleMission, ThePlayerFiresThePistolEmptyAndReloadsIt) {
    Scenario scenario("Pistol", kCaptureWidth, kCaptureHeight);
    WriteSample(scenario, Vector3(0.0f, 0.0f, -200.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    ScenarioInput input;
    RunAhead(input, 20, 45);
    input.SaveState(60, "armed.qva");
    for (uint32_t shot = 0; shot < 6; ++shot) input.Press(70 + 10 * shot, "E");
    input.Capture(130, "empty.tga", kCaptureWidth, kCaptureHeight).SaveState(130, "empty.qva");
    input.Press(140, "R").SaveState(165, "reloaded.qva");
    input.Press(170, "E").Press(180, "E");
    input.Capture(200, "fired.tga", kCaptureWidth, kCaptureHeight).SaveState(200, "fired.qva").Quit(201);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    // The pistol's clip and the player's spare bullets of group 1 in each world.
    const struct {
        const char* world;
        uint32_t clip, spare, weaponState;
    } steps[] = {{"armed.qva", 6, 12, WEAPON_READY},
                 {"empty.qva", 0, 12, WEAPON_EMPTY_CLIP},
                 {"reloaded.qva", 6, 6, WEAPON_READY},
                 {"fired.qva", 4, 6, WEAPON_READY}};
    for (const auto& step : steps) {
        ASSERT_TRUE(scenario.OpenWorld(step.world));
        auto* pistol = Find<CQVGameObject>("Pistol");
        auto* player = Find<CQVCharacter>(kPlayer);
        ASSERT_NE(pistol, nullptr);
        ASSERT_NE(player, nullptr);
        ASSERT_NE(pistol->m_Parent, nullptr);
        EXPECT_EQ(pistol->m_Parent->m_Name, "RightHand") << step.world;
        EXPECT_EQ(pistol->m_WeaponState, step.weaponState) << step.world;
        auto* clip = dynamic_cast<CQVGameObject*>(CQVActor::FindChildByName(pistol, "Ammo"));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(Bullets(clip), step.clip) << step.world;
        EXPECT_EQ(player->m_Ammo[0], step.spare) << step.world;
        auto* companion = Find<CQVCharacter>("Companion");
        ASSERT_NE(companion, nullptr);
        auto* ai = dynamic_cast<CQVAIPlayer*>(CQVActor::FindChildByName(companion, "AI"));
        ASSERT_NE(ai, nullptr);
        EXPECT_EQ(ai->m_State, AI_STATE_FOLLOW) << "the companion does not follow the player in " << step.world;
    }
    ResetGlobals();
    EXPECT_TRUE(scenario.MatchesReference("tests/tools/sampledata/reference/MissionPistolEmpty.png", kTolerance,
                                          kMaxBadFraction, "empty.tga"));
    EXPECT_TRUE(scenario.MatchesReference("tests/tools/sampledata/reference/MissionPistolReloaded.png", kTolerance,
                                          kMaxBadFraction, "fired.tga"));
}

// Shots go where the player looks and wound whom they meet: the brawler,
// brought into the first room ahead of the pistol, comes at the player,
// who picks up the pistol and fires. Each shot that meets it takes its
// third of the brawler's health, and the third leaves it dead; the player,
// who fired first, is untouched.
TEST(SampleMission, ThePistolsShotsWoundAndKillTheBrawler) {
    Scenario scenario("PistolShots", kCaptureWidth, kCaptureHeight);
    WriteSample(scenario, Vector3(0.0f, 0.0f, -200.0f), kDownTheRooms);
    if (HasFatalFailure()) return;
    ASSERT_NE(scenario.OpenScene(kSampleMissionOneFile), nullptr);
    CQVActor* brawler = Scenario::FindActor("Brawler");
    ASSERT_NE(brawler, nullptr);
    const Vector3 ahead(0.0f, 23.0f, 300.0f);
    brawler->HandleMessage(MSG_SET_POSITION, Args_Of(&ahead));
    ASSERT_TRUE(scenario.SaveScene(kSampleMissionOneFile));
    ScenarioInput input;
    RunAhead(input, 20, 45);
    input.SaveState(55, "armed.qva");
    input.Press(60, "E").SaveState(75, "hit.qva");
    input.Press(80, "E").Press(90, "E").SaveState(110, "dead.qva").Quit(111);
    Play(scenario, input);
    if (HasFatalFailure()) return;

    const struct {
        const char* world;
        float health;
    } shots[] = {{"armed.qva", 99.0f}, {"hit.qva", 65.0f}, {"dead.qva", 0.0f}};
    for (const auto& shot : shots) {
        ASSERT_TRUE(scenario.OpenWorld(shot.world));
        auto* target = Find<CQVCharacter>("Brawler");
        auto* player = Find<CQVCharacter>(kPlayer);
        ASSERT_NE(target, nullptr);
        ASSERT_NE(player, nullptr);
        EXPECT_FLOAT_EQ(target->m_Health, shot.health) << shot.world;
        EXPECT_FLOAT_EQ(player->m_Health, 99.0f) << shot.world << ": the player was hurt";
    }
    auto* ai = dynamic_cast<CQVAIPlayer*>(CQVActor::FindChildByName(Find("Brawler"), "AI"));
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->m_State, AI_STATE_DEAD);
    ResetGlobals();
}

}  // namespace
