#include "apps/game/GameMain.h"

#include "apps/game/ActorClasses.h"
#include "apps/game/ActorSystemServices.h"
#include "apps/game/CommandLine.h"
#include "apps/game/FrameLoop.h"
#include "apps/game/InputReplay.h"
#include "apps/game/StartFile.h"
#include "apps/game/StartSteps.h"
#include "apps/game/Trace.h"
#include "kernel/actors/ActorFiles.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/base/Clock.h"
#include "kernel/base/PackFileSystem.h"
#include "kernel/base/Random.h"
#include "kernel/base/TextTable.h"
#include "kernel/base/Work.h"
#include "kernel/fileactors/StartContent.h"
#include "kernel/script/Script.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/sanitizer/Sanitizers.h"
#include "services/engine/Engine.h"
#include "services/graphics/Graphics.h"
#include "services/graphics/Texture.h"
#include "services/input/Input.h"
#include "services/library/Library.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

PlatformWindowClass g_WindowClass;
HWND g_MainWindow = nullptr;
uint32_t g_WindowActive = 1;

namespace {

// Settings the start-up takes from the command line.
struct StartSettings {
    int textureQuality = 0;   // "tq"
    int textureFilter = 0;    // "tf"
    int levelTextures = 0;    // "lt"
    int width = 800;          // "w"
    int height = 600;         // "h"
    int depth = 32;           // "d"
    uint32_t startFlags = 0;  // ENGINE_NO_SOUND, ENGINE_WINDOWED
};

StartSettings ReadStartSettings(const CommandLineOptions& options) {
    auto value = [&](GameOption option) { return std::atoi(options.GetValue(option).c_str()); };
    StartSettings settings;
    settings.textureQuality = value(OPT_TQ);
    settings.textureFilter = value(OPT_TF);
    settings.levelTextures = value(OPT_LT);
    settings.width = value(OPT_W);
    settings.height = value(OPT_H);
    settings.depth = value(OPT_D);
    if (value(OPT_S) == 0) settings.startFlags |= ENGINE_NO_SOUND;
    if (value(OPT_WIN) != 0) settings.startFlags |= ENGINE_WINDOWED;
    return settings;
}

// "pack.csa" in the working folder, when it opens, serves every read it
// holds; otherwise every file comes from the disk. One that is there and
// refused (damaged, or with a table past its bound) is said once.
void StartPackArchive() {
    std::string refusal;
    g_PackFileSystem = CQVPackFileSystem::Open("pack.csa", nullptr, &refusal);
    if (g_PackFileSystem != nullptr) {
        g_CurrentFileSystem = g_PackFileSystem;
    } else if (!refusal.empty()) {
        std::fprintf(stderr, "game: pack archive \"pack.csa\" refused: %s\n", Text_Printable(refusal).c_str());
    }
}

// Released when WinMain returns, at shutdown or after a failed start-up step.
struct PackArchiveRelease {
    ~PackArchiveRelease() {
        if (g_PackFileSystem == nullptr) return;
        if (g_CurrentFileSystem == g_PackFileSystem) g_CurrentFileSystem = nullptr;
        delete g_PackFileSystem;
        g_PackFileSystem = nullptr;
    }
};

// Texture filtering from "tf": 0 bilinear with the nearest mip level, 1
// trilinear, 2 anisotropic with linear mips (other values as 0); a filter
// the device lacks falls back to point mips and linear sampling.
void SetTextureFilters(PlatformDevice* device, int option) {
    uint32_t sampling = D3DTEXF_LINEAR, mip = D3DTEXF_POINT;
    if (option == 1) {
        mip = D3DTEXF_LINEAR;
    } else if (option == 2) {
        sampling = D3DTEXF_ANISOTROPIC;
        mip = D3DTEXF_LINEAR;
    }
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    const uint32_t mipCap = mip == D3DTEXF_LINEAR ? D3DPTFILTERCAPS_MIPFLINEAR : D3DPTFILTERCAPS_MIPFPOINT;
    if (!(caps.TextureFilterCaps & mipCap)) mip = D3DTEXF_POINT;
    const uint32_t samplingCaps = sampling == D3DTEXF_ANISOTROPIC
                                      ? D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC
                                      : D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
    if ((caps.TextureFilterCaps & samplingCaps) != samplingCaps) sampling = D3DTEXF_LINEAR;
    for (uint32_t stage = 0; stage < 8; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_MINFILTER, sampling);
        device->SetTextureStageState(stage, D3DTSS_MAGFILTER, sampling);
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, mip);
    }
}

bool g_StartupFailed = false;

// The window's sizing frame and caption around its client area, in pixels.
constexpr int kFrameLeft = 5, kFrameTop = 35, kFrameRight = 5, kFrameBottom = 5;
// A side of a window past what a display server takes (X's sizes are 16 bits).
constexpr int kMostWindowSide = 16384;

// A termination signal is served within the frame or the statement it
// comes in, and the game ends; should something never look at it, the
// process ends this long after the signal all the same. An instrumented
// build ends a large world many times slower.
#if QV_ADDRESS_SANITIZER
constexpr uint32_t QUIT_GRACE_MS = 20000;
#else
constexpr uint32_t QUIT_GRACE_MS = 1500;
#endif
constexpr const char* kQuitGraceLine = "game: the game did not end after a termination signal and was ended\n";
// A test of the last resort gives its own grace (QV_QUIT_GRACE_MS, at most
// a minute) rather than wait out an instrumented build's.
uint32_t QuitGraceMs() {
    const char* asked = std::getenv("QV_QUIT_GRACE_MS");
    const unsigned long milliseconds = asked ? std::strtoul(asked, nullptr, 10) : 0;
    return milliseconds > 0 && milliseconds <= 60000 ? static_cast<uint32_t>(milliseconds) : QUIT_GRACE_MS;
}

// Start-up ends with result 0 whatever failed; one line on standard error,
// the one place a player starting the game by hand can see, says what
// failed and with which file.
void StartupFailed(const char* what, const std::string& file, const char* detail) {
    App_Failed((std::string("start-up failed: ") + what).c_str(), file.c_str(), detail);
}

// Texture format code from "tq": 3 for 0, 2 for 16, else 0 (32-bit).
uint32_t TextureFormatCode(int quality) { return quality == 0 ? 3 : quality == 16 ? 2 : 0; }
// Texture size divisor from "lt": 4 for 0, 2 for 1, else 1.
uint32_t TextureSizeDivisor(int levelTextures) { return levelTextures == 0 ? 4 : levelTextures == 1 ? 2 : 1; }

// The engine object and its device (windowed or full screen), then the
// base folder, dithering for 16-bit colour, texture filters and texture
// options, and two black frames before anything else shows. The device is
// made in steps (its context, shaders, buffers, the sound device), and a
// quit asked for before one of them ends the making there.
bool StartEngine(const StartSettings& settings, const std::string& baseDirectory) {
    if (!CQVEngine::Create()) return false;
    CQVEngine* engine = CQVEngine::GetInstance();
    {
        const StartStepProgress steps;
        // The first frames show before the overlay's and the shadows' draws
        // are prepared: those follow once the logo movie has opened.
        if (!engine->Init(static_cast<uint32_t>(settings.width), static_cast<uint32_t>(settings.height),
                          static_cast<uint32_t>(settings.depth), 32, settings.startFlags | ENGINE_DEFER_PREPARES,
                          g_MainWindow))
            return false;
    }
    engine->SetBaseFolder(baseDirectory);
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    PlatformDevice* device = graphics->GetDevice();
    device->SetRenderState(D3DRS_DITHERENABLE, settings.depth == 16 ? 1 : 0);
    SetTextureFilters(device, settings.textureFilter);
    engine->SetTextureOptions(TextureFormatCode(settings.textureQuality), TextureSizeDivisor(settings.levelTextures));
    for (int frame = 0; frame < 2; ++frame) {
        if (!StartStep("black frame")) return false;
        graphics->Clear(0);
        graphics->BeginScene();
        graphics->EndScene();
        graphics->Present();
    }
    return true;
}

// The logo movie runs while the rest of the start-up loads; a movie that
// does not open is simply not shown.
void StartLogoMovie(const std::string& dataDirectory) { Movie_Open((dataDirectory + "\\logo_01.mpg").c_str()); }

// A picture, mesh, motion, sound or font file the game could not use leaves
// walls bare or a sound mute: the player is told once per file, and why.
void ReportRefusedResource(const char* file, const char* reason) {
    std::fprintf(stderr, "game: resource file \"%s\" refused: %s\n", Text_Printable(file).c_str(),
                 Text_Printable(reason).c_str());
}

// Without "text.txt" every text shows as its key, so a missing file is
// ignored; one that is there and refused, or gives no text, is said, as
// other resources are.
void StartTextTable(const std::string& dataDirectory) {
    if (!CQVTextTable::Create()) return;
    CQVTextTable* table = CQVTextTable::GetInstance();
    const std::string file = dataDirectory + "\\text.txt";
    table->Load(file.c_str());
    if (!table->GetRefusal().empty()) ReportRefusedResource(file.c_str(), table->GetRefusal().c_str());
}

// A level whose scripts set each other off without end has the chain
// stopped; the designer is told once for each kind of bound in a world,
// and the game goes on.
void ReportScriptChainStopped(const ScriptStop& stop) {
    const auto count = [](uint64_t value) { return static_cast<unsigned long long>(value); };
    switch (stop.kind) {
    case SCRIPT_STOP_PASS:
        std::fprintf(stderr,
                     "game: a chain of scripts that did not end was stopped after %llu units of work (%llu statements, "
                     "%llu ms) in one go (later chains in this world are held to a share of that, unnamed)\n",
                     count(stop.work), count(stop.statements), count(stop.milliseconds));
        break;
    case SCRIPT_STOP_MEMORY:
        std::fprintf(stderr,
                     "game: a chain of scripts was stopped as the game held %llu MB, more than the %llu MB a world may "
                     "keep, after %llu units of work (%llu statements, %llu ms) in one go (later chains in this world "
                     "that add to it are stopped too, unnamed)\n",
                     count(stop.heldBytes >> 20), count(g_ActorLoadLimits.memory >> 20), count(stop.work),
                     count(stop.statements), count(stop.milliseconds));
        break;
    case SCRIPT_STOP_WAITING:
        std::fprintf(stderr,
                     "game: more scripts waited for the next frame than may wait (%llu): later ones were dropped, "
                     "unnamed\n",
                     count(g_ScriptLimits.waiting));
        break;
    default:
        std::fprintf(stderr,
                     "game: a chain of scripts ran past the last bound of time and was stopped after %llu ms of CPU "
                     "time in one go, its work (%llu units, %llu statements) short of its bound\n",
                     count(stop.milliseconds), count(stop.work), count(stop.statements));
        break;
    }
}

// Registers every actor class and creates the actor system with its system
// actors, which then keeps the base directory.
bool StartActorSystem(const std::string& baseDirectory) {
    ActorClasses_Install();
    Script_Init();
    g_ScriptReportStopped = &ReportScriptChainStopped;
    g_FastDebugApply = &FastDebug_Apply;
    g_ActorLoadStop = &Platform_QuitRequested;
    // Long work (a chain of scripts, a frame's deletions, a large file)
    // hears a quit every millisecond or so of its work.
    Work_SetQuitCheck(&Platform_QuitRequested);
    if (!RegisterActorClasses()) return false;
    g_ActorSystem->m_BaseDirectory = baseDirectory;
    return true;
}
// The resource library "DARarezev.edo" in the base folder, read without
// loading its items. A game without it cannot run: its error text goes to
// standard error, the one place a player starting it by hand can see it.
bool LoadResourceLibrary() {
    CQVEngine* engine = CQVEngine::GetInstance();
    if (engine->SerializeLibrary(SERIALIZE_READ)) return true;
    StartupFailed("cannot read the resource library", engine->GetBaseFolder() + "\\" + LIBRARY_FILE_NAME,
                  engine->GetErrorText());
    return false;
}

// A run with QV_FRAME_STEP set (seconds per frame, as scenario tests and
// captures use) steps every frame by that time and seeds the random numbers
// the same way each run, so two runs on the same data draw the same frames.
// Movies follow the same clock: it moves on by a frame's step with each
// frame and by a movie's wait as it waits, so a movie shows the same frames
// in every run and takes no wall-clock time of its own. Otherwise frames
// and movies take the wall clock's time and the seed varies.
double g_FixedFrameStep = 0.0;
// Seconds of the run's own clock, read by the movie's decoding thread.
std::atomic<double> g_FixedSeconds{0.0};
double FixedFrameStep() {
    g_FixedSeconds.fetch_add(g_FixedFrameStep);
    return g_FixedFrameStep;
}
double FixedSeconds() { return g_FixedSeconds.load(); }
void FixedSleep(uint32_t milliseconds) { g_FixedSeconds.fetch_add(milliseconds / 1000.0); }

// The step QV_FRAME_STEP asks for, or 0 when it asks for none it takes.
double FixedStepAsked() {
    const char* step = std::getenv("QV_FRAME_STEP");
    const double seconds = step ? std::strtod(step, nullptr) : 0.0;
    return seconds > 0.0 && seconds <= 1.0 ? seconds : 0.0;
}

// Before the logo starts, which is the first movie.
void StartMovieClock() {
    if (FixedStepAsked() > 0.0) Movie_SetClock(&FixedSeconds, &FixedSleep);
}

void SeedAndClock() {
    const char* step = std::getenv("QV_FRAME_STEP");
    if (const double seconds = FixedStepAsked(); seconds > 0.0) {
        g_FixedFrameStep = seconds;
        FrameClock_SetSource(&FixedFrameStep);
        Random_Seed(1);
        return;
    }
    if (step) {
        std::fprintf(stderr, "game: QV_FRAME_STEP=\"%s\" ignored: give seconds per frame above 0 and at most 1\n",
                     Text_Printable(step).c_str());
    }
    Random_Seed(Platform_GetTickCount());
}

// The far and near planes of the game's camera projection.
void SetViewPlanes() {
    CQVEngine::GetInstance()->SetFarPlane(35000.0f);
    CQVEngine::GetInstance()->SetNearPlane(1.5f);
}

// Loads the globals file into "Global" and, unless it defines "Menu", the
// start scene into "Scenery"; menuFound tells which happened.
bool LoadStartContent(const StartFile& start, bool* menuFound) {
    std::string failed;
    if (FileActors_LoadStartContent(start.globalsFile, start.startScene, menuFound, &failed)) return true;
    // A quit asked for while the start scene ran a level of its own (its
    // script changed the level during the load) ends a game that ran: it is
    // no failed start.
    if (Platform_QuitRequested()) return false;
    StartupFailed("cannot load the actor file", start.baseDirectory + "\\Data\\" + failed,
                  g_ActorSystem ? g_ActorSystem->GetError() : "");
    return false;
}
// One piece of the deferred preparations; none once a quit is asked for.
bool ContinueDeviceSetUp() { return !Platform_QuitRequested() && CQVEngine::GetInstance()->ContinueDeviceSetUp(); }
// What the logo left of them, a piece at a time, until a quit is asked for.
void FinishDeviceSetUp() {
    while (ContinueDeviceSetUp()) {
    }
}

// The logo plays until it ends; Action or Jump, held or tapped, ends it at
// once, and so does closing the window, whose request then waits for the
// message loop.
// Its waits between frames do the device's deferred preparations a piece at
// a time: a software driver takes most of a second over them, which the
// logo would otherwise stand still for. untilSetUpDone stops it when none
// are left.
void PlayLogoMovie(bool untilSetUpDone) {
    CQVEngine* engine = CQVEngine::GetInstance();
    while ((!untilSetUpDone || engine->DeviceSetUpPending()) && Movie_Update(&ContinueDeviceSetUp)) {
        Input_FeedWindowInput();
        if (Platform_QuitRequested()) {
            Movie_Close();
            return;
        }
        CQVEngine::UpdateInput(0.0333f, 1);
        // A tap that went down and up between two looks skips it as well.
        const auto skips = [](uint32_t action) {
            return CQVEngine::IsActionDown(action, 0) || CQVEngine::WasActionPressed(action, 0);
        };
        if (skips(QVDI_BUTTONB) || skips(QVDI_BUTTONA)) Movie_Close();
    }
}
void SendStartGame() { CQVActorSystem::SendMessage(0, MSG_START_GAME, nullptr); }

int RunMessageLoop() {
    WindowMessage message;
    // The first message is taken and not dispatched, unless it is a close
    // request: a quit asked for during start-up is still served.
    Platform_PeekMessage(&message, true);
    if (message.message == WM_CLOSE) Platform_DispatchMessage(message);
    while (message.message != WM_QUIT) {
        if (Platform_PeekMessage(&message, false)) {
            if (Platform_GetMessage(&message)) {
                Platform_TranslateMessage(message);
                Platform_DispatchMessage(message);
            }
        } else if (!CQVGraphics::GetInstance()->HandleDeviceLost()) {
            Platform_Sleep(10);
        } else if (!g_WindowActive && !InputReplay_Playing()) {
            // Without the focus the game waits; a replay plays on (two on
            // one display would otherwise take turns with the focus).
            Platform_Sleep(10);
        } else if (!InputReplay_BeforeFrame()) {
            // A replay's events for this frame, when it had any, were pushed
            // and taken in through the queue above before the frame runs.
            FrameStep(g_ActorSystem);
            InputReplay_AfterFrame();
        }
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand) {
    (void)previousInstance;
    (void)showCommand;
    g_StartupFailed = false;
    StartSteps_Begin();

    CommandLineOptions options(commandLine ? commandLine : "");
    CommandLine_DeclareGameOptions(options);
    options.Parse();
    CommandLine_ReportUnknown(options, stderr);
    const StartSettings settings = ReadStartSettings(options);
    // A test's recorded input is read whole before anything starts: a bad
    // file ends the start, it never plays half a game.
    struct InputReplayRelease {
        ~InputReplayRelease() { InputReplay_Reset(); }
    } inputReplayRelease;
    {
        std::string file, problem;
        if (!InputReplay_Start(&file, &problem)) {
            StartupFailed("cannot use the recorded input", file, problem.c_str());
            return 0;
        }
    }

    g_WindowClass = PlatformWindowClass{"QVEngine", QVEngineWindowProc};
    if (!Platform_RegisterClass(g_WindowClass)) {
        StartupFailed("cannot register the window class", "", Platform_GetError());
        return 0;
    }
    // A window on a display no one sees would leave the game running unseen.
    if (const std::string missing = Platform_MissingDisplay(); !missing.empty()) {
        StartupFailed("cannot open the window", "", missing.c_str());
        return 0;
    }
    // A windowed game's window is made at its own client size, where the
    // engine puts it: one the size of the screen is taken by a desktop for
    // a full-screen window, and kept so when the engine sizes it down.
    const int screenWidth = Platform_GetScreenWidth(), screenHeight = Platform_GetScreenHeight();
    int windowX = 0, windowY = 0, windowWidth = screenWidth, windowHeight = screenHeight;
    if (settings.startFlags & ENGINE_WINDOWED) {
        windowWidth = std::clamp(settings.width, 1, kMostWindowSide);
        windowHeight = std::clamp(settings.height, 1, kMostWindowSide);
        windowX = (screenWidth - windowWidth - kFrameLeft - kFrameRight) / 2 + kFrameLeft;
        windowY = (screenHeight - windowHeight - kFrameTop - kFrameBottom) / 2 + kFrameTop;
    }
    if (!StartStep("window")) return 0;
    g_MainWindow = Platform_CreateWindow("QVEngine", "QVEngine", windowX, windowY, windowWidth, windowHeight);
    if (g_MainWindow == nullptr) {
        StartupFailed("cannot create the window", "", Platform_GetError());
        return 0;
    }
    Platform_ShowWindow(g_MainWindow);
    Platform_EndAfterQuitSignal(QuitGraceMs(), kQuitGraceLine);
    // The window's style has a sizing frame and a caption around its client area.
    Platform_SetWindowFrame(g_MainWindow, kFrameLeft, kFrameTop, kFrameRight, kFrameBottom);
    Platform_SetFocus(g_MainWindow);
    Platform_ShowCursor(false);

    TraceChannels();
    StartPackArchive();
    const PackArchiveRelease packArchiveRelease;
    Input_Init(g_MainWindow, instance);
    Input_BindDefaultKeys();

    // A start that ends before the message loop (a failed step, or a quit
    // asked for while it loads) may leave the logo playing its sound: that
    // and the sound device end before the process does.
    struct EarlyEnd {
        bool running = false;
        ~EarlyEnd() {
            if (!running) CQVEngine::StopSound();
        }
    } earlyEnd;
    StartFile start;
    std::string problem;
    if (!StartFile_Read("init.txt", &start, &problem)) {
        // Started outside any data folder: the player is told where to start it.
        std::error_code error;
        if (std::filesystem::status("init.txt", error).type() == std::filesystem::file_type::not_found) {
            problem = StartFile_WhereToStart(std::filesystem::current_path(error),
                                             std::filesystem::read_symlink("/proc/self/exe", error));
        }
        StartupFailed("cannot read the start file", "init.txt", problem.c_str());
        return 0;
    }
    Platform_SetWindowText(g_MainWindow, start.windowTitle);
    const std::string dataDirectory = start.baseDirectory + "\\Data";

    // A quit that came while the window was made (its graphics library
    // loading) ends the start before the device is made; one that comes
    // while the device is made ends it at the next of its steps.
    if (!StartStep("engine")) return 0;
    if (!StartEngine(settings, start.baseDirectory)) {
        if (Platform_QuitRequested()) return 0;
        StartupFailed("cannot open the graphics device", "", CQVEngine::GetErrorText());
        return 0;
    }
    if (!StartStep("logo movie")) return 0;
    StartMovieClock();
    StartLogoMovie(dataDirectory);
    if (!StartStep("text table")) return 0;
    StartTextTable(dataDirectory);
    if (!StartStep("actor system")) return 0;
    if (!StartActorSystem(start.baseDirectory)) {
        StartupFailed("cannot create the actor system", "", g_ActorSystem ? g_ActorSystem->GetError() : "");
        return 0;
    }
    CQVLibrary::Get().SetRefusalReport(&ReportRefusedResource);
    if (!StartStep("resource library")) return 0;
    if (!LoadResourceLibrary()) return 0;
    // What the start content may draw with (a level it starts behind the
    // loading screen) is ready before it loads; what the logo left undone
    // (skipped, or no logo) is done at once, unless the window was closed.
    if (!StartStep("logo")) return 0;
    PlayLogoMovie(true);
    // From here a quit leaves the work of each step undone and is served by
    // the message loop, which takes it before any frame.
    if (StartStep("device preparations")) FinishDeviceSetUp();
    StartStep("start content");
    ActorSystemServices_Install();
    SeedAndClock();
    SetViewPlanes();

    if (start.globalsFile.empty()) start.globalsFile = "Globals.qva";
    bool menuFound = false;
    // The overlay quads of the materials the start content loaded are
    // prepared while the rest of the logo plays, and before any frame.
    if (!LoadStartContent(start, &menuFound)) return 0;
    if (StartStep("rest of the logo")) PlayLogoMovie(false);
    if (StartStep("content preparations")) FinishDeviceSetUp();
    if (!Platform_QuitRequested()) CQVEngine::GetInstance()->EndDeviceSetUp();
    // A player who closed the window during the start-up gets no level
    // started: the message loop serves the close before any frame.
    if (StartStep("message loop") && !menuFound) SendStartGame();

    earlyEnd.running = true;
    return RunMessageLoop();
}

LRESULT QVEngineWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Input_HandleWindowMessage(window, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
        Platform_PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        g_WindowActive = LoWord(wParam) != 0 ? 1 : 0;
        break;
    case WM_SYSCOMMAND:
        // The window is neither moved, sized nor maximised by the user, the
        // window menu stays shut and the monitor is kept on. The whole
        // wParam is compared, not masked.
        if (wParam == SC_SIZE || wParam == SC_MOVE || wParam == SC_MAXIMIZE || wParam == SC_KEYMENU ||
            wParam == SC_MONITORPOWER) {
            return 1;
        }
        break;
    default:
        break;
    }
    return Platform_DefWindowProc(window, message, wParam, lParam);
}

void FastDebug_Apply(uint32_t mode, uint32_t a, uint32_t b, uint32_t c) {
    if (mode != 1 || g_CurrentCamera == nullptr) return;
    const auto channel = [](uint32_t value, float unset) {
        return value == 0xFFFFFFFF ? unset : static_cast<float>(value);
    };
    float gamma[6] = {1.0f, 1.0f, 1.0f, channel(a, 60.0f), channel(b, 140.0f), channel(c, 200.0f)};
    g_CurrentCamera->HandleMessage(MSG_SET_GAMMA, Args_Of(gamma));
}

void App_Failed(const char* what, const char* file, const char* detail) {
    g_StartupFailed = true;
    // The file's name comes from init.txt or the command line's world, the
    // detail may name files too: neither reaches the terminal unescaped.
    std::fprintf(stderr, "game: %s", what);
    if (file != nullptr && *file != 0) std::fprintf(stderr, " \"%s\"", Text_Printable(file).c_str());
    if (detail != nullptr && *detail != 0) std::fprintf(stderr, ": %s", Text_Printable(detail).c_str());
    std::fputc('\n', stderr);
}

bool App_StartupFailed() { return g_StartupFailed; }

void App_Reset() {
    InputReplay_Reset();
    g_WindowActive = 1;
    g_StartupFailed = false;
    FrameLoop_Reset();
}
