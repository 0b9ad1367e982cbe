/*
 * Checks how ShellContext reads the menu description from the test folder's shellmedia directory:
 * each test writes keys through the fixture's helpers, calls Parse and compares the fields it
 * filled. The ShellDescription fixture's Parse wraps the call in a stderr capture, so the printed
 * messages can be compared too. The cases cover full and "null" values, free line breaks, key
 * order and counts, and finding the folder and file whatever their case. They also check the error
 * text, both as Parse returns it and as CQVLauncherApp::InitInstance prints it when the context
 * cannot be made.
 */
#include "frontends/launcher/LauncherApp.h"
#include "frontends/launcher/ShellContext.h"
#include "tests/frontends/launcher/LauncherFixture.h"

#include <algorithm>

namespace {

class ShellDescription : public LauncherFolderTest {
protected:
    // Parses the folder's description; the messages it showed in *messages.
    bool Parse(ShellContext* context, std::string* messages = nullptr) {
        // The capture is closed right after the call, so it does not run into the test's own
        // captures; the text is stored only when a pointer is given.
        testing::internal::CaptureStderr();
        const bool ok = context->Parse();
        const std::string shown = testing::internal::GetCapturedStderr();
        if (messages != nullptr) *messages = shown;
        return ok;
    }
    // Every key gets a non-null value; "TRUE" for drawRects, unlike "true" for fullScreen, checks
    // that the comparison is case-sensitive, as EveryKeyIsRead expects 1 and 0.
    static LauncherMenu FullMenu() {
        LauncherMenu menu;
        menu.name = "Corvane Menu";
        menu.icon = "corvane.ico";
        menu.cursorNormal = "lo.cur";
        menu.cursorHover = "hi.cur";
        menu.fullScreen = "true";
        menu.drawRects = "TRUE";
        menu.background = "menu.bmp";
        menu.movies = {"intro.mpg", "launch.mpg"};
        menu.playMovie = "true";
        menu.buttons = {"play.btn", "exit.btn"};
        return menu;
    }
};

TEST_F(ShellDescription, EveryKeyIsRead) {
    WriteMenu(FullMenu());
    ShellContext context;
    ASSERT_TRUE(Parse(&context));
    EXPECT_EQ(context.applicationName, "Corvane Menu");  // quoted: its blank stays
    EXPECT_EQ(context.iconFile, "corvane.ico");
    EXPECT_EQ(context.normalCursorFile, "lo.cur");
    EXPECT_EQ(context.hoverCursorFile, "hi.cur");
    EXPECT_EQ(context.fullScreen, 1);
    EXPECT_EQ(context.drawRects, 0);  // only "true" is true
    EXPECT_EQ(context.backgroundImage, "menu.bmp");
    EXPECT_EQ(context.movieCount, 2);
    EXPECT_EQ(context.movieFiles, (std::vector<std::string>{"intro.mpg", "launch.mpg"}));
    EXPECT_EQ(context.playMovie, 1);
    EXPECT_EQ(context.buttonCount, 2);
    EXPECT_EQ(context.buttonFiles, (std::vector<std::string>{"play.btn", "exit.btn"}));
}

TEST_F(ShellDescription, NullValuesSetNothing) {
    LauncherKeys keys = LauncherData_MenuKeys(LauncherMenu{});
    // Every value is the literal "null", and the test expects strings to stay empty, flags 0 and
    // both lists empty, so "null" means no value rather than a file of that name.
    for (LauncherKey& key : keys) key.value = "null";
    WriteMenu(keys);
    ShellContext context;
    ASSERT_TRUE(Parse(&context));
    EXPECT_EQ(context.applicationName, "");
    EXPECT_EQ(context.iconFile, "");
    EXPECT_EQ(context.fullScreen, 0);
    EXPECT_EQ(context.movieCount, 0);
    EXPECT_TRUE(context.movieFiles.empty());
    EXPECT_TRUE(context.buttonFiles.empty());
}

TEST_F(ShellDescription, ANullFileShortensItsList) {
    LauncherMenu menu;
    menu.buttons = {"a.btn", "null", "c.btn"};
    WriteMenu(menu);
    ShellContext context;
    ASSERT_TRUE(Parse(&context));
    // The count keeps the three pairs read while the list drops the "null" entry, so buttonCount
    // can be larger than buttonFiles.size().
    EXPECT_EQ(context.buttonCount, 3);
    EXPECT_EQ(context.buttonFiles, (std::vector<std::string>{"a.btn", "c.btn"}));
}

TEST_F(ShellDescription, LineBreaksCarryNoMeaning) {
    // Short values: the keys on one line fit the longest line.
    LauncherMenu menu;
    menu.name = "C";
    menu.background = "m.bmp";
    menu.movies = {"a", "b"};
    menu.buttons = {"p", "e"};
    const std::string oneLine = LauncherData_Text(LauncherData_MenuKeys(menu));
    std::string joined, split;
    // joined turns every line break into a blank, putting all keys on one line; split does the
    // reverse, giving each word its own line; both must parse to the same two buttons.
    for (char c : oneLine) joined += c == '\n' ? ' ' : c;
    for (char c : oneLine) split += c == ' ' ? '\n' : c;
    for (const std::string& text : {joined, split}) {
        WriteText(root / "shellmedia" / "menu.shl", text);
        ShellContext context;
        ASSERT_TRUE(Parse(&context)) << text;
        EXPECT_EQ(context.buttonFiles.size(), 2u);
    }
}

// Each key in its turn missing: the description is not read, and the
// launcher says it could not make its context and where in which file.
class MissingKey : public ShellDescription, public testing::WithParamInterface<size_t> {};

TEST_P(MissingKey, EndsTheReading) {
    LauncherKeys keys = LauncherData_MenuKeys(FullMenu());
    // Removing entry i shifts every later key up by one, so the place where that key is expected
    // holds another key or the end of the file.
    keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(GetParam()));
    WriteMenu(keys);
    testing::internal::CaptureStderr();
    CQVLauncherApp app;
    EXPECT_FALSE(app.InitInstance());
    const std::string said = testing::internal::GetCapturedStderr();
    // rfind(prefix, 0) == 0 checks that the output starts with the context error and the file
    // name; two line breaks mean nothing follows but that one located message.
    EXPECT_EQ(said.rfind("Ambrel: Error creating context\nshellmedia\\menu.shl", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

// The keys and pairs of the full menu, one left out at a time.
INSTANTIATE_TEST_SUITE_P(EachLine, MissingKey, testing::Range<size_t>(0, 14));

TEST_F(ShellDescription, FewerPairsThanTheCountMisalignTheKeys) {
    LauncherKeys keys = LauncherData_MenuKeys(FullMenu());
    keys[7].value = "3";  // num_movies with two pairs
    WriteMenu(keys);
    ShellContext context;
    // With a count of 3 the third movie pair is taken from the next key's line, so the keys after
    // it no longer match and Parse fails instead of reading two movies.
    EXPECT_FALSE(Parse(&context));
    keys[7].value = "-1";  // a negative count is a huge one
    WriteMenu(keys);
    ShellContext again;
    EXPECT_FALSE(Parse(&again));
}

TEST_F(ShellDescription, TheFolderAndFileAreFoundWhateverTheirCase) {
    // An upper-case folder and mixed-case extensions are accepted; of the two descriptions A.Shl
    // is read rather than B.SHL, and C.txt is passed over.
    WriteText(root / "ShellMedia" / "B.SHL", LauncherData_Text(LauncherData_MenuKeys(FullMenu())));
    LauncherMenu other;
    other.name = "first";
    WriteText(root / "ShellMedia" / "A.Shl", LauncherData_Text(LauncherData_MenuKeys(other)));
    WriteText(root / "ShellMedia" / "C.txt", "not a menu");
    ShellContext context;
    ASSERT_TRUE(Parse(&context));
    EXPECT_EQ(context.applicationName, "first");
}

TEST_F(ShellDescription, FailuresSayWhy) {
    std::string messages;
    ShellContext context;
    // No description has been written yet, so this case checks the not-found message.
    EXPECT_FALSE(Parse(&context, &messages));
    EXPECT_EQ(messages, "Ambrel: Error! Did not find .shl file. Exiting...\n");

    WriteText(root / "shellmedia" / "menu.shl", "app_name " + std::string(300, 'x') + "\n");
    EXPECT_FALSE(Parse(&context, &messages));
    EXPECT_EQ(messages, "Ambrel: Error! Could not parse file. Exiting...\nshellmedia\\menu.shl, line 1: longer than 255 "
                        "characters.\n");

    testing::internal::CaptureStderr();
    // The app prints the same two lines followed by its own context error and ends with exit
    // status 1.
    CQVLauncherApp app;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitStatus(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Ambrel: Error! Could not parse file. Exiting...\nshellmedia\\menu.shl, line 1: longer than 255 "
              "characters.\nAmbrel: Error creating context\n");
}

// A description that stops short or has a key out of place has no message
// of its own: the one that ends the launcher names the file, the line and
// the key it expected.
TEST_F(ShellDescription, AKeyOutOfPlaceIsNamedWithItsLine) {
    LauncherKeys keys = LauncherData_MenuKeys(FullMenu());
    // Each case's why is what Parse(&why) returns; given a string it prints nothing, and
    // InitInstance prints the same text after its context error. The file is written as Menu.shl
    // and the messages keep that case.
    const struct {
        const char* name;
        LauncherKeys keys;
        const char* why;
    } cases[] = {
        {"two keys swapped", [&] { LauncherKeys k = keys; std::swap(k[2], k[3]); return k; }(),
         "shellmedia\\Menu.shl, line 3: \"app_cursor_lo\" expected, found \"app_cursor_hi\"."},
        {"the last pair missing", LauncherKeys(keys.begin(), keys.end() - 1),
         "shellmedia\\Menu.shl: the file ends inside the pairs after \"num_buttons\"."},
        {"stops after the icon", LauncherKeys(keys.begin(), keys.begin() + 2),
         "shellmedia\\Menu.shl, line 3: \"app_cursor_lo\" expected, found the end of the file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMenu(c.keys, "Menu.shl");
        ShellContext context;
        std::string why;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(context.Parse(&why));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(why, c.why);

        testing::internal::CaptureStderr();
        CQVLauncherApp app;
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.ExitStatus(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Ambrel: Error creating context\n") + c.why + "\n");
    }
}

}  // namespace
