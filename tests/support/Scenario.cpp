/*
 * Builds a game scene in this process, saves it as an actor file in a temporary folder, runs the
 * game program on that folder, and checks the screen captures it leaves against reference images.
 * A scene is started with BeginScene, OpenScene or OpenWorld, which rebuild the global actor
 * system and engine, so only one scene exists at a time. Capture actors are then added with ids
 * from NextId, and SaveScene writes the scene and resets the globals. Run starts the game with its
 * own frame step, input replay and memory watch. LoadCapture and MatchesReference read the result,
 * and any differing image is written as PNGs under the test's output folder.
 */
#include "tests/support/Scenario.h"

#include "apps/game/ActorClasses.h"
#include "apps/game/CommandLine.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/TimedMessage.h"
#include "platform/image/Image.h"
#include "platform/image/ImageEncode.h"
#include "services/engine/Engine.h"
#include "services/library/Library.h"
#include "services/mesh/KeyTrack.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ResetGlobals.h"
#include "tools/fixtures/EmptyActorFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fstream>


namespace fs = std::filesystem;

namespace {

// The file the capture script saves; LoadCapture and MatchesReference read captures from m_Folder
// by file name.
constexpr const char* kCaptureName = "capture.tga";
constexpr const char* kInputName = "input.txt";
// NextId starts counting at kFirstSceneId for a new scene, and SaveScene hands both bounds to
// SaveActors as the id range to write.
constexpr uint32_t kFirstSceneId = 3000;
constexpr uint32_t kSceneIdEnd = 7000;

// A process's peak resident memory so far, in KB, from its own record.
uint64_t PeakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads like "VmHWM:   51234 kB": strtoull skips the spaces after the
        // six-character tag and stops at " kB", giving 51234. It gives 0 when the process's record
        // cannot be read or has no such line.
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// The game's own option table decides: a size it refuses opens its default.
bool GameTakesWindow(const std::string& width, const std::string& height) {
    // For width "640" and height "480" the parsed string is "-w=640 -h=480"; any value the table
    // rejects or replaces comes back different, and the check fails.
    CommandLineOptions options("-w=" + width + " -h=" + height);
    CommandLine_DeclareGameOptions(options);
    options.Parse();
    return options.GetValue(OPT_W) == width && options.GetValue(OPT_H) == height;
}

// The whole file in one read: a scenario reads dozens of captures, and a
// byte at a time through the stream costs seconds in a sanitized build.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes;
    constexpr size_t kChunk = 1 << 16;
    // Each pass grows by 64 KiB and then shrinks to what was read. For a 100000-byte file, the
    // first read takes 65536 bytes and the second takes 34464, hits end of file and ends the loop.
    // A missing file gives an empty vector.
    while (in) {
        const size_t had = bytes.size();
        bytes.resize(had + kChunk);
        in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(kChunk));
        bytes.resize(had + static_cast<size_t>(in.gcount()));
    }
    return bytes;
}

bool LoadImage(const fs::path& path, CapturedImage* image, std::string* error) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // An empty result covers both a missing file and an empty one; either way the image counts as
    // unreadable.
    if (bytes.empty()) {
        *error = "cannot read " + path.string();
        return false;
    }
    ImageData data;
    if (!Image_Decode(bytes.data(), bytes.size(), &data, error)) return false;
    // Only the first level of the decoded image is used.
    image->width = data.levels[0].width;
    image->height = data.levels[0].height;
    image->pixels = Image_LevelPixels(data, 0);
    return true;
}

bool SavePng(const fs::path& path, const CapturedImage& image) {
    std::vector<uint8_t> file;
    if (!Image_EncodePng(image.pixels.data(), image.width, image.height, PNG_LAYOUT_RGB, &file)) return false;
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

// Picks one 8-bit channel of a packed ARGB pixel: shift 0 is blue, 8 green and 16 red. The
// comparisons here never use alpha.
int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

int LargestChannelDifference(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift : {0, 8, 16}) largest = std::max(largest, std::abs(Channel(a, shift) - Channel(b, shift)));
    return largest;
}

// Reference, capture and their difference (scaled up four times) in one row.
CapturedImage SideBySide(const CapturedImage& reference, const CapturedImage& captured) {
    CapturedImage row;
    const uint32_t width = std::max(reference.width, captured.width);
    const uint32_t height = std::max(reference.height, captured.height);
    // Three panes of the larger size side by side: reference at x, capture at x + width and
    // difference at x + 2 * width. Any pixel that neither image covers stays opaque black.
    row.width = width * 3;
    row.height = height;
    row.pixels.assign(size_t{row.width} * height, 0xFF000000u);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const bool inReference = x < reference.width && y < reference.height;
            const bool inCapture = x < captured.width && y < captured.height;
            const size_t at = size_t{y} * row.width + x;
            if (inReference) row.pixels[at] = reference.At(x, y);
            if (inCapture) row.pixels[at + width] = captured.At(x, y);
            if (inReference && inCapture) {
                uint32_t diff = 0xFF000000u;
                for (int shift : {0, 8, 16}) {
                    // The difference is multiplied by four and capped, so a channel of 10 against
                    // 20 shows as 40, and 10 against 80 shows as 255.
                    const int d = std::min(255, 4 * std::abs(Channel(reference.At(x, y), shift) -
                                                             Channel(captured.At(x, y), shift)));
                    diff |= static_cast<uint32_t>(d) << shift;
                }
                row.pixels[at + 2 * width] = diff;
            }
        }
    }
    return row;
}

std::string TestName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return "scenario";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // A parameterized test's name has a '/', which would otherwise make a subfolder in the output
    // paths built from this name.
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// The highest id in use at or below `actor`.
uint32_t HighestId(const CQVActor* actor) {
    // Walks the whole subtree depth-first and skips null children; OpenScene uses the result so
    // that new ids follow those already in the file.
    uint32_t highest = actor->m_Id;
    for (const CQVActor* child : actor->m_Children) {
        if (child != nullptr) highest = std::max(highest, HighestId(child));
    }
    return highest;
}

CQVActor* FindByName(CQVActor* actor, const char* name) {
    if (actor == nullptr) return nullptr;
    // Depth-first and pre-order, so the first actor of that name wins, whether it is the start
    // actor or the first found among its children.
    if (actor->m_Name == name) return actor;
    for (CQVActor* child : actor->m_Children) {
        if (CQVActor* found = FindByName(child, name)) return found;
    }
    return nullptr;
}

}  // namespace

double CapturedImage::ChannelMean(int shift, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    // The end corners are clamped to the image and are exclusive. An empty or fully clipped area
    // gives 0 instead of dividing by zero. For example, (0,0)-(2,1) over red values 100 and 200
    // gives 150.
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    if (x0 >= x1 || y0 >= y1) return 0.0;
    double sum = 0.0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) sum += Channel(At(x, y), shift);
    }
    return sum / (static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0));
}

double CapturedImage::Brightness(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    // A plain average of the red, green and blue means, with no weighting by channel.
    return (ChannelMean(16, x0, y0, x1, y1) + ChannelMean(8, x0, y0, x1, y1) + ChannelMean(0, x0, y0, x1, y1)) / 3.0;
}

Scenario::Scenario(const std::string& name, int captureWidth, int captureHeight, ScenarioWindow window)
    : m_Name(name), m_CaptureWidth(captureWidth), m_CaptureHeight(captureHeight), m_Window(window) {
    // What an earlier run of this test left in its output folder would pass
    // for this run's: the folder starts empty with the test's first scenario.
    static std::string s_ClearedFor;
    // The static keeps the name of the test whose output folder was last cleared, so only the
    // first scenario of a test clears it, and later scenarios in the same test keep what earlier
    // ones wrote there.
    if (TestName() != s_ClearedFor) {
        s_ClearedFor = TestName();
        std::error_code ignoredOutput;
        fs::remove_all(fs::path(QV_SCENARIO_OUTPUT_DIR) / s_ClearedFor, ignoredOutput);
    }
    // The process id keeps parallel test processes apart; the folder is wiped first so that a file
    // left by an earlier run of the same name cannot be taken for this run's.
    m_Folder = fs::temp_directory_path() / ("qv_scenario_" + std::to_string(::getpid()) + "_" + name);
    std::error_code ignored;
    fs::remove_all(m_Folder, ignored);
    EXPECT_TRUE(EmptyActorFile_WriteStartContent(m_Folder)) << m_Folder;
    std::ofstream init(m_Folder / "init.txt", std::ios::binary);
    // Base folder, start scene, globals file, window title.
    init << ".\nStart.qva\n\nScenario " << name << "\n";
}

Scenario::~Scenario() {
    // A scene left open has live globals that SaveScene would otherwise have reset.
    if (m_SceneOpen) ResetGlobals();
    std::error_code ignored;
    fs::remove_all(m_Folder, ignored);
}

fs::path Scenario::LibraryPath() const { return m_Folder / "DARarezev.edo"; }

CQVActor* Scenario::BeginScene() {
    // Globals are reset before the actor system is deleted; the actor system is then rebuilt by
    // the class registration, whose failure gives null.
    ResetGlobals();
    delete g_ActorSystem;
    ActorClasses_Install();
    if (RegisterActorClasses() != 1) return nullptr;
    m_SceneOpen = true;
    m_NextId = kFirstSceneId;
    return CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
}

CQVActor* Scenario::OpenScene(const std::string& fileName) {
    ResetGlobals();
    delete g_ActorSystem;
    // The flag is set before any step that can fail, so the destructor still resets a scene that
    // was only partly built.
    m_SceneOpen = true;
    if (CQVEngine::Create() != 1) return nullptr;
    CQVEngine* engine = CQVEngine::GetInstance();
    engine->SetBaseFolder(m_Folder.string());
    if (!engine->SerializeLibrary(SERIALIZE_READ)) return nullptr;
    ActorClasses_Install();
    if (RegisterActorClasses() != 1) return nullptr;
    g_ActorSystem->m_BaseDirectory = m_Folder.string();
    // The file is opened through the Scenery actor's open-file message, inside m_Folder as the
    // base folder set above.
    if (!CQVActorSystem::SendMessage(ACTOR_ID_SCENERY, MSG_OPEN_FILE, Args_Of(fileName.c_str()))) return nullptr;
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    // New ids follow the file's highest id but never drop below kFirstSceneId: a file whose
    // highest id is 3004 gives 3005, and a file with only lower ids gives 3000.
    m_NextId = std::max(kFirstSceneId, HighestId(scenery) + 1);
    return scenery;
}

// Writes the library read by OpenScene or OpenWorld back out; a nonzero result from Serialize
// counts as success.
bool Scenario::SaveLibrary() { return CQVLibrary::Get().Serialize(SERIALIZE_WRITE) != 0; }

CQVActor* Scenario::FindActor(const char* name) {
    return FindByName(CQVActorSystem::GetActorById(ACTOR_ID_SCENERY), name);
}

namespace {

// An actor under "Scenery" whose script, run by `message`, captures the
// screen at the scenario's size, saves it and ends the game.
CQVActor* MakeCapturer(uint32_t id, int width, int height, uint32_t message) {
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    CQVActor* capturer = g_ActorSystem->CreateActor(0, "Scenario Capture", nullptr, scenery, id, 1, 0);
    if (capturer == nullptr) return nullptr;
    CQVScript record;
    record.name = "Capture";
    record.boundMessage = message;
    // For a 320 x 240 scenario, the script reads "sys.capture_backbuffer((320, 240));", then saves
    // capture.tga and exits the game, so each run ends after its first capture.
    record.source = "sys.capture_backbuffer((" + std::to_string(width) + ", " + std::to_string(height) +
                    "));\nsys.capture_save(\"" + kCaptureName + "\");\nsys.exit_engine();";
    capturer->m_Scripts.push_back(record);
    return capturer;
}

}  // namespace

void Scenario::CaptureAt(float seconds) {
    // ASSERT_NE can only end a void function, which is why this reports the failure itself instead
    // of returning the actor.
    CQVActor* capturer = MakeCapturer(NextId(), m_CaptureWidth, m_CaptureHeight, MSG_ACTION_START);
    ASSERT_NE(capturer, nullptr);
    // Kept with the actor in its file: the game fires it `seconds` into the level.
    capturer->ScheduleMessage(MSG_ACTION_START, nullptr, TIMED_SAVED_FLAG | (TIMED_MODE_ONCE << 8), seconds, 0.0f,
                            0.0f);
}

CQVActor* Scenario::MakeCaptureActor(uint32_t message) {
    // Returns null to the caller instead of asserting, for a test that sends the bound message
    // itself.
    return MakeCapturer(NextId(), m_CaptureWidth, m_CaptureHeight, message);
}

void Scenario::CaptureOnStart() {
    ASSERT_NE(MakeCapturer(NextId(), m_CaptureWidth, m_CaptureHeight, MSG_START_GAME), nullptr);
}

// Writes only the ids in the scene range, then resets the globals and closes the scene whether or
// not the save succeeded, so the scene must be complete before this call.
bool Scenario::SaveScene(const std::string& fileName) {
    const std::string file = (DataFolder() / fileName).string();
    const bool saved = g_ActorSystem != nullptr && g_ActorSystem->SaveActors(file.c_str(), kFirstSceneId, kSceneIdEnd, 0) == 1;
    ResetGlobals();
    m_SceneOpen = false;
    return saved;
}

void Scenario::UseInput(const std::string& text) {
    // Empty text turns the replay off for Run; the file is still rewritten, now empty.
    m_HasInput = !text.empty();
    std::ofstream out(m_Folder / kInputName, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string Scenario::ReadText(const std::string& fileName) const {
    const std::vector<uint8_t> bytes = ReadBytes(m_Folder / fileName);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<uint32_t> Scenario::SavedGameWords() const {
    const std::vector<uint8_t> bytes = ReadBytes(m_Folder / "SaveGames" / "SaveGame");
    constexpr size_t kHeader = 8;
    // Skips an 8-byte header and keeps only whole 32-bit words in this machine's byte order: a
    // file of 8 + 10 bytes gives two words, and a missing or shorter file gives none.
    std::vector<uint32_t> words(bytes.size() > kHeader ? (bytes.size() - kHeader) / 4 : 0);
    if (!words.empty()) std::memcpy(words.data(), bytes.data() + kHeader, words.size() * 4);
    return words;
}

int Scenario::Run(double frameStep, int timeoutMs, std::vector<std::string> options) {
    char step[32];
    // %.9g keeps nine significant digits: a step of 1/60 is passed as 0.0166666667.
    std::snprintf(step, sizeof step, "QV_FRAME_STEP=%.9g", frameStep);
    // The run's own settings replace whatever this process was started with.
    std::vector<std::string> settings{step};
    if (m_HasInput) settings.push_back("QV_INPUT_REPLAY=" + (m_Folder / kInputName).string());
    if (!m_RecordFile.empty()) settings.push_back("QV_INPUT_RECORD=" + (m_Folder / m_RecordFile).string());
    if (m_MemoryLimitKb != 0) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        // The game's ASAN_OPTIONS are appended to, not replaced. Setting the quarantine to zero
        // makes freed memory go back at once instead of being held and counted in the peak the
        // memory watch reads.
        settings.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                           "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    }
    std::vector<char*> env;
    // Inherited entries that this run sets itself are dropped, so each of those keys appears once,
    // with this run's value.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const bool ours = entry.rfind("QV_FRAME_STEP=", 0) == 0 || entry.rfind("QV_INPUT_REPLAY=", 0) == 0 ||
                          entry.rfind("QV_INPUT_RECORD=", 0) == 0 ||
                          (m_MemoryLimitKb != 0 && entry.rfind("ASAN_OPTIONS=", 0) == 0);
        if (!ours) env.push_back(*e);
    }
    // env keeps pointers into these strings, so settings must not change until the game has
    // started.
    for (std::string& setting : settings) env.push_back(setting.data());
    env.push_back(nullptr);

    const std::string width = std::to_string(m_Window.width), height = std::to_string(m_Window.height);
    // A size the game would replace with its default is refused before starting, with a message in
    // place of standard error.
    if (!GameTakesWindow(width, height)) {
        m_ErrorOutput = "the game takes no window of " + width + " x " + height;
        return -1;
    }
    const fs::path errors = m_Folder / "stderr.txt";
    std::vector<std::string> arguments{"-win=1", "-w=" + width, "-h=" + height};
    arguments.insert(arguments.end(), options.begin(), options.end());
    pid_t pid = StartProgram("game", arguments, m_Folder, errors, env.data());
    if (pid < 0) {
        m_ErrorOutput = "cannot start the game";
        return -1;
    }
    m_PeakMemoryKb = 0;
    int status = -1;
    if (m_MemoryLimitKb == 0) {
        status = WaitChildExit(pid, timeoutMs);
    } else {
        // With a limit, the loop polls every 20 ms and samples the peak each time. It stops on
        // exit, on timeout or once the peak exceeds the limit, so a timeout of 1000 allows up to
        // 51 polls. Status -1 after the loop means the game is still running.
        for (int waited = 0; waited <= timeoutMs && status == -1 && m_PeakMemoryKb <= m_MemoryLimitKb;
             waited += 20) {
            m_PeakMemoryKb = std::max(m_PeakMemoryKb, PeakResidentKb(pid));
            status = WaitChildExit(pid, 20);
        }
    }
    if (status == -1) {
        ::kill(pid, SIGKILL);
        WaitChildExit(pid, 10000);
    }
    // Standard error is read whatever the outcome, so failure messages can show it.
    const std::vector<uint8_t> text = ReadBytes(errors);
    m_ErrorOutput.assign(text.begin(), text.end());
    return status;
}

bool Scenario::LoadCapture(CapturedImage* image, std::string* error, const std::string& fileName) const {
    return LoadImage(m_Folder / fileName, image, error);
}

bool Scenario::OpenWorld(const std::string& fileName) {
    ResetGlobals();
    delete g_ActorSystem;
    m_SceneOpen = true;
    if (CQVEngine::Create() != 1) return false;
    CQVEngine* engine = CQVEngine::GetInstance();
    engine->SetBaseFolder(m_Folder.string());
    if (!engine->SerializeLibrary(SERIALIZE_READ)) return false;
    ActorClasses_Install();
    if (RegisterActorClasses() != 1) return false;
    g_ActorSystem->m_BaseDirectory = m_Folder.string();
    // Unlike OpenScene, this loads the file straight into the actor system and leaves m_NextId as
    // it was.
    return g_ActorSystem->LoadActors((m_Folder / fileName).c_str(), 0) == 1;
}

fs::path Scenario::WriteOutput(const std::string& fileName, const CapturedImage& image) {
    const fs::path path = fs::path(QV_SCENARIO_OUTPUT_DIR) / TestName() / fileName;
    // The result of the write is not checked; the path is returned either way.
    SavePng(path, image);
    return path;
}

namespace {

struct Comparison {
    size_t bad = 0;        // pixels past the tolerance
    int largest = 0;       // the largest channel difference
    // It starts at 1 so that a size mismatch or an empty capture counts as entirely different.
    double fraction = 1.0; // bad over all pixels; 1 when the sizes differ
    bool sameSize = false;
};

Comparison Compare(const CapturedImage& expected, const CapturedImage& captured, int tolerance) {
    Comparison c;
    c.sameSize = expected.width == captured.width && expected.height == captured.height;
    if (!c.sameSize || captured.pixels.empty()) return c;
    for (size_t i = 0; i < captured.pixels.size(); ++i) {
        // A pixel counts as bad when any one channel differs by more than the tolerance: with
        // tolerance 8, differences of (3, 10, 0) make it bad.
        const int difference = LargestChannelDifference(captured.pixels[i], expected.pixels[i]);
        c.largest = std::max(c.largest, difference);
        if (difference > tolerance) ++c.bad;
    }
    c.fraction = static_cast<double>(c.bad) / static_cast<double>(captured.pixels.size());
    return c;
}

// The old image, the new one and both side by side with their difference,
// in the test's output folder; the side-by-side file.
fs::path WriteBoth(const fs::path& output, const CapturedImage& reference, const CapturedImage& captured) {
    SavePng(output / "reference.png", reference);
    SavePng(output / "captured.png", captured);
    SavePng(output / "side-by-side.png", SideBySide(reference, captured));
    return output / "side-by-side.png";
}

}  // namespace

testing::AssertionResult Scenario::MatchesReference(const std::string& reference, int tolerance,
                                                    double maxBadFraction, const std::string& capture) const {
    CapturedImage captured;
    std::string error;
    if (!LoadCapture(&captured, &error, capture)) {
        // Standard error from the last Run is added, since the game usually reports there why no
        // capture was saved.
        return testing::AssertionFailure() << "no capture: " << error << "\ngame's standard error:\n" << m_ErrorOutput;
    }
    return ImageMatchesReference(reference, tolerance, maxBadFraction, captured);
}

testing::AssertionResult Scenario::ImageMatchesReference(const std::string& reference, int tolerance,
                                                         double maxBadFraction, const CapturedImage& captured) {
    std::string error;
    // References are found relative to the source tree, and outputs go under the test's own output
    // folder.
    const fs::path referencePath = fs::path(QV_SOURCE_DIR) / reference;
    const fs::path output = fs::path(QV_SCENARIO_OUTPUT_DIR) / TestName();
    CapturedImage expected;
    const bool haveReference = LoadImage(referencePath, &expected, &error);
    const Comparison c = haveReference ? Compare(expected, captured, tolerance) : Comparison{};
    // A match requires a readable reference of the same size with no more than maxBadFraction of
    // its pixels bad; for example, 0.01 allows 3072 bad pixels at 640 x 480.
    const bool matches = haveReference && c.sameSize && c.fraction <= maxBadFraction;

    // Update mode is on when the variable is set, not empty, and does not begin with '0'.
    if (const char* update = std::getenv("QV_UPDATE_REFERENCES"); update && *update && *update != '0') {
        // A reference that still matches is kept as it is, so an update
        // run changes only the images whose look really changed.
        if (matches) return testing::AssertionSuccess() << "reference still matches: " << referencePath;
        if (!SavePng(referencePath, captured)) return testing::AssertionFailure() << "cannot write " << referencePath;
        if (haveReference) {
            // Whoever commits the change sees what it was and what it is.
            const fs::path both = WriteBoth(output, expected, captured);
            std::fprintf(stderr, "reference changed: %s\n  old | new | difference x4: %s\n", referencePath.c_str(),
                         both.c_str());
            testing::Test::RecordProperty("reference_changed", both.string());
        } else {
            std::fprintf(stderr, "reference written: %s\n", referencePath.c_str());
        }
        // In update mode, a reference that was written counts as a pass.
        return testing::AssertionSuccess() << "reference written: " << referencePath;
    }
    if (!haveReference) {
        // The capture is kept so that it can be looked at, or taken as the first reference.
        SavePng(output / "captured.png", captured);
        return testing::AssertionFailure() << "no reference (" << error << "); the capture is in " << output
                                           << "; run with QV_UPDATE_REFERENCES=1 to keep it";
    }
    if (matches) return testing::AssertionSuccess();
    const fs::path both = WriteBoth(output, expected, captured);
    if (!c.sameSize) {
        return testing::AssertionFailure() << "capture is " << captured.width << "x" << captured.height
                                           << ", reference " << expected.width << "x" << expected.height
                                           << ". Reference | capture: " << both;
    }
    // Both fractions are shown as percentages, e.g. 0.0025 as 0.25 %.
    return testing::AssertionFailure() << c.bad << " pixels (" << c.fraction * 100.0 << " %) differ by more than "
                                       << tolerance << " (largest " << c.largest << "); allowed "
                                       << maxBadFraction * 100.0 << " %. Reference | capture | difference x4: "
                                       << both;
}
