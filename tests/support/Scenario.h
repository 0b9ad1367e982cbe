#pragma once
// A scenario: the `game` program run headless, as a player would start it,
// on a folder of data our tools made, with a fixed frame clock, ending with a
// capture of its screen that is compared with a stored reference image.
//
//   Scenario scenario("FogColoursTheFarObject");
//   CQVActor* scenery = scenario.BeginScene();      // the game's classes, empty level
//   ... make actors under scenery with ids from scenario.NextId(), write a
//       library to scenario.LibraryPath() and its files into DataFolder() ...
//   scenario.CaptureAt(0.5f);                       // game time of the capture
//   ASSERT_TRUE(scenario.SaveScene());
//   ASSERT_EQ(scenario.Run(), 0);
//   EXPECT_TRUE(scenario.MatchesReference("tests/actors/scene/reference/fog.png", 8, 0.002));
//
// A scenario where a player acts names its input (see ScenarioInput.h):
// the game pushes it into its input frame by frame, and the input can
// capture the screen at several frames, save the world to look at what the
// game did, and end the game; captures are read back by their file names.
//
// References live in the source tree. QV_UPDATE_REFERENCES=1 writes the
// captured image as the new reference (and passes); when that changes an
// existing reference, the old one, the new one and both side by side with
// their difference are left in <build>/scenario-output/<test name>/ for
// review. A mismatch leaves the same three images there.

#include "tests/support/ScenarioInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CQVActor;

struct CapturedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // ARGB, rows top first
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
    // The mean of red, green and blue over the pixels [x0, x1) x [y0, y1), 0 to 255.
    double Brightness(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const;
    // The mean of one channel (16 red, 8 green, 0 blue) over the same rectangle.
    double ChannelMean(int shift, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const;
};

// The game's window: a size its -w and -h options take (800, 1024, 1280 or
// 1600 by 600, 768, 960 or 1200); it opens one it refuses at 800 x 600.
struct ScenarioWindow {
    int width = 800;
    int height = 600;
};

class Scenario {
public:
    // A fresh folder under the temporary directory, named after the test,
    // with an empty resource library and globals file; removed at the end.
    // The game runs in a window of window's size; the capture scales the
    // whole screen down to captureWidth x captureHeight (a small capture
    // keeps the reference small and its comparison quick).
    explicit Scenario(const std::string& name, int captureWidth = 320, int captureHeight = 240,
                      ScenarioWindow window = {});
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    const std::filesystem::path& Folder() const { return m_Folder; }
    int CaptureWidth() const { return m_CaptureWidth; }
    int CaptureHeight() const { return m_CaptureHeight; }
    const ScenarioWindow& Window() const { return m_Window; }
    // "Data" in the folder: where actor files and the library's item files go.
    std::filesystem::path DataFolder() const { return m_Folder / "Data"; }
    // The library file the game opens at start-up (an empty one until a test writes its own).
    std::filesystem::path LibraryPath() const;

    // Starts the start scene: an actor system with every class of the game,
    // and the "Scenery" actor under which the scene is made.
    CQVActor* BeginScene();
    // Opens a scene file of the data folder (the start scene unless named),
    // with the folder's resource library read (items not loaded, as the game
    // reads it at start), so that a test can change a level that a tool
    // wrote before saving it again with SaveScene(fileName). "Scenery", or
    // null when it cannot be read. NextId() then continues after the
    // highest id of the scene.
    CQVActor* OpenScene(const std::string& fileName = "Start.qva");
    // Writes the library read by OpenScene back to the folder, with what the
    // test changed in its items.
    static bool SaveLibrary();
    // The first actor of that name in the open scene; null when there is none.
    static CQVActor* FindActor(const char* name);
    // The next id of the start scene's range: actors made under other ids
    // are not saved with the scene.
    uint32_t NextId() { return m_NextId++; }
    // Captures the back buffer at `seconds` of game time, saves it and ends
    // the game (an actor whose timed message runs the capture script).
    void CaptureAt(float seconds);
    // Captures, saves and ends the game when the scene is told "Start Game":
    // in a level that a level change loads, that is while the loading screen
    // still shows, its last step drawn.
    void CaptureOnStart();
    // An actor under "Scenery" whose script, run by `message`, captures,
    // saves and ends the game, for the test to place where that message
    // comes: while a menu pauses the game no timed message fires, so a
    // menu's own events have to run the capture.
    CQVActor* MakeCaptureActor(uint32_t message);
    // Saves the scene as the start scene and frees the actor system.
    bool SaveScene(const std::string& fileName = "Start.qva");

    // The player's input for the next runs (written into the folder as
    // "input.txt"); an empty input runs without one.
    void UseInput(const ScenarioInput& input) { UseInput(input.Text()); }
    // The same from the text of a recorded-input file.
    void UseInput(const std::string& text);
    // The file (in the folder) into which the next runs record the input
    // the game takes; empty records nothing.
    void RecordInput(const std::string& fileName) { m_RecordFile = fileName; }
    // A file of the folder as text ("" when there is none).
    std::string ReadText(const std::string& fileName) const;
    // The words of the game's one save file ("SaveGames/SaveGame" of the
    // folder) after its header: the mission of the last save, the number
    // of slots, then each slot's mission. Empty when there is none.
    std::vector<uint32_t> SavedGameWords() const;

    // Runs the game headless, each frame `frameStep` seconds long; the exit
    // status, or -1 when it outlived the timeout (then it is killed) or was
    // not started (a window of a size the game refuses is not asked for: it
    // would run at another size than the test says; ErrorOutput says why).
    // Options are added to the window's (e.g. "-s=0").
    int Run(double frameStep = 1.0 / 60.0, int timeoutMs = 120000, std::vector<std::string> options = {});
    // What the game wrote on standard error.
    const std::string& ErrorOutput() const { return m_ErrorOutput; }
    // Later runs stop the game once it holds more than kb of resident
    // memory (Run then gives -1), and keep no freed memory aside in a
    // sanitizer build, so that what the game itself holds is measured.
    void LimitMemory(uint64_t kb) { m_MemoryLimitKb = kb; }
    // The most resident memory the last run's game held, in KB, as far as
    // it was seen (0 without a limit).
    uint64_t PeakMemoryKb() const { return m_PeakMemoryKb; }

    // The capture the run saved (one the input named, by its file name).
    bool LoadCapture(CapturedImage* image, std::string* error, const std::string& fileName = "capture.tga") const;
    // Opens a world the input saved (an actor file of the folder) in a
    // fresh actor system with the folder's library read, for a test to
    // look at; find its actors by name with CQVActorSystem::FindActorByName.
    bool OpenWorld(const std::string& fileName);
    // The capture matches the reference (a path below the source tree) when
    // at most maxBadFraction of its pixels differ by more than tolerance in
    // any channel (alpha ignored).
    // A capture the input named is compared by its file name.
    testing::AssertionResult MatchesReference(const std::string& reference, int tolerance, double maxBadFraction,
                                              const std::string& capture = "capture.tga") const;
    // The same for an image the test made (a part of a capture, say).
    static testing::AssertionResult ImageMatchesReference(const std::string& reference, int tolerance,
                                                          double maxBadFraction, const CapturedImage& image);
    // Writes image as fileName (a PNG) into the current test's output folder,
    // for whoever has to judge a failed check; its path.
    static std::filesystem::path WriteOutput(const std::string& fileName, const CapturedImage& image);

private:
    std::filesystem::path m_Folder;
    std::string m_Name;
    std::string m_ErrorOutput;
    std::string m_RecordFile;
    bool m_HasInput = false;
    int m_CaptureWidth;
    int m_CaptureHeight;
    ScenarioWindow m_Window;
    bool m_SceneOpen = false;
    uint32_t m_NextId = 3000;
    uint64_t m_MemoryLimitKb = 0;
    uint64_t m_PeakMemoryKb = 0;
};
