// The launcher's menu window run headless on the offscreen driver: events
// pushed as a player's pointer and keys would make them, the window's
// pixels read back, the programs it starts recorded by a stand-in.

#include "frontends/common/Registry.h"
#include "frontends/launcher/LauncherApp.h"
#include "frontends/launcher/SettingsDlg.h"
#include "frontends/launcher/ShellContext.h"
#include "frontends/launcher/ShellDlg.h"
#include "platform/Time.h"
#include "platform/Window.h"
#include "platform/shell/Canvas.h"
#include "platform/shell/Cursor.h"
#include "platform/shell/ShellSound.h"
#include "tests/frontends/launcher/LauncherFixture.h"
#include "tools/content/IconWriter.h"
#include "tools/content/ImageWriter.h"
#include "tools/content/MovieWriter.h"
#include "tools/content/WavWriter.h"

#include <SDL2/SDL.h>

#include <climits>
#include <csignal>
#include <functional>

namespace {

// Colours are 0xRRGGBB, the form Pixel returns once the top byte is masked off; every picture is
// one flat colour, so a pixel read back tells which picture covers that point.
constexpr uint32_t kBackground = 0x204060;
constexpr uint32_t kPlayNormal = 0x00C000;
constexpr uint32_t kPlayHover = 0x00FF80;
constexpr uint32_t kPlayBubble = 0xFFFF00;
constexpr uint32_t kExitNormal = 0xC00000;
// The game's command line when nothing is stored; TheLauncherRunsUntilItsGameStarts shows stored
// values replacing -s, -w and -h.
const char* const kDefaultArguments[] = {"-adapter=0", "-tq=0", "-tf=0", "-aa=0", "-lg=1", "-lt=1",
                                         "-pd=1",      "-s=1",  "-w=800", "-h=600", "-d=32"};

// Only the type and position are set; the zero-initialised rest leaves relative motion and button
// state at 0.
void PushMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

// The motion first moves the pointer onto the point, so the window sees the button under it as
// hovered before the press and release arrive.
void PushClick(int x, int y) {
    PushMotion(x, y);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
}

void PushKey(SDL_Scancode code) {
    // Down and up are both queued; sym is derived from the scancode through the current keyboard
    // layout.
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        SDL_PushEvent(&e);
    }
}

// The cursor's show count: the cursor shows while it is 0 or more.
int CursorCount() {
    // Showing raises the count and returns the new value, so one less is the count before; hiding
    // again restores it.
    const int count = Platform_ShowCursor(true) - 1;
    Platform_ShowCursor(false);
    return count;
}

class Shell : public LauncherFolderTest {
protected:
    // Messages left from an earlier test are drained first. Buttons are 200 by 40 at (100,100) and
    // (100,300), so (150,120) hits play and (150,320) hits leave; play's bubble is 300 wide,
    // reaching x=400. Play runs the recording program and, with shutdown "true", closes the
    // window; leave's "exit" closes it without starting anything.
    void SetUp() override {
        LauncherFolderTest::SetUp();
        ASSERT_TRUE(Platform_Init()) << Platform_GetError();
        WindowMessage m;
        while (Platform_PeekMessage(&m, true)) {
        }
        WritePicture("menu.bmp", 640, 480, kBackground);
        WritePicture("play_lo.bmp", 200, 40, kPlayNormal);
        WritePicture("play_hi.bmp", 200, 40, kPlayHover);
        WritePicture("play_bubble.bmp", 300, 40, kPlayBubble);
        WritePicture("exit_lo.bmp", 200, 40, kExitNormal);
        WavFormat format;
        // The tone gives the exit button a click sound that is still playing when the window has
        // closed.
        ASSERT_TRUE(Wav_Write((root / "shellmedia" / "click.wav").string(), format, Wav_Sine(format, 440.0f, 0.3f, 22050)));
        play.imageNormal = "play_lo.bmp";
        play.imageHover = "play_hi.bmp";
        play.imageBubble = "play_bubble.bmp";
        SetPlace(&play, 100, 100);
        play.command = StandIn();
        play.shutdown = "true";
        leave.imageNormal = "exit_lo.bmp";
        SetPlace(&leave, 100, 300);
        leave.soundClick = "click.wav";
        leave.command = "exit";
        menu.name = "Corvane";
        menu.background = "menu.bmp";
        menu.buttons = {"play.btn", "leave.btn"};
    }
    void TearDown() override {
        // The window is destroyed before the global pointer to this fixture's context is cleared,
        // and PATH is put back only if UseOpener changed it.
        shell.reset();
        g_ShellContext = nullptr;
        Platform_CloseSound();
        if (!savedPath.empty()) setenv("PATH", savedPath.c_str(), 1);
        LauncherFolderTest::TearDown();
    }
    // PATH led by the folder "bin", which holds the stand-in as the
    // desktop's opener; without one, PATH is an empty folder alone.
    void UseOpener(bool opener) {
        const char* path = std::getenv("PATH");
        // PATH is saved only on the first call, so later calls still restore the value the test
        // began with.
        if (savedPath.empty() && path != nullptr) savedPath = path;
        const std::filesystem::path bin = root / (opener ? "bin" : "empty");
        std::filesystem::create_directories(bin);
        // The link is named xdg-open, so the record's program name is xdg-open when the launcher
        // finds it through PATH; it is made once per folder.
        if (opener && !std::filesystem::exists(bin / "xdg-open")) std::filesystem::create_symlink(StandIn(), bin / "xdg-open");
        // Without an opener PATH is only an empty folder, so no xdg-open can be found and the
        // launcher must say so.
        setenv("PATH", opener ? (bin.string() + ":" + savedPath).c_str() : bin.c_str(), 1);
    }
    // The menu's background picture in the layout options give.
    void WriteBackground(const std::string& file, const BmpWriteOptions& options) {
        // The top byte makes every pixel opaque; the size matches the 640 by 480 that the tests'
        // coordinates assume.
        const std::vector<uint32_t> pixels(640 * 480, 0xFF000000u | kBackground);
        ASSERT_TRUE(ImageWriter_Save((root / "shellmedia" / file).string(), ImageWriter_Bmp(pixels.data(), 640, 480, options)));
    }
    static void SetPlace(LauncherButton* button, int x, int y) {
        // Position and hot rectangle share the top-left corner; the rectangle matches the 200 by
        // 40 pictures, so for (100,100) it spans x 100..300 and y 100..140.
        button->posX = button->rectLeft = x;
        button->posY = button->rectTop = y;
        button->rectRight = x + 200;
        button->rectBottom = y + 40;
    }
    // Writes the folder, reads the description and opens the menu window.
    void Start() {
        // Stderr stays captured through Parse and Create so messages holds everything start-up
        // printed; the capture ends before ASSERT_TRUE(created), so a failed start does not leave
        // it open. The final Pump lets the first state show before tests read pixels.
        WriteButton("play.btn", play);
        WriteButton("leave.btn", leave);
        WriteMenu(menu);
        testing::internal::CaptureStderr();
        context = ShellContext{};
        ASSERT_TRUE(context.Parse());
        g_ShellContext = &context;
        shell = std::make_unique<CQVShellDlg>();
        const bool created = shell->Create();
        messages = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(created);
        Pump();
    }
    // Handles what is waiting; false once the window has closed.
    bool Pump() { return shell->PumpMessages(); }
    // Pumps for a while, as the window's own loop would.
    void PumpFor(int milliseconds) {
        // Ticks are compared by their signed difference, so a wrapping 32-bit counter still ends
        // the wait: end 5 with now 0xFFFFFFFE gives 7, still positive.
        const uint32_t end = Platform_GetTickCount() + static_cast<uint32_t>(milliseconds);
        while (static_cast<int32_t>(end - Platform_GetTickCount()) > 0 && Pump()) Platform_Sleep(5);
    }
    // Pumps until the window closes; false when it did not in time.
    bool PumpUntilClosed(int milliseconds = 10000) {
        const uint32_t end = Platform_GetTickCount() + static_cast<uint32_t>(milliseconds);
        // The deadline is checked only while the window stays open, so a window that closes in the
        // last pump still counts as closed.
        while (Pump()) {
            if (static_cast<int32_t>(end - Platform_GetTickCount()) <= 0) return false;
            Platform_Sleep(5);
        }
        return true;
    }
    uint32_t Pixel(int x, int y) {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        // 0xDEADBEEF, equal to no test colour, is returned when the read fails or the point lies
        // beyond the canvas; rows are width pixels apart.
        if (!shell->GetCanvas()->ReadBack(&pixels, &width, &height) || x >= width || y >= height) return 0xDEADBEEF;
        return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
    }
    void ExpectGameStartedWithTheDefaults() {
        // The record must show the program started in the test folder with exactly the arguments
        // of kDefaultArguments, in that order.
        StandInRecord record;
        ASSERT_TRUE(WaitForRecord(&record));
        EXPECT_EQ(record.folder, root.string());
        EXPECT_EQ(record.arguments, std::vector<std::string>(std::begin(kDefaultArguments), std::end(kDefaultArguments)));
    }
    // Movies of blue frames, 25 a second.
    void WriteMovies(const std::vector<std::string>& files, size_t frames = 25) {
        // At 25 frames a second the default 25 frames last one second and 10 last 0.4 s;
        // 0xFF0000FF is opaque blue in the byte order used above.
        MovieClip clip;
        clip.settings.width = 64;
        clip.settings.height = 48;
        clip.frameColours.assign(frames, 0xFF0000FFu);
        std::string error;
        for (const std::string& file : files)
            ASSERT_TRUE(MovieWriter_WriteClip((root / "shellmedia" / file).string(), clip, &error)) << error;
    }

    LauncherButton play, leave;
    LauncherMenu menu;
    ShellContext context;
    std::unique_ptr<CQVShellDlg> shell;
    std::string messages;
    std::string savedPath;
};

TEST_F(Shell, TheMenuShowsItsPicturesAndFollowsThePointer) {
    Start();
    EXPECT_EQ(messages, "");
    EXPECT_EQ(Pixel(50, 50), kBackground);
    EXPECT_EQ(Pixel(150, 120), kPlayNormal);
    EXPECT_EQ(Pixel(150, 320), kExitNormal);

    // One Pump after the motion is enough for the hover picture and the hover state.
    PushMotion(150, 120);
    Pump();
    EXPECT_EQ(Pixel(150, 120), kPlayHover);
    EXPECT_EQ(shell->GetHoveredIndex(), 0);
    EXPECT_EQ(shell->GetButtons()[0]->GetState(), BUTTON_HOVER);
    // Resting 500 ms shows the bubble; moving within the button keeps it.
    PumpFor(kBubbleDelayMs + 100);
    EXPECT_EQ(Pixel(150, 120), kPlayBubble);
    // x=350 lies past the 200-wide button but inside the 300-wide bubble, so the bubble is drawn
    // over the background there.
    EXPECT_EQ(Pixel(350, 120), kPlayBubble);
    PushMotion(160, 125);
    PumpFor(50);
    EXPECT_EQ(Pixel(150, 120), kPlayBubble);
    // Leaving shows the normal picture (the bubble's copy stays until the
    // background is drawn again); coming back starts over with the hover picture.
    PushMotion(50, 50);
    Pump();
    EXPECT_EQ(Pixel(150, 120), kPlayNormal);
    EXPECT_EQ(shell->GetButtons()[0]->GetState(), BUTTON_NORMAL);
    PushMotion(150, 120);
    PumpFor(100);
    EXPECT_EQ(Pixel(150, 120), kPlayHover);
}

TEST_F(Shell, AClickOnTheGamesButtonStartsItWithTheStoredSettings) {
    // play's shutdown "true" makes the click both start the program and close the window.
    Start();
    PushClick(150, 120);
    EXPECT_TRUE(PumpUntilClosed());
    ExpectGameStartedWithTheDefaults();
}

// The launcher as its program runs it: the click is waiting before it starts.
TEST_F(Shell, TheLauncherRunsUntilItsGameStarts) {
    ASSERT_TRUE(LauncherData_Install("Corvane", root.string(), nullptr));
    CQVRegistry registry;
    ASSERT_TRUE(registry.WriteString("Corvane", "Width", "1024"));
    ASSERT_TRUE(registry.WriteString("Corvane", "Height", "768"));
    ASSERT_TRUE(registry.WriteString("Corvane", "SoundEnabled", "0"));
    WriteButton("play.btn", play);
    WriteButton("leave.btn", leave);
    WriteMenu(menu);
    // The click is queued before the app exists; InitInstance runs the window's loop, handles it
    // and returns false once the window has closed.
    PushClick(150, 120);
    CQVLauncherApp app;
    EXPECT_FALSE(app.InitInstance());
    StandInRecord record;
    ASSERT_TRUE(WaitForRecord(&record));
    EXPECT_EQ(record.folder, root.string());
    // The stored SoundEnabled, Width and Height replace -s, -w and -h; the other values stay the
    // defaults.
    EXPECT_EQ(record.arguments, (std::vector<std::string>{"-adapter=0", "-tq=0", "-tf=0", "-aa=0", "-lg=1", "-lt=1",
                                                          "-pd=1", "-s=0", "-w=1024", "-h=768", "-d=32"}));
}

TEST_F(Shell, TheStartUpAndLaunchMoviesPlayUntilAClick) {
    WriteMovies({"intro.mpg", "launch.mpg"});
    menu.movies = {"intro.mpg", "launch.mpg"};
    menu.playMovie = "true";
    // This is the count before Start; the start-up movie hides the cursor by one step and the menu
    // shows it again.
    const int cursor = CursorCount();
    Start();
    EXPECT_TRUE(shell->IsMovieRunning());
    EXPECT_EQ(CursorCount(), cursor - 1);
    PumpFor(150);
    const uint32_t frame = Pixel(320, 240);
    // Red and green below 0x20 and blue above 0xC0 allow some drift from the written blue while
    // still requiring a blue frame.
    EXPECT_LT(frame & 0xFFFF00, 0x202000u) << std::hex << frame;
    EXPECT_GT(frame & 0xFF, 0xC0u) << std::hex << frame;

    // A click ends the start-up movie and shows the menu.
    PushClick(10, 10);
    Pump();
    EXPECT_FALSE(shell->IsMovieRunning());
    EXPECT_EQ(CursorCount(), cursor);
    EXPECT_EQ(Pixel(150, 120), kPlayNormal);

    PushClick(150, 120);
    // The click on play starts the launch movie instead of the game; NothingStarted checks for 100
    // ms that no program ran.
    Pump();
    EXPECT_TRUE(shell->IsMovieRunning());
    EXPECT_TRUE(NothingStarted(100));
    // A click during the launch movie starts the game at once.
    PushClick(10, 10);
    EXPECT_TRUE(PumpUntilClosed(3000));
    ExpectGameStartedWithTheDefaults();
    EXPECT_EQ(CursorCount(), cursor);
}

TEST_F(Shell, TheGameStartsWhenTheLaunchMovieEnds) {
    WriteMovies({"launch.mpg"}, 10);
    menu.movies = {"null", "launch.mpg", "launch.mpg"};  // a null entry lists nothing
    menu.playMovie = "true";
    Start();
    // The list's first file plays at start-up: wait for its end.
    PumpFor(2000);
    // Ten frames last 0.4 s, so 2 s is ample; the click then plays the second file, and the game
    // starts when it ends.
    EXPECT_FALSE(shell->IsMovieRunning());
    PushClick(150, 120);
    EXPECT_TRUE(PumpUntilClosed());
    ExpectGameStartedWithTheDefaults();
}

// Without a launch movie to play, a launch button starts the game at once.
TEST_F(Shell, WithoutALaunchMovieTheGameStartsAtOnce) {
    menu.playMovie = "false";
    WriteMovies({"intro.mpg", "launch.mpg"});
    menu.movies = {"intro.mpg", "launch.mpg"};
    Start();
    // With playMovie "false" no movie runs at start-up even though both files exist.
    EXPECT_FALSE(shell->IsMovieRunning());
    PushClick(150, 120);
    EXPECT_TRUE(PumpUntilClosed());
    ExpectGameStartedWithTheDefaults();
}

TEST_F(Shell, WithOnlyAStartUpMovieTheGameStartsAtOnce) {
    WriteMovies({"intro.mpg"});
    menu.movies = {"intro.mpg"};
    menu.playMovie = "true";
    Start();
    // The click ends the start-up movie; with one file listed there is no launch movie, so the
    // next click on play runs no movie.
    PushClick(10, 10);
    Pump();
    ASSERT_FALSE(shell->IsMovieRunning());
    PushClick(150, 120);
    Pump();
    EXPECT_FALSE(shell->IsMovieRunning());
    EXPECT_TRUE(PumpUntilClosed());
    ExpectGameStartedWithTheDefaults();
}

TEST_F(Shell, AMovieThatCannotBeReadIsReportedAndPassedOver) {
    menu.movies = {"gone.mpg", "gone.mpg"};
    menu.playMovie = "true";
    Start();
    // Each missing movie prints the launcher's message and the reason; the start-up attempt and
    // the launch attempt each print it once.
    EXPECT_EQ(messages, "Error: IDS_CANT_RENDER_FILE -> shellmedia\\gone.mpg\nshellmedia\\gone.mpg: no such file.\n");
    // Waiting past kAfterMovieMs shows that the failed movie is treated as ended and the menu is
    // drawn.
    PumpFor(kAfterMovieMs + 200);
    EXPECT_FALSE(shell->IsMovieRunning());
    EXPECT_EQ(Pixel(150, 120), kPlayNormal);
    testing::internal::CaptureStderr();
    PushClick(150, 120);
    EXPECT_TRUE(PumpUntilClosed());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: IDS_CANT_RENDER_FILE -> shellmedia\\gone.mpg\nshellmedia\\gone.mpg: no such file.\n");
    ExpectGameStartedWithTheDefaults();
}

TEST_F(Shell, EscapeAndTheExitButtonCloseEnterDoesNot) {
    Start();
    PushKey(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(Pump());
    PushKey(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(Pump());

    // A second Start after reset opens a new window on a fresh context.
    shell.reset();
    Start();
    PushClick(150, 320);
    EXPECT_FALSE(Pump());
    // The exit button's click sound is still playing after the window closes; leave's "exit"
    // starts no program.
    EXPECT_TRUE(Platform_IsSoundPlaying());  // its click sound
    EXPECT_TRUE(NothingStarted());
}

// A button without a click sound plays nothing; one without a normal
// picture never reacts; of two buttons on one place the first takes the click.
TEST_F(Shell, ButtonsReactAsTheirFilesSay) {
    // document sits at (100,200) and its command differs in case from readme.txt; hidden has no
    // normal picture; under copies play at play's place with a command of its own; the "null" list
    // entry is skipped, so six entries make five buttons.
    LauncherButton document;
    document.imageNormal = "exit_lo.bmp";
    SetPlace(&document, 100, 200);
    WriteText(root / "readme.txt", "read me");
    document.command = "README.TXT";
    WriteButton("document.btn", document);
    LauncherButton hidden = play;
    hidden.imageNormal = "null";
    SetPlace(&hidden, 100, 400);
    WriteButton("hidden.btn", hidden);
    LauncherButton under = play;
    under.command = (root / "other").string();
    std::filesystem::create_symlink(StandIn(), root / "other");
    WriteButton("under.btn", under);
    menu.buttons = {"play.btn", "null", "leave.btn", "document.btn", "hidden.btn", "under.btn"};
    UseOpener(true);
    Start();
    EXPECT_EQ(shell->GetButtons().size(), 5u);

    // (150,420) is on hidden, which starts nothing; (150,220) is on document, which has no click
    // sound and hands the file's full path to the opener.
    PushClick(150, 420);
    Pump();
    EXPECT_TRUE(NothingStarted());
    PushClick(150, 220);
    Pump();
    EXPECT_FALSE(Platform_IsSoundPlaying());
    StandInRecord record;
    ASSERT_TRUE(WaitForRecord(&record));
    EXPECT_EQ(record.program, "xdg-open");
    EXPECT_EQ(record.arguments, std::vector<std::string>{(root / "readme.txt").string()});
    // The record is removed after each check so the next WaitForRecord sees only a new start.
    std::filesystem::remove(RecordPath());

    PushClick(150, 120);
    EXPECT_TRUE(PumpUntilClosed());
    ASSERT_TRUE(WaitForRecord(&(record = StandInRecord{})));
    // The click at play's place ran play's program, not under's, and NothingStarted shows under
    // never ran.
    EXPECT_EQ(record.program, "qv_record_args");
    std::filesystem::remove(RecordPath());
    EXPECT_TRUE(NothingStarted());
}

// An address is opened as written; what can't be opened is said.
TEST_F(Shell, AddressesGoToTheOpenerAndWhatCannotOpenIsSaid) {
    LauncherButton site = leave, readme = leave;
    site.command = "mailto:support@corvane.invalid?subject=Corvane";
    // site keeps leave's place at (100,300) and readme is moved to (100,200); neither plays a
    // sound.
    site.soundClick = readme.soundClick = "null";
    SetPlace(&readme, 100, 200);
    // A backslashed path relative to the folder; the message repeats it as written.
    readme.command = "shellmedia\\readme.txt";
    WriteText(root / "shellmedia" / "readme.txt", "read me");
    WriteButton("site.btn", site);
    WriteButton("readme.btn", readme);
    menu.buttons = {"site.btn", "readme.btn"};
    UseOpener(true);
    Start();
    PushClick(150, 320);
    Pump();
    StandInRecord record;
    ASSERT_TRUE(WaitForRecord(&record));
    EXPECT_EQ(record.program, "xdg-open");
    // The address reaches the opener unchanged, as its one argument.
    EXPECT_EQ(record.arguments, std::vector<std::string>{site.command});
    std::filesystem::remove(RecordPath());

    UseOpener(false);
    testing::internal::CaptureStderr();
    PushClick(150, 220);
    // The failure is only reported: Pump returns true, so the window stays open.
    EXPECT_TRUE(Pump());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Ambrel: Could not open shellmedia\\readme.txt: there is no program to open it with: xdg-open was not "
              "found.\n");
}

// A background picture that is refused, its header read or not, ends the
// start-up: the message that says so names the picture and the reason.
TEST_F(Shell, StartUpFailuresThatSayExitingEndTheLauncher) {
    BmpWriteOptions options;
    options.bits = 32;
    WriteBackground("deep.bmp", options);
    WritePicture("cut.bmp", 640, 480, kBackground);
    // 640 * 3 * 240 bytes are the pixels of 240 of the 480 rows; with the header counted in, the
    // file ends before the last row.
    std::filesystem::resize_file(root / "shellmedia" / "cut.bmp", 640 * 3 * 240);
    const struct {
        const char* background;
        const char* messages;
    } cases[] = {
        {"missing.bmp",
         "Ambrel: Error creating offscreen! exiting...\nshellmedia\\missing.bmp: no such file.\n"},
        {"deep.bmp",
         "Ambrel: Error creating offscreen! exiting...\nshellmedia\\deep.bmp: it has 32 bits a pixel; save it with 24 "
         "bits (or 8 with a palette).\n"},
        {"cut.bmp",
         "Ambrel: Error creating offscreen! exiting...\nshellmedia\\cut.bmp: the file ends before its last row of "
         "pixels.\n"},
        {"null", "Ambrel: Error creating offscreen! exiting...\n"},
    };
    // A "null" background has no file to name, so only the first line is printed; every case
    // leaves the window ended as a start-up failure, and Pump reports it closed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.background);
        shell.reset();
        menu.background = c.background;
        Start();
        EXPECT_EQ(messages, c.messages);
        EXPECT_TRUE(shell->IsEnded());
        EXPECT_TRUE(shell->HasStartUpFailed());
        EXPECT_FALSE(Pump());
    }
}

// A background with the header image editors write (colour masks and
// colour space after the first 40 bytes) makes the menu.
TEST_F(Shell, ABackgroundWithALaterHeaderMakesTheMenu) {
    BmpWriteOptions options;
    options.headerSize = 124;
    WriteBackground("edited.bmp", options);
    menu.background = "edited.bmp";
    Start();
    EXPECT_EQ(messages, "");
    // A 124-byte header must still place the pixels correctly, as the background and button
    // colours show.
    EXPECT_EQ(Pixel(50, 50), kBackground);
    EXPECT_EQ(Pixel(150, 120), kPlayNormal);
}

// A button file that is refused ends the start-up as a failure, its
// message naming the file, the line and why; no window is left behind.
TEST_F(Shell, AButtonThatCannotBeLoadedEndsTheStartUp) {
    const struct {
        const char* name;
        std::function<void()> damage;
        const char* why;
    } cases[] = {
        {"a picture that is missing", [&] { play.imageHover = "missing.bmp"; },
         "shellmedia\\play.btn, line 2: the picture shellmedia\\missing.bmp is refused: no such file."},
        {"a button file that is missing", [&] { menu.buttons = {"play.btn", "gone.btn"}; },
         "shellmedia\\gone.btn: no such file."},
        {"a key out of place",
         [&] { WriteText(root / "shellmedia" / "other.btn", "image_lo = play_lo.bmp\nimage_bubble = null\n");
               menu.buttons = {"other.btn"}; },
         "shellmedia\\other.btn, line 2: \"image_hi\" expected, found \"image_bubble\"."},
        {"a file that stops short",
         [&] { WriteText(root / "shellmedia" / "other.btn", "image_lo = null\nimage_hi = null\nimage_bubble\n");
               menu.buttons = {"other.btn"}; },
         "shellmedia\\other.btn, line 3: \"image_bubble\" has no value."},
    };
    // The fixture's button and menu are kept so each case starts from them and no damage carries
    // into the next; other.btn is removed for the same reason.
    const LauncherButton original = play;
    const LauncherMenu originalMenu = menu;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.reset();
        play = original;
        menu = originalMenu;
        std::filesystem::remove(root / "shellmedia" / "other.btn");
        c.damage();
        Start();
        EXPECT_EQ(messages, std::string("Ambrel: Error loading button!\n") + c.why + "\n");
        EXPECT_TRUE(shell->IsEnded());
        EXPECT_TRUE(shell->HasStartUpFailed());
        EXPECT_FALSE(Pump());
    }
}

// A termination signal closes the menu in each of its states, as a close
// by the user does: in the menu, during a movie, with the settings open.
TEST_F(Shell, ATerminationSignalClosesItInEveryState) {
    // 250 frames last ten seconds, so the movie is still running when the signal comes.
    WriteMovies({"intro.mpg"}, 250);
    LauncherButton settings = leave;
    // SPECIAL_1 opens the settings dialog, as TheSettingsDialogStoresWhatOkTakes shows; placed at
    // leave's (100,300), it is reached by the click at (150,320).
    settings.command = "SPECIAL_1";
    settings.soundClick = "null";
    WriteButton("settings.btn", settings);
    menu.buttons = {"play.btn", "settings.btn"};
    for (const char* state : {"menu", "movie", "settings"}) {
        SCOPED_TRACE(state);
        shell.reset();
        const std::string now = state;
        menu.movies = {"intro.mpg"};
        menu.playMovie = now == "movie" ? "true" : "false";
        Start();
        ASSERT_EQ(shell->IsMovieRunning(), now == "movie");
        int frames = 0;
        // The hook runs only while a dialog is open, so frames stays 0 except in the settings
        // state; there the signal comes on the third frame, and IDOK after 200 frames ends the
        // dialog if the signal did not.
        PlatformDialog::SetFrameHook([&](PlatformDialog& dialog) {
            if (++frames == 3) std::raise(SIGTERM);
            if (frames > 200) dialog.EndDialog(IDOK);
        });
        if (now == "settings") {
            PushClick(150, 320);
        } else {
            std::raise(SIGTERM);
        }
        EXPECT_TRUE(PumpUntilClosed(5000));
        PlatformDialog::SetFrameHook(nullptr);
        EXPECT_EQ(frames > 0 && frames < 200, now == "settings") << frames;
        EXPECT_FALSE(shell->HasStartUpFailed());
        EXPECT_TRUE(NothingStarted(0));
    }
}

// A button file placing its picture and rectangle at the ends of the
// numbers: held to the sides a picture can have, it shows nowhere, and
// the menu with its frames draws.
TEST_F(Shell, AButtonAtTheEndsOfTheNumbersDrawsNowhere) {
    LauncherButton far = play;
    // INT_MAX and INT_MIN are held to ±kBitmapMaxSide, so the hot rectangle covers the whole
    // window while the picture starts far beyond it.
    far.posX = far.posY = far.rectRight = far.rectBottom = INT_MAX;
    far.rectLeft = far.rectTop = INT_MIN;
    WriteButton("far.btn", far);
    menu.buttons = {"far.btn"};
    menu.drawRects = "true";
    Start();
    EXPECT_EQ(messages, "");
    const CQVMenuButton& button = *shell->GetButtons()[0];
    EXPECT_EQ(button.GetPosX(), kBitmapMaxSide);
    EXPECT_EQ(button.GetRectLeft(), -kBitmapMaxSide);
    PushMotion(320, 240);
    PumpFor(kBubbleDelayMs + 100);
    // The pointer is inside the rectangle, so the button reaches its bubble state, yet neither
    // picture nor frame lands in the window.
    EXPECT_EQ(button.GetState(), BUTTON_BUBBLE);
    for (auto [x, y] : {std::pair{0, 0}, {320, 240}, {639, 479}}) EXPECT_EQ(Pixel(x, y), kBackground) << x << "," << y;
}

// A cursor file that cannot be read leaves the standard arrow; the message
// names the file and why.
TEST_F(Shell, CursorsComeFromTheirFilesOrStayTheArrow) {
    std::vector<uint32_t> arrow(32 * 32, 0xFFFFFFFFu);
    // A 32 by 32 white cursor; broken.cur keeps only the first 30 bytes, too few to hold the
    // picture its header refers to.
    const std::vector<uint8_t> bytes = IconWriter_Encode(arrow.data(), 32, 32, true, 0, 0);
    WriteText(root / "shellmedia" / "arrow.cur", std::string(bytes.begin(), bytes.end()));
    WriteText(root / "shellmedia" / "broken.cur", std::string(bytes.begin(), bytes.begin() + 30));
    menu.cursorNormal = "broken.cur";
    menu.cursorHover = "arrow.cur";
    Start();
    EXPECT_EQ(messages, "Ambrel: Failed cursor 1\nshellmedia\\broken.cur: icon picture outside the file.\n");
    // A failed normal cursor leaves none set, the standard arrow; a failed hover cursor still
    // leaves the normal one in use.
    EXPECT_EQ(Platform_GetCursor(), nullptr);

    shell.reset();
    menu.cursorNormal = "arrow.cur";
    menu.cursorHover = "broken.cur";
    Start();
    EXPECT_EQ(messages, "Ambrel: Failed cursor 2\nshellmedia\\broken.cur: icon picture outside the file.\n");
    EXPECT_NE(shell->GetNormalCursor(), nullptr);
    EXPECT_EQ(Platform_GetCursor(), shell->GetNormalCursor());
}

TEST_F(Shell, FullScreenCentresTheMenuOnBlack) {
    menu.fullScreen = "true";
    menu.drawRects = "true";
    Start();
    // The 640 by 480 picture is centred: on a 1024 by 768 screen left is 192 and top is 144.
    const int left = (Platform_GetScreenWidth() - 640) / 2, top = (Platform_GetScreenHeight() - 480) / 2;
    ASSERT_GT(left, 0);
    EXPECT_EQ(shell->GetPictureX(), left);
    EXPECT_EQ(shell->GetPictureY(), top);
    EXPECT_EQ(Pixel(left - 1, top - 1), 0x000000u);
    EXPECT_EQ(Pixel(left, top), kBackground);
    EXPECT_EQ(Pixel(left + 150, top + 120), kPlayNormal);
    // The hot rectangles are framed.
    EXPECT_EQ(Pixel(left + 100, top + 100), 0xFFFFFFu);
    // (299,139) is the last pixel inside play's rectangle, 100+200-1 and 100+40-1, so the frame
    // lies on the rectangle's inner edge.
    EXPECT_EQ(Pixel(left + 299, top + 139), 0xFFFFFFu);
    PushClick(left + 150, top + 120);
    EXPECT_TRUE(PumpUntilClosed());
    ExpectGameStartedWithTheDefaults();
}

// The settings button opens the dialog; its Medium and OK buttons, pressed
// as a player would, store the settings; Cancel stores nothing.
TEST_F(Shell, TheSettingsDialogStoresWhatOkTakes) {
    ASSERT_TRUE(LauncherData_Install("Corvane", root.string(), nullptr));
    LauncherButton settings = leave;
    settings.command = "SPECIAL_1";
    settings.soundClick = "null";
    WriteButton("settings.btn", settings);
    menu.buttons = {"play.btn", "settings.btn"};
    Start();

    // Clicks the centre of the control's rectangle, as a pointer would.
    auto clickControl = [](PlatformDialog& dialog, int id) {
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(dialog.GetItemRect(id, &x, &y, &width, &height));
        PushClick(x + width / 2, y + height / 2);
    };
    std::vector<int> presses;
    int frame = 0;
    // The hook counts dialog frames: it presses the first control on frame 3 and the second on
    // frame 8, and cancels after frame 40 if the dialog is still open.
    PlatformDialog::SetFrameHook([&](PlatformDialog& dialog) {
        ++frame;
        if (frame == 3 && !presses.empty()) clickControl(dialog, presses[0]);
        if (frame == 8 && presses.size() > 1) clickControl(dialog, presses[1]);
        if (frame > 40) dialog.EndDialog(IDCANCEL);
    });
    presses = {IDC_PRESET_MEDIUM, IDCANCEL};
    PushClick(150, 320);
    EXPECT_TRUE(Pump());
    CQVRegistry registry;
    std::string text;
    EXPECT_FALSE(registry.ReadString("Corvane", "TextureFiltering", &text));
    // Medium then Cancel stores nothing, and a frame count under 40 shows that the Cancel press,
    // not the fallback, closed the dialog.
    EXPECT_LT(frame, 40);

    // frame restarts at 0 so the second opening presses on the same frames.
    frame = 0;
    presses = {IDC_PRESET_HIGH, IDOK};
    PushClick(150, 320);
    EXPECT_TRUE(Pump());
    PlatformDialog::SetFrameHook(nullptr);
    const struct {
        const char* name;
        const char* value;
    } stored[] = {{"Adapter", "0"},      {"TextureQuality", "0"}, {"TextureFiltering", "2"}, {"AntiAlias", "4"},
                  {"LevelGeometry", "2"}, {"LevelTextures", "2"},  {"ParticleDetail", "2"},   {"SoundEnabled", "1"},
                  {"Width", "800"},       {"Height", "600"},       {"Depth", "32"}};
    for (const auto& value : stored) {
        ASSERT_TRUE(registry.ReadString("Corvane", value.name, &text)) << value.name;
        EXPECT_EQ(text, value.value) << value.name;
    }
    // OK also updates the window's own settings, and the game started next gets -aa=4 as its
    // fourth argument.
    EXPECT_EQ(shell->GetSettings().antiAlias, 4);
    // The game starts with what was stored.
    PushClick(150, 120);
    EXPECT_TRUE(PumpUntilClosed());
    StandInRecord record;
    ASSERT_TRUE(WaitForRecord(&record));
    EXPECT_EQ(record.arguments[3], "-aa=4");
}

}  // namespace
