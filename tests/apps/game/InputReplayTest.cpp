// Recorded input: the file a test writes or the game records, read line by
// line into the events the game pushes before each frame; a bad file ends
// the start with one line saying where it is bad.

#include "apps/game/InputReplay.h"
#include "services/input/Input.h"
#include "tests/support/NotAFile.h"
#include "tests/support/PipeWait.h"
#include "tests/support/Scenario.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

TEST(InputReplayFile, EveryEventKindReadsBackAsWritten) {
    std::vector<InputReplayEvent> events;
    std::string error;
    ASSERT_TRUE(InputReplay_Parse("# a comment line\n"
                                  "\n"
                                  "3 key down Left Shift   # a comment after it\r\n"
                                  "3 key up escape\n"
                                  "4 mouse -12 40\n"
                                  "4 button down right\n"
                                  "9 wheel -2\n"
                                  "9 capture shot.tga 320x240\n"
                                  "10 capture whole.tga\n"
                                  "10 save world.qva\n"
                                  "11 quit\n",
                                  &events, &error))
        << error;
    // Only the nine event lines yield events; the comment line, the blank line and the trailing "#
    // ..." comment add none, and the "\r\n" ending is taken like "\n".
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].frame, 3u);
    EXPECT_EQ(events[0].input.kind, PlatformInputEvent::KEY);
    EXPECT_TRUE(events[0].input.down);
    // The name keeps its inner space, so "Left Shift" is one key, and the trailing comment is cut
    // off before the name is looked up.
    EXPECT_EQ(Platform_KeyName(events[0].input.key), "Left Shift");
    EXPECT_FALSE(events[1].input.down);
    // The file says "escape", yet the key reads back under the name Platform_KeyName gives it,
    // "Escape".
    EXPECT_EQ(Platform_KeyName(events[1].input.key), "Escape") << "names are found in any case";
    EXPECT_EQ(events[2].input.kind, PlatformInputEvent::MOUSE_MOTION);
    EXPECT_EQ(events[2].input.x, -12);
    EXPECT_EQ(events[2].input.y, 40);
    EXPECT_EQ(events[3].input.kind, PlatformInputEvent::MOUSE_BUTTON);
    EXPECT_EQ(events[3].input.button, PLATFORM_BUTTON_RIGHT);
    EXPECT_EQ(events[4].input.kind, PlatformInputEvent::MOUSE_WHEEL);
    EXPECT_EQ(events[4].input.wheel, -2);
    EXPECT_EQ(events[5].kind, InputReplayEvent::CAPTURE);
    EXPECT_EQ(events[5].file, "shot.tga");
    EXPECT_EQ(events[5].width, 320);
    EXPECT_EQ(events[5].height, 240);
    // Event 6 is "10 capture whole.tga", written with no size, so its width is left at 0.
    EXPECT_EQ(events[6].width, 0) << "without a size, the viewport's";
    EXPECT_EQ(events[7].kind, InputReplayEvent::SAVE);
    EXPECT_EQ(events[7].file, "world.qva");
    EXPECT_EQ(events[8].kind, InputReplayEvent::QUIT);
}

// One bad file per case: name becomes the test's suffix, text is the whole file, and problem must
// appear somewhere in the error.
struct BadLine {
    const char* name;
    const char* text;
    const char* problem;  // part of the error
};

class InputReplayBadFile : public testing::TestWithParam<BadLine> {};

TEST_P(InputReplayBadFile, IsRefusedWithTheLineAndWhatIsWrong) {
    std::vector<InputReplayEvent> events;
    std::string error;
    EXPECT_FALSE(InputReplay_Parse(GetParam().text, &events, &error));
    EXPECT_TRUE(events.empty()) << "nothing of a bad file is played";
    EXPECT_NE(error.find(GetParam().problem), std::string::npos) << error;
}

// Equal frames are allowed (the first test has two events on frame 3); only a frame that goes back
// is refused. A whole but too-large mouse delta is refused with the same usage text as a badly
// formed one.
INSTANTIATE_TEST_SUITE_P(
    Lines, InputReplayBadFile,
    testing::Values(BadLine{"NoFrame", "key down W\n", "line 1: a line starts with its frame"},
                    BadLine{"FrameZero", "0 key down W\n", "line 1: a line starts with its frame"},
                    BadLine{"FrameNotANumber", "1x key down W\n", "line 1: a line starts with its frame"},
                    BadLine{"FramesGoBack", "10 key down W\n\n9 key up W\n", "line 3: frame 9 comes after frame 10"},
                    BadLine{"NoEvent", "4\n", "line 1: frame 4 has no event"},
                    BadLine{"UnknownEvent", "4 jump\n", "no event is called \"jump\""},
                    BadLine{"UnknownKey", "2 key down Hyper Jump\n", "no key is named \"Hyper Jump\""},
                    BadLine{"KeyWithoutName", "2 key down\n", "\"key down <name>\""},
                    BadLine{"KeyNeitherDownNorUp", "2 key held W\n", "\"key down <name>\""},
                    BadLine{"MouseOneNumber", "2 mouse 4\n", "\"mouse <dx> <dy>\""},
                    BadLine{"MouseNotWhole", "2 mouse 4.5 1\n", "\"mouse <dx> <dy>\""},
                    BadLine{"MouseOffAnyScreen", "2 mouse 9999999 0\n", "\"mouse <dx> <dy>\""},
                    BadLine{"UnknownButton", "2 button down fourth\n", "no mouse button is named \"fourth\""},
                    BadLine{"WheelZero", "2 wheel 0\n", "not 0"},
                    BadLine{"CaptureBadSize", "2 capture a.tga 320by240\n", "<width>x<height>"},
                    BadLine{"CaptureNoFile", "2 capture\n", "\"capture <file>"},
                    BadLine{"SaveTwoFiles", "2 save a.qva b.qva\n", "\"save <file>\""},
                    BadLine{"QuitWithMore", "2 quit now\n", "\"quit\" takes nothing"}),
    [](const testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

// Each line InputReplay_FormatEvent writes must parse back into the same event, so the recording
// and the replay agree on the format.
TEST(InputReplayFile, TheRecordingWritesWhatTheReplayReads) {
    PlatformInputEvent key;
    key.kind = PlatformInputEvent::KEY;
    key.down = true;
    key.key = Platform_KeyFromName("Left Shift");
    PlatformInputEvent motion;
    motion.kind = PlatformInputEvent::MOUSE_MOTION;
    // Off the centre the input holds the cursor at.
    int cx = 0, cy = 0;
    // Motion is written relative to the cursor home, so the absolute position (cx+7, cy-3) is
    // recorded as "mouse 7 -3" whatever the home is.
    Input_GetCursorHome(&cx, &cy);
    motion.x = cx + 7;
    motion.y = cy - 3;
    PlatformInputEvent button;
    button.kind = PlatformInputEvent::MOUSE_BUTTON;
    // down is left at its default, and the expected line "button up x2" shows how the formatter
    // writes such an event.
    button.button = PLATFORM_BUTTON_X2;
    PlatformInputEvent wheel;
    wheel.kind = PlatformInputEvent::MOUSE_WHEEL;
    wheel.wheel = 3;
    const std::string text = InputReplay_FormatEvent(5, key) + "\n" + InputReplay_FormatEvent(5, motion) + "\n" +
                             InputReplay_FormatEvent(6, button) + "\n" + InputReplay_FormatEvent(7, wheel) + "\n";
    EXPECT_EQ(text, "5 key down Left Shift\n5 mouse 7 -3\n6 button up x2\n7 wheel 3\n");
    std::vector<InputReplayEvent> events;
    std::string error;
    ASSERT_TRUE(InputReplay_Parse(text, &events, &error)) << error;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].input.key, key.key);
    EXPECT_EQ(events[1].input.x, 7);
    EXPECT_EQ(events[1].input.y, -3);

    // A held key's auto-repeat changes nothing the game reads: not recorded.
    key.repeat = true;
    // An empty string is how the formatter says the event gets no line at all.
    EXPECT_EQ(InputReplay_FormatEvent(5, key), "");
}

// A recording that is no file (a pipe no one writes to, a link to a device
// that never ends, a folder) is refused at once, with what stands there.
TEST(InputReplayFile, WhatIsNoFileIsRefusedAtOnce) {
    // The same path is used for every kind; NotAFile_Make puts each kind of non-file there in
    // turn.
    const std::filesystem::path path = TestFolder_Path("qv_replay_") / "input.txt";
    for (const NotAFile& notAFile : kNotAFiles) {
        SCOPED_TRACE(notAFile.name);
        ASSERT_TRUE(NotAFile_Make(path, notAFile.kind));
        // InputReplay_Start finds the recording through QV_INPUT_REPLAY; after each kind the
        // variable is unset and the replay reset, so the next kind starts clean.
        setenv("QV_INPUT_REPLAY", path.c_str(), 1);
        std::string file, error;
        bool started = true;
        // The start runs under a 5000 ms bound and its result goes into started; a start that
        // blocked on the pipe or the device would fail this expectation.
        EXPECT_TRUE(PipeWait_ReturnsAlone(path, std::chrono::milliseconds(5000),
                                          [&] { return InputReplay_Start(&file, &error); }, &started));
        unsetenv("QV_INPUT_REPLAY");
        InputReplay_Reset();
        EXPECT_FALSE(started);
        // A refused start still reports the file it looked at, and the error must equal the kind's
        // reason exactly.
        EXPECT_EQ(file, path.string());
        EXPECT_EQ(error, notAFile.why);
    }
    std::filesystem::remove_all(path.parent_path());
}

// The game started on a bad recording ends at once: a failed start (not
// status 0), and one line on standard error naming the file and the line.
TEST(InputReplayGame, ABadRecordingEndsTheStartWithOneLineSayingWhy) {
    Scenario scenario("BadRecording");
    ASSERT_NE(scenario.BeginScene(), nullptr);
    // A capture is scheduled so that, had the game run, an image would exist; the last check
    // relies on there being none.
    scenario.CaptureAt(0.1f);
    ASSERT_TRUE(scenario.SaveScene());
    ScenarioInput input;
    input.Press(3, "W").Line(4, "key down NoSuchKey");
    scenario.UseInput(input);
    // The arguments are a frame time of 1/30 s and a 60000 ms limit; the messages below read -1 as
    // a hang and 128 or more as a crash.
    const int status = scenario.Run(1.0 / 30.0, 60000);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "it hung";
    EXPECT_LT(status, 128) << "it crashed";
    const std::string& errors = scenario.ErrorOutput();
    // Exactly one newline: the single error line and nothing else on standard error.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("input.txt"), std::string::npos) << errors;
    EXPECT_NE(errors.find("line 3: no key is named \"NoSuchKey\""), std::string::npos) << errors;
    CapturedImage image;
    std::string error;
    EXPECT_FALSE(scenario.LoadCapture(&image, &error)) << "the game ran";
}

// A capture's or a save's file goes into the game's folder, judged by where
// it lands: a name whose ".." stays inside is written there, a link inside
// the folder to another place inside is followed. One outside it (by its
// name, or through a link that leads out) or in a folder that is not there
// is not written, and its line says why.
struct ReplayWriteCase {
    const char* kind;     // "capture" or "save"
    std::string name;
    std::string written;  // below the game's folder; empty when nothing is
    std::string said;     // the line on standard error after the name; empty when written
};

TEST(InputReplayGame, CapturesAndSavesLandInsideTheFolderOrSayWhy) {
    Scenario scenario("ReplayWrites");
    ASSERT_NE(scenario.BeginScene(), nullptr);
    ASSERT_TRUE(scenario.SaveScene());
    // The pid in the name keeps runs apart; the folder sits beside the game's folder, so
    // "../<name>/..." reaches it.
    const std::string outsideName = "qv_replay_outside_" + std::to_string(::getpid());
    const std::filesystem::path outside = scenario.Folder().parent_path() / outsideName;
    std::filesystem::remove_all(outside);
    ASSERT_TRUE(std::filesystem::create_directories(outside));
    std::filesystem::create_directories(scenario.Folder() / "Shots");
    // "Album" is a relative link to "Shots", so it stays inside: "Album/linked.tga" is accepted
    // and lands as "Shots/linked.tga". "Out" points outside, so anything written through it is
    // refused.
    std::filesystem::create_directory_symlink("Shots", scenario.Folder() / "Album");
    std::filesystem::create_directory_symlink(outside, scenario.Folder() / "Out");
    const std::string capture = " of frame 3 not written: ";
    // A save's reason follows the "Error - Saving Actors: " text of the save's failure.
    const std::string save = " of frame 3 not saved: Error - Saving Actors: ";
    const ReplayWriteCase cases[] = {
        {"capture", "shot.tga", "shot.tga", ""},
        {"capture", "./sub/../inside.tga", "inside.tga", ""},
        {"capture", "Album/linked.tga", "Shots/linked.tga", ""},
        {"capture", (outside / "shot.tga").string(), "", capture + "outside the game's folder"},
        {"capture", "../" + outsideName + "/shot.tga", "", capture + "outside the game's folder"},
        {"capture", "Out/shot.tga", "", capture + "outside the game's folder"},
        {"capture", "none/shot.tga", "", capture + "its folder does not exist"},
        {"save", "world.qva", "world.qva", ""},
        {"save", "./sub/../inside.qva", "inside.qva", ""},
        {"save", "Album/linked.qva", "Shots/linked.qva", ""},
        {"save", "../" + outsideName + "/world.qva", "", save + "outside the game's folder"},
        {"save", "Out/world.qva", "", save + "outside the game's folder"},
        {"save", "none/world.qva", "", save + "its folder does not exist"},
    };
    ScenarioInput input;
    std::string said;
    // Every case is written at frame 3 of one input file. The expected standard error is built in
    // case order, and written cases add nothing to it.
    for (const ReplayWriteCase& c : cases) {
        if (std::string(c.kind) == "capture") {
            input.Capture(3, c.name, 64, 48);
        } else {
            input.SaveState(3, c.name);
        }
        if (c.said.empty()) continue;
        // For example, the capture "none/shot.tga" expects the line: game: input replay: capture
        // "none/shot.tga" of frame 3 not written: its folder does not exist. A save's line starts
        // with the quoted name.
        said += std::string("game: input replay: ") + (std::string(c.kind) == "capture" ? "capture " : "") + "\"" +
                c.name + "\"" + c.said + "\n";
    }
    input.Quit(4);
    scenario.UseInput(input);
    // Refused writes do not end the game: it still quits at frame 4 with status 0.
    EXPECT_EQ(scenario.Run(1.0 / 30.0, 60000), 0);
    EXPECT_EQ(scenario.ErrorOutput(), said);
    for (const ReplayWriteCase& c : cases) {
        if (!c.written.empty()) {
            EXPECT_TRUE(std::filesystem::is_regular_file(scenario.Folder() / c.written)) << c.name;
        }
    }
    // Three attempts lead into this folder: an absolute name, a "../" name and the "Out" link. An
    // empty folder proves none of them wrote.
    EXPECT_TRUE(std::filesystem::is_empty(outside)) << "nothing is written where a name or a link leads out";
    std::filesystem::remove_all(outside);
    CapturedImage image;
    std::string error;
    // Beyond existing, the files must be usable: the 64x48 capture at "inside.tga" loads with its
    // width, and the world saved at "inside.qva" opens.
    ASSERT_TRUE(scenario.LoadCapture(&image, &error, "inside.tga")) << error;
    EXPECT_EQ(image.width, 64u);
    EXPECT_TRUE(scenario.OpenWorld("inside.qva"));
}

}  // namespace
