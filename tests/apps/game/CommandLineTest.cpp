#include "apps/game/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct ParseCase {
    const char* commandLine;
    GameOption option;
    const char* expected;
};

class GameOptionsParse : public testing::TestWithParam<ParseCase> {};

TEST_P(GameOptionsParse, ValueAfterParsing) {
    const ParseCase& c = GetParam();
    CommandLineOptions options(c.commandLine);
    CommandLine_DeclareGameOptions(options);
    options.Parse();
    EXPECT_EQ(options.GetValue(c.option), c.expected) << "command line: \"" << c.commandLine << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameOptionsParse,
    testing::Values(
        ParseCase{"", OPT_W, "800"}, ParseCase{"", OPT_H, "600"}, ParseCase{"", OPT_TF, "2"},
        ParseCase{"", OPT_D, "32"}, ParseCase{"", OPT_S, "1"}, ParseCase{"", OPT_LG, "1"},
        ParseCase{"", OPT_NJOIN, "0"},
        ParseCase{"-w=1024 -h=768", OPT_W, "1024"}, ParseCase{"-w=1024 -h=768", OPT_H, "768"},
        // A value outside the list is refused.
        ParseCase{"-w=1000", OPT_W, "800"},
        // The flag form needs '=' and a value for an option with a list.
        ParseCase{"-win", OPT_WIN, "0"}, ParseCase{"-win=1", OPT_WIN, "1"},
        // The later accepted value wins.
        ParseCase{"-s=0 -s=1", OPT_S, "1"}, ParseCase{"-s=1 -s=0", OPT_S, "0"},
        // A refused later value keeps the earlier accepted one.
        ParseCase{"-s=0 -s=7", OPT_S, "0"},
        ParseCase{"-njoin=10.0.0.1", OPT_NJOIN, "10.0.0.1"}, ParseCase{"-njoin", OPT_NJOIN, "0"},
        // The value ends at the next '='.
        ParseCase{"-tq=16=32", OPT_TQ, "16"},
        ParseCase{"win=1", OPT_WIN, "0"},
        ParseCase{"--w=800", OPT_W, "800"}, ParseCase{"--w=1280", OPT_W, "1280"},
        // Width and height are tested apart.
        ParseCase{"-w=1600 -h=600", OPT_W, "1600"}, ParseCase{"-w=1600 -h=600", OPT_H, "600"},
        // Only blanks separate tokens; a tab stays inside the token.
        ParseCase{"-w=1024\t-h=768", OPT_W, "800"}, ParseCase{"   -w=1280    -h=960  ", OPT_H, "960"},
        // Names are case-sensitive.
        ParseCase{"-W=1024", OPT_W, "800"},
        ParseCase{"-=- -= ---", OPT_W, "800"},
        ParseCase{"-tf=0 -tq=32 -lt=1 -d=16", OPT_D, "16"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return "Case" + std::to_string(info.index); });

TEST(CommandLineOptions, OverlongTokenIsCutTo255Characters) {
    // The value is cut with the token: 255 characters in all count.
    const std::string value(400, 'x');
    CommandLineOptions options("-njoin=" + value);
    CommandLine_DeclareGameOptions(options);
    options.Parse();
    EXPECT_EQ(options.GetValue(OPT_NJOIN), std::string(255 - 7, 'x'));
}

TEST(CommandLineOptions, AllowedListTextForms) {
    OptionDecl any("a", "~", 0);
    EXPECT_EQ(any.restricted, 0u);
    EXPECT_EQ(any.valueTest, 1u);
    EXPECT_TRUE(any.allowedValues.empty());

    OptionDecl anything("b", "-", 0);
    EXPECT_EQ(anything.valueTest, 0u);

    OptionDecl list("c", "1::2:3", 1);
    EXPECT_EQ(list.allowedValues, (std::vector<std::string>{"1", "2", "3"}));

    // Only the first 255 characters of a list count.
    std::string longList(254, '9');
    longList += ":5";
    OptionDecl cut("d", longList, 0);
    EXPECT_EQ(cut.allowedValues, (std::vector<std::string>{std::string(254, '9')}));
}

// Tokens naming no option are kept as written, the first of each name only;
// refused values of known options are not among them.
TEST(CommandLineOptions, UnknownNamesAreKeptOnce) {
    CommandLineOptions options("-full --full=1 -w=1000 -win x -x=2 -- -s=0");
    CommandLine_DeclareGameOptions(options);
    options.Parse();
    EXPECT_EQ(options.unknown, (std::vector<std::string>{"-full", "x", "--"}));
    EXPECT_EQ(options.GetValue(OPT_S), "0");
}

// What the report of a parse writes.
std::string Report(const std::string& commandLine) {
    CommandLineOptions options(commandLine);
    CommandLine_DeclareGameOptions(options);
    options.Parse();
    std::FILE* out = std::tmpfile();
    if (out == nullptr) return "no temporary file";
    CommandLine_ReportUnknown(options, out);
    std::rewind(out);
    std::string said;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) said.append(buffer, n);
    std::fclose(out);
    return said;
}

// A refused value of a known option is said once, with what it takes; the
// later accepted value stands.
TEST(CommandLineOptions, RefusedValuesAreSaidOnceWithWhatTheOptionTakes) {
    EXPECT_EQ(Report("-w=640 -w=320 -win -njoin -tq=16=32 -s=0 -w=1024"),
              "game: option \"-w=640\" ignored: it takes -w=800|1024|1280|1600 (game --help lists the options)\n"
              "game: option \"-win\" ignored: it takes -win=0|1 (game --help lists the options)\n"
              "game: option \"-njoin\" ignored: it takes -njoin=VALUE (game --help lists the options)\n");
}

// However many unknown options there are, a screenful is named and the rest
// counted; the names come as a terminal can show them, control characters
// escaped.
TEST(CommandLineOptions, UnknownOptionsAreNamedUpToAScreenfulWithControlsEscaped) {
    std::string commandLine = "-bell\a\x1b[2J";
    for (int i = 0; i < 100; ++i) commandLine += " -unknown" + std::to_string(i);
    const std::string said = Report(commandLine);
    EXPECT_EQ(said.rfind("game: unknown option \"-bell\\x07\\x1B[2J\" ignored (game --help lists the options)\n", 0), 0u)
        << said;
    EXPECT_EQ(said.find('\x1b'), std::string::npos);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), static_cast<long>(kUnknownOptionsNamed + 1)) << said;
    EXPECT_NE(said.find("-unknown18\""), std::string::npos) << said;
    EXPECT_EQ(said.find("-unknown19\""), std::string::npos) << said;
    const std::string last = "game: " + std::to_string(101 - kUnknownOptionsNamed) + " more unknown options ignored\n";
    ASSERT_GE(said.size(), last.size());
    EXPECT_EQ(said.substr(said.size() - last.size()), last);
}

// The terminal's CSI is a control character as the one byte 0x9B and as
// its UTF-8 form, and a byte that is no UTF-8 may start one: all come
// escaped. A name in UTF-8 stays readable; so does a refused value.
TEST(CommandLineOptions, UnknownOptionsKeepUtf8AndEscapeEveryOtherByteThatIsNoText) {
    const std::string said = Report("-x\x9B" "31m -y\xC2\x9B" "2J -z\xE9t\xC3 -sp\xC3\xA4l -w=\x9B" "1");
    EXPECT_EQ(said,
              "game: unknown option \"-x\\x9B31m\" ignored (game --help lists the options)\n"
              "game: unknown option \"-y\\xC2\\x9B2J\" ignored (game --help lists the options)\n"
              "game: unknown option \"-z\\xE9t\\xC3\" ignored (game --help lists the options)\n"
              "game: unknown option \"-sp\xC3\xA4l\" ignored (game --help lists the options)\n"
              "game: option \"-w=\\x9B1\" ignored: it takes -w=800|1024|1280|1600 (game --help lists the options)\n");
}

// Each name is looked up once: 200,000 distinct unknown options parse
// (before, each was compared with all those before it, which took many
// minutes here). The bound only keeps a return of that from running on
// unseen; how fast the parse is belongs to no test.
TEST(CommandLineOptions, ManyDistinctUnknownOptionsParseInLinearTime) {
    std::string commandLine;
    constexpr int kOptions = 200000;
    for (int i = 0; i < kOptions; ++i) commandLine += "-option" + std::to_string(i) + " ";
    CommandLineOptions options(commandLine + "-w=1024");
    CommandLine_DeclareGameOptions(options);
    const auto start = std::chrono::steady_clock::now();
    options.Parse();
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(options.unknown.size(), static_cast<size_t>(kOptions));
    EXPECT_EQ(options.GetValue(OPT_W), "1024");
    EXPECT_LT(seconds, 60.0);
}

TEST(CommandLineOptions, FreeFormOptionTakesFlagAndBareToken) {
    CommandLineOptions options("-dev -other=4 dev");
    options.AddOption(OptionDecl("dev", "-", 0));
    options.AddOption(OptionDecl("other", "-", 0));
    options.AddOption(OptionDecl("range", "1:2", 7));  // default past the list
    EXPECT_EQ(options.GetValue(0), "0");
    options.Parse();
    // The bare token names "dev" too and carries the error value; it comes last.
    EXPECT_EQ(options.GetValue(0), "Error!");
    EXPECT_EQ(options.GetValue(1), "4");
    EXPECT_EQ(options.GetValue(2), "0");
    EXPECT_EQ(options.GetValue(99), "");
}

}  // namespace
