#include "platform/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct PrintableCase {
    const char* name;
    std::string text;
    std::string shown;
};

class TextPrintable : public testing::TestWithParam<PrintableCase> {};

// What reaches a terminal from a name read from a file or the command line:
// printable text stays readable, UTF-8 included; a control character, in
// any of its forms, and a byte that is no text are written as \xHH.
TEST_P(TextPrintable, EscapesAllButPrintableText) { EXPECT_EQ(Text_Printable(GetParam().text), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TextPrintable,
    testing::Values(PrintableCase{"Plain", "Data\\Tex\\Wall 01.tga", "Data\\Tex\\Wall 01.tga"},
                    PrintableCase{"Utf8Kept", "B\xC3\xA4r \xE2\x82\xAC \xF0\x9F\x8E\xAE", "B\xC3\xA4r \xE2\x82\xAC \xF0\x9F\x8E\xAE"},
                    PrintableCase{"C0Controls", "a\x07" "b\rc\x1B[2J\n", "a\\x07b\\x0Dc\\x1B[2J\\x0A"},
                    PrintableCase{"Delete", "a\x7F", "a\\x7F"},
                    PrintableCase{"RawC1", "a\x9B" "31m", "a\\x9B31m"},
                    PrintableCase{"Utf8C1", "a\xC2\x9B" "31m\xC2\x85", "a\\xC2\\x9B31m\\xC2\\x85"},
                    PrintableCase{"Windows1252", "caf\xE9 \x80", "caf\\xE9 \\x80"},
                    PrintableCase{"Overlong", "\xC0\xAF\xE0\x80\xAF", "\\xC0\\xAF\\xE0\\x80\\xAF"},
                    PrintableCase{"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
                    PrintableCase{"BeyondUnicode", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
                    PrintableCase{"CutShort", "ab\xE2\x82", "ab\\xE2\\x82"},
                    PrintableCase{"Nul", std::string("a\0b", 3), "a\\x00b"},
                    // Bidirectional controls would show "report_\u202Etxt.exe" as
                    // "report_exe.txt": each is escaped, while letters of
                    // right-to-left scripts and the characters beside the
                    // controls' ranges stay readable.
                    PrintableCase{"BidiOverride", "report_\xE2\x80\xAEtxt.exe", "report_\\xE2\\x80\\xAEtxt.exe"},
                    PrintableCase{"BidiEmbeddings", "\xE2\x80\xAA" "a\xE2\x80\xAB" "b\xE2\x80\xAC" "c\xE2\x80\xAD",
                                  "\\xE2\\x80\\xAAa\\xE2\\x80\\xABb\\xE2\\x80\\xACc\\xE2\\x80\\xAD"},
                    PrintableCase{"BidiIsolates", "\xE2\x81\xA6" "a\xE2\x81\xA7" "b\xE2\x81\xA8" "c\xE2\x81\xA9",
                                  "\\xE2\\x81\\xA6a\\xE2\\x81\\xA7b\\xE2\\x81\\xA8c\\xE2\\x81\\xA9"},
                    PrintableCase{"BidiMarks", "1\xE2\x80\x8E" "2\xE2\x80\x8F" "3\xD8\x9C" "4",
                                  "1\\xE2\\x80\\x8E2\\xE2\\x80\\x8F3\\xD8\\x9C4"},
                    PrintableCase{"RightToLeftLettersKept", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
                                  "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
                    PrintableCase{"BesideTheControlsKept", "\xD8\x9B\xE2\x80\x8D\xE2\x80\x90\xE2\x80\xAF\xE2\x81\xA0\xE2\x81\xAA",
                                  "\xD8\x9B\xE2\x80\x8D\xE2\x80\x90\xE2\x80\xAF\xE2\x81\xA0\xE2\x81\xAA"}),
    [](const testing::TestParamInfo<PrintableCase>& info) { return info.param.name; });

TEST(TextPrintable, KeepsLineFeedsWhenAsked) {
    EXPECT_EQ(Text_Printable("one\ntwo\r\x1B", true), "one\ntwo\\x0D\\x1B");
    EXPECT_EQ(Text_Printable("one\ntwo", false), "one\\x0Atwo");
}

// A name inside a message of several lines: its control characters are
// escaped, line feed included, and its other bytes kept for the message's
// own conversion; printed as the message is, it stays on its line.
TEST(TextEscapeControls, LeavesOnlyTheMessagesOwnLines) {
    const struct {
        std::string name;
        std::string escaped;
    } cases[] = {
        {"/home/ann/Games/Corvane", "/home/ann/Games/Corvane"},
        {"caf\xE9 \x9B\xC3\xA4", "caf\xE9 \x9B\xC3\xA4"},
        {"Games\nCorvane", "Games\\x0ACorvane"},
        {"a\rb\x1B[2J\x07\x7F", "a\\x0Db\\x1B[2J\\x07\\x7F"},
        {std::string("a\0b\tc", 5), "a\\x00b\\x09c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text_EscapeControls(c.name), c.escaped) << Text_Printable(c.name);
        const std::string message = Text_Printable("Could not open " + Text_EscapeControls(c.name) + ".\nsecond line", true);
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    }
}

}  // namespace
