// The router run as its program, headless, in a folder with its ini file;
// what it starts is recorded by the stand-in.

#include "tests/frontends/FrontendTest.h"
#include "platform/shell/SettingsStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NotAFile.h"
#include "tools/launcherdata/LauncherData.h"

#include <csignal>
#include <cstring>

namespace {

class Router : public FrontendTest {
protected:
    // Runs QVRoute in the test's folder with PATH led by the folder "bin"
    // (or, without an opener, of an empty folder alone); its exit status,
    // and what it wrote on standard error in *errors.
    int Run(std::string* errors = nullptr, bool opener = true, int timeoutMs = 30000) {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (std::strncmp(*variable, "PATH=", 5) != 0) variables.push_back(*variable);
        }
        const char* path = std::getenv("PATH");
        std::filesystem::create_directories(root / "empty");
        variables.push_back(opener ? "PATH=" + (root / "bin").string() + ":" + (path != nullptr ? path : "")
                                   : "PATH=" + (root / "empty").string());
        std::vector<char*> env;
        for (std::string& variable : variables) env.push_back(variable.data());
        env.push_back(nullptr);
        pid_t pid = StartProgram("QVRoute", {}, root, root / "errors.txt", env.data());
        if (pid < 0) return -1;
        const int status = WaitChildExit(pid, timeoutMs);
        // One that did not end is ended, so that no case leaves it behind.
        if (status < 0) {
            ::kill(pid, SIGKILL);
            WaitChildExit(pid, 10000);
        }
        if (errors != nullptr) {
            std::ifstream in(root / "errors.txt");
            *errors = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return status;
    }
    void WriteIni(const std::string& product, const std::string& first, const std::string& second) {
        WriteText(root / "qvroute.ini", LauncherData_Text({{"company", "Marn QV"},
                                                           {"product", product},
                                                           {"first", first},
                                                           {"second", second}}));
    }
    // The installation: the product's key naming the folder "Games/<product>",
    // which holds the program "game".
    std::filesystem::path Install(const std::string& product = "Corvane") {
        const std::filesystem::path target = root / "Games" / product;
        std::filesystem::create_directories(target);
        std::filesystem::create_symlink(StandIn(), target / "game");
        EXPECT_TRUE(LauncherData_Install(product, target.string(), nullptr));
        return target;
    }
    void SetUp() override {
        FrontendTest::SetUp();
        std::filesystem::create_directories(root / "bin");
        std::filesystem::create_symlink(StandIn(), root / "bin" / "xdg-open");
        std::filesystem::create_symlink(StandIn(), root / "setup");
    }
};

TEST_F(Router, AnInstalledProductStartsInItsFolder) {
    const std::filesystem::path target = Install();
    WriteIni("Corvane", "setup", "game");
    EXPECT_EQ(Run(), 0);
    StandInRecord record;
    ASSERT_TRUE(WaitForRecord(&record));
    EXPECT_EQ(record.folder, target.string());
    EXPECT_EQ(record.program, "game");
    EXPECT_TRUE(record.arguments.empty());
}

TEST_F(Router, ASecondOfNullOpensTheInstallationFolder) {
    const std::filesystem::path target = Install();
    WriteIni("Corvane", "setup", "null");
    EXPECT_EQ(Run(), 0);
    StandInRecord record;
    ASSERT_TRUE(WaitForRecord(&record));
    EXPECT_EQ(record.program, "xdg-open");
    EXPECT_EQ(record.folder, target.string());
    EXPECT_EQ(record.arguments, std::vector<std::string>{target.string() + "/"});
}

// The installation folder, written with or without its closing separator,
// takes the program after one separator; a program that is not there is
// named by the path it was looked for at. That path stays on its line of
// the message: a line feed, carriage return or ESC in the folder's name is
// escaped, in the path and in the reason that repeats it (a program there
// that does not start).
TEST_F(Router, TheProgramIsLookedForInTheFolderAndNamedByThatPath) {
    const std::filesystem::path target = Install();
    WriteIni("Corvane", "setup", "game");
    const std::string none = (root / "none").string();
    const std::string broken = (root / "Games\nCorvane").string();
    std::filesystem::create_directories(broken);
    WriteText(std::filesystem::path(broken) / "game", "");
    std::filesystem::permissions(std::filesystem::path(broken) / "game", std::filesystem::perms::owner_all);
    const std::string brokenShown = (root / "Games\\x0ACorvane").string();
    const struct {
        std::string folder;  // as the settings key holds it
        std::string errors;  // none when the program starts
    } cases[] = {
        {target.string(), ""},
        {target.string() + "/", ""},
        {none, "Error: Could not open " + none + "/game: there is no such file or folder.\n"},
        {none + "/", "Error: Could not open " + none + "/game: there is no such file or folder.\n"},
        {none + "\nrm -rf ~", "Error: Could not open " + none + "\\x0Arm -rf ~/game: there is no such file or folder.\n"},
        {none + "\r\x1B[2J", "Error: Could not open " + none + "\\x0D\\x1B[2J/game: there is no such file or folder.\n"},
        {broken, "Error: Could not open " + brokenShown + "/game: " + brokenShown +
                     "/game could not be started (Exec format error).\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::filesystem::remove(RecordPath());
        ASSERT_TRUE(LauncherData_Install("Corvane", c.folder, nullptr));
        std::string errors;
        EXPECT_EQ(Run(&errors), c.errors.empty() ? 0 : 1);
        EXPECT_EQ(errors, c.errors);
        if (!c.errors.empty()) {
            EXPECT_TRUE(NothingStarted());
            continue;
        }
        StandInRecord record;
        ASSERT_TRUE(WaitForRecord(&record));
        EXPECT_EQ(record.folder, target.string());
        EXPECT_EQ(record.program, "game");
    }
}

TEST_F(Router, WithoutTheInstallationTheFirstProgramStartsHere) {
    WriteIni("Corvane", "setup", "game");
    EXPECT_EQ(Run(), 0);
    StandInRecord record;
    ASSERT_TRUE(WaitForRecord(&record));
    EXPECT_EQ(record.folder, root.string());
    EXPECT_EQ(record.program, "setup");
    // A product whose key lacks the folder counts as not installed.
    std::filesystem::remove(RecordPath());
    ASSERT_TRUE(LauncherData_Install("Other", "/nowhere", nullptr));
    WriteIni("Corvane Extra", "setup", "game");
    EXPECT_EQ(Run(), 0);
    ASSERT_TRUE(WaitForRecord(&(record = StandInRecord{})));
    EXPECT_EQ(record.program, "setup");
}

// A product's key that is no file (a pipe no one writes to, a link to a
// device that never ends, a folder) holds no installation folder: the
// router opens the first program at once, as for a product not installed,
// and ends. An ini file that is none is named with what stands there.
class RouterFilesThatAreNoFiles : public Router, public testing::WithParamInterface<NotAFile> {};

TEST_P(RouterFilesThatAreNoFiles, AreRefusedAtOnce) {
    const NotAFile& notAFile = GetParam();
    WriteIni("Corvane", "setup", "game");
    ASSERT_TRUE(NotAFile_Make(SettingsStore_KeyFile("SOFTWARE\\Marn QV\\Corvane"), notAFile.kind));
    std::string errors;
    EXPECT_EQ(Run(&errors, true, 20000), 0) << errors;
    StandInRecord record;
    EXPECT_TRUE(WaitForRecord(&record));
    EXPECT_EQ(record.program, "setup");
    EXPECT_EQ(errors, "");

    ASSERT_TRUE(NotAFile_Make(root / "qvroute.ini", notAFile.kind));
    EXPECT_EQ(Run(&errors, true, 20000), 1);
    EXPECT_EQ(errors, std::string("Error: Could not find initfile!\nqvroute.ini: ") + notAFile.why + ".\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RouterFilesThatAreNoFiles, testing::ValuesIn(kNotAFiles), NotAFile_Name);

// An ini file far larger than a few lines is refused before it is read.
TEST_F(Router, AnIniFileLargerThanAnyOfItsKindIsRefused) {
    WriteIni("Corvane", "setup", "game");
    std::filesystem::resize_file(root / "qvroute.ini", (uintmax_t{1} << 20) + 1);
    std::string errors;
    EXPECT_EQ(Run(&errors), 1);
    EXPECT_EQ(errors, "Error: Could not find initfile!\nqvroute.ini: larger than 1048576 bytes.\n");
    EXPECT_TRUE(NothingStarted());
}

// Values with blanks stand between double quotes, as the README shows them.
TEST_F(Router, QuotedValuesKeepTheirBlanks) {
    const std::filesystem::path target = Install("Corvane Gold");
    WriteText(root / "qvroute.ini", "company = \"Marn QV\"\nproduct = \"Corvane Gold\"\nfirst = setup\nsecond = game\n");
    EXPECT_EQ(Run(), 0);
    StandInRecord record;
    ASSERT_TRUE(WaitForRecord(&record));
    EXPECT_EQ(record.folder, target.string());
    EXPECT_EQ(record.program, "game");
}

// A fallback that is an address reaches the desktop's opener as written;
// without an opener the router says so and fails.
TEST_F(Router, AnAddressAsFallbackGoesToTheOpener) {
    WriteIni("Corvane", "https://corvane.invalid/setup?folder=Games\\Corvane", "game");
    EXPECT_EQ(Run(), 0);
    StandInRecord record;
    ASSERT_TRUE(WaitForRecord(&record));
    EXPECT_EQ(record.program, "xdg-open");
    EXPECT_EQ(record.arguments, std::vector<std::string>{"https://corvane.invalid/setup?folder=Games\\Corvane"});
    std::filesystem::remove(RecordPath());
    std::string errors;
    EXPECT_EQ(Run(&errors, false), 1);
    EXPECT_EQ(errors, "Error: Could not open https://corvane.invalid/setup?folder=Games\\Corvane: there is no program to open it "
                      "with: xdg-open was not found.\n");
}

// Every failure ends the router with status 1, after a message that says
// what is wrong: a key missing or out of place is named with its line.
TEST_F(Router, FilesItCannotReadAreReportedAndEndIt) {
    Install();
    const struct {
        const char* name;
        std::string ini;  // none when empty
        const char* errors;
    } cases[] = {
        {"no ini file", "", "Error: Could not find initfile!\nqvroute.ini: no such file.\n"},
        {"line too long", "company = Marn\nproduct = " + std::string(300, 'x') + "\n",
         "Error: Tokenzing.\nqvroute.ini, line 2: longer than 255 characters.\n"},
        {"keys out of order", "product = Corvane\ncompany = Marn\nfirst = setup\nsecond = game\n",
         "Error: qvroute.ini, line 1: \"company\" expected, found \"product\".\n"},
        {"a key without its value", "company = Marn\nproduct = Corvane\nfirst = setup\nsecond\n",
         "Error: qvroute.ini, line 4: \"second\" has no value.\n"},
        {"keys missing", "company = Marn\nproduct = Corvane\n",
         "Error: qvroute.ini, line 3: \"first\" expected, found the end of the file.\n"},
        {"the last key missing", "company = Marn\nproduct = Corvane\nfirst = setup",
         "Error: qvroute.ini, line 4: \"second\" expected, found the end of the file.\n"},
        {"empty", "\n", "Error: qvroute.ini, line 1: \"company\" expected, found the end of the file.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(root / "qvroute.ini");
        if (!c.ini.empty()) WriteText(root / "qvroute.ini", c.ini);
        std::string errors;
        EXPECT_EQ(Run(&errors), 1);
        EXPECT_EQ(errors, c.errors);
    }
    EXPECT_TRUE(NothingStarted());
}

}  // namespace
