/*
 * Tests for CQVTextTable, which loads key and text pairs from a table file: a leading number line,
 * then fields that each end at a '}', taken in turns as key and text. TextFile gives each test a
 * fresh temporary folder, and Write puts the table bytes into its one "text.txt". The cases check
 * the parsed pairs in order, what GetText answers for known and unknown keys, and the reason
 * GetRefusal gives when a present file yields no text. Further cases cover engine-style names,
 * reading through g_CurrentFileSystem, and the single table that Create makes.
 */
#include "kernel/base/TextTable.h"

#include "kernel/base/FileSystem.h"
#include "tests/support/NotAFile.h"
#include "tests/support/SparseFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// A temporary data folder holding one "text.txt".
class TextFile : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX of the pattern in place, so the pattern becomes the folder's
    // name; a failed creation ends the test before its body runs.
    void SetUp() override {
        char pattern[] = "/tmp/qv_text_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    // remove_all also takes away the links, pipes and sparse files that single cases leave in the
    // folder.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Each call replaces the same "text.txt", so a test holds one table file at a time and reloads
    // see only the latest bytes.
    std::string Write(const std::string& bytes) {
        const std::string path = folder_ + "/text.txt";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        return path;
    }

    std::string folder_;
};

// The pairs are listed in the order Pairs() must return them; an empty list means the load
// succeeds with no pair at all.
struct ParseCase {
    const char* name;
    std::string bytes;
    std::vector<TextPair> pairs;
};

// Names the case in gtest output instead of dumping its bytes, some of which are 4 KiB fields.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class TextTableParse : public TextFile, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(TextTableParse, Pairs) {
    CQVTextTable table;
    // Load returns 1 even for files with no pairs, such as Empty or NoLeadingNumber.
    ASSERT_EQ(table.Load(Write(GetParam().bytes).c_str()), 1);
    ASSERT_EQ(table.Pairs().size(), GetParam().pairs.size());
    for (size_t i = 0; i < table.Pairs().size(); ++i) {
        EXPECT_EQ(table.Pairs()[i].key, GetParam().pairs[i].key) << i;
        EXPECT_EQ(table.Pairs()[i].text, GetParam().pairs[i].text) << i;
    }
}

// The byte just before each '}' is dropped, so "A }" gives "A" and this 4095-byte field followed
// by '}' gives a 4094-byte key; one byte more ends the load and keeps only the pairs read before
// it.
const std::string kLongField(4095, 'x');

// The leading number is not a count: "12" is followed by two pairs and "7 texts follow" by one. A
// key left without its text is dropped, as is the pair whose closing brace ends the file with no
// line break. A CR LF inside a text becomes a lone "\n".
INSTANTIATE_TEST_SUITE_P(
    TextTable, TextTableParse,
    ::testing::Values(
        ParseCase{"CrLf", "12\r\nSTART_GAME }\r\nStart game }\r\nQUIT }\r\nQuit }\r\n",
                  {{"START_GAME", "Start game"}, {"QUIT", "Quit"}}},
        ParseCase{"LineFeedOnly", "12\nSTART_GAME }\nStart game }\n", {{"START_GAME", "Start game"}}},
        ParseCase{"EmptyField", "1\r\n}\r\nEMPTY_KEY }\r\nX }\r\n}\r\n", {{"", "EMPTY_KEY"}, {"X", ""}}},
        ParseCase{"LastBraceEndsTheFile", "1\r\nA }\r\nB }\r\nC }\r\nD }", {{"A", "B"}}},
        ParseCase{"KeyWithoutText", "1\r\nA }\r\nB }\r\nC }\r\n", {{"A", "B"}}},
        ParseCase{"RestOfLineSkipped", "7 texts follow\r\nKEY }ignored\r\nText !}ignored too\r\n",
                  {{"KEY", "Text "}}},
        ParseCase{"TextOverLines", "1\r\nHELP }\r\nLine one\r\nLine two }\r\n", {{"HELP", "Line one\nLine two"}}},
        ParseCase{"Windows1252Bytes", "1\r\nSUMMER }\r\n\xC9t\xE9 \x80 }\r\n", {{"SUMMER", "\xC9t\xE9 \x80"}}},
        ParseCase{"NumberAfterBlankLines", "\r\n\r\n  42 x\r\nK }\r\nT }\r\n", {{"K", "T"}}},
        ParseCase{"NoLeadingNumber", "KEY }\r\nText }\r\n", {}},
        ParseCase{"NumberOnly", "3\r\n", {}},
        ParseCase{"Empty", "", {}},
        ParseCase{"LongestField", "1\r\n" + kLongField + "}\r\nT }\r\n", {{kLongField.substr(1), "T"}}},
        ParseCase{"FieldTooLongEndsTheLoad", "1\r\nA }\r\nB }\r\n" + kLongField + "x}\r\nT }\r\nC }\r\nD }\r\n",
                  {{"A", "B"}}}));

// Keys are compared byte for byte, case and trailing space included. Each unknown key is returned
// as its own text and appended once, so the second "MISSING" adds nothing and the table grows from
// 1 to 4 pairs.
TEST_F(TextFile, UnknownKeysAreAddedOnceAndKeysAreCaseSensitive) {
    CQVTextTable table;
    ASSERT_EQ(table.Load(Write("1\r\nSTART_GAME }\r\nStart game }\r\n").c_str()), 1);
    EXPECT_EQ(table.GetText("START_GAME"), "Start game");
    EXPECT_EQ(table.GetText("start_game"), "start_game");
    EXPECT_EQ(table.GetText("MISSING"), "MISSING");
    EXPECT_EQ(table.GetText("MISSING"), "MISSING");
    EXPECT_EQ(table.GetText("START_GAME "), "START_GAME ");
    ASSERT_EQ(table.Pairs().size(), 4u);
    EXPECT_EQ(table.Pairs()[1].key, "start_game");
    EXPECT_EQ(table.Pairs()[2].text, "MISSING");
    // Reloading starts from the file again.
    ASSERT_EQ(table.Load(table.path.c_str()), 1);
    EXPECT_EQ(table.Pairs().size(), 1u);
}

// A failed load returns 0 and empties the pairs, while path still names the last file that did
// load.
TEST_F(TextFile, MissingFileLeavesTheTableEmpty) {
    CQVTextTable table;
    const std::string path = Write("1\r\nA }\r\nB }\r\n");
    ASSERT_EQ(table.Load(path.c_str()), 1);
    EXPECT_EQ(table.Load((folder_ + "/none.txt").c_str()), 0);
    EXPECT_TRUE(table.Pairs().empty());
    EXPECT_EQ(table.path, path);
    EXPECT_EQ(table.GetText("A"), "A");
}

// A text table far larger than any (2 GiB, or 4 GiB + 16 bytes, which a
// 32-bit size takes for 16) is refused from its size, without being read,
// and says why; an ordinary table in its place then loads as before.
TEST_F(TextFile, ATableLargerThanItsBoundIsRefusedUnread) {
    const std::string path = folder_ + "/text.txt";
    // Sparse files take up next to no disk space, so sizes of 2 GiB and beyond cost nothing to
    // make.
    for (const uint64_t size : {kSparseTwoGiB, kSparseFourGiBAnd16}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(SparseFile_Make(path, size));
        CQVTextTable table;
        const ProcessReads before = ProcessReads_Now();
        EXPECT_EQ(table.Load(path.c_str()), 0);
        // Reading less than 1 MiB shows the size alone decided the refusal.
        EXPECT_LT(ProcessReads_Now().bytes - before.bytes, uint64_t{1} << 20);
        EXPECT_EQ(table.GetRefusal(), "larger than 16777216 bytes");
        EXPECT_TRUE(table.Pairs().empty());
        ASSERT_EQ(table.Load(Write("1\r\nA }\r\nB }\r\n").c_str()), 1);
        // A successful load clears the reason left by the refused one.
        EXPECT_EQ(table.GetRefusal(), "");
        EXPECT_EQ(table.GetText("A"), "B");
    }
}

// A text table that is there and gives no text says why, whatever stands
// in its place: no file to read, or a file with no pair in it. An ordinary
// table says nothing, and neither does a missing one.
struct PresentCase {
    const char* name;
    std::function<bool(const std::filesystem::path&)> make;
    // The value Load must return; a present file with no pairs still returns 1.
    int loaded;
    // The expected GetRefusal text; an empty string means no reason is given.
    const char* why;
};

void PrintTo(const PresentCase& c, std::ostream* os) { *os << c.name; }

// Returns the stream's state after the write, which stays true for an empty string.
bool WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

class TextTablePresent : public TextFile, public ::testing::WithParamInterface<PresentCase> {};

TEST_P(TextTablePresent, SaysWhyItGivesNoText) {
    const std::filesystem::path path = folder_ + "/text.txt";
    ASSERT_TRUE(GetParam().make(path));
    CQVTextTable table;
    EXPECT_EQ(table.Load(path.c_str()), GetParam().loaded);
    EXPECT_EQ(table.GetRefusal(), GetParam().why);
}

// A missing file returns 0 with no reason, unlike the non-file cases, which return 0 and say what
// stands in the file's place.
const PresentCase kPresentCases[] = {
    {"Ordinary", [](const auto& path) { return WriteBytes(path, "1\r\nA }\r\nB }\r\n"); }, 1, ""},
    {"Missing", [](const auto&) { return true; }, 0, ""},
    {"Empty", [](const auto& path) { return WriteBytes(path, ""); }, 1, "an empty file"},
    {"NumberOnly", [](const auto& path) { return WriteBytes(path, "3\r\n"); }, 1, "holds no texts"},
    {"NamedPipe", [](const auto& path) { return NotAFile_Make(path, NotAFileKind::Pipe); }, 0,
     "a named pipe, not a file"},
    {"Folder", [](const auto& path) { return NotAFile_Make(path, NotAFileKind::Folder); }, 0, "a folder, not a file"},
    {"LinkToDevZero", [](const auto& path) { return NotAFile_Make(path, NotAFileKind::Zero); }, 0,
     "a device, not a file"},
    {"LinkLoop",
     [](const auto& path) {
         std::error_code error;
         // The relative target is the link's own name, so following it loops; the error_code
         // overload reports the failure instead of throwing.
         std::filesystem::create_symlink(path.filename(), path, error);
         return !error;
     },
     0, "Too many levels of symbolic links"},
};

// Each test is named after its case, so a failure shows which kind of file was refused.
INSTANTIATE_TEST_SUITE_P(TextTable, TextTablePresent, ::testing::ValuesIn(kPresentCases),
                         [](const ::testing::TestParamInfo<PresentCase>& info) { return std::string(info.param.name); });

TEST_F(TextFile, EnginePathsResolve) {
    Write("1\r\nA }\r\nB }\r\n");
    CQVTextTable table;
    // The data directory as the engine writes it: backslashes, any case.
    EXPECT_EQ(table.Load((folder_ + "\\TEXT.TXT").c_str()), 1);
    EXPECT_EQ(table.GetText("A"), "B");
}

// Serves one name from bytes in memory, as the pack archive serves the
// files it holds.
class OneFileSystem : public CQVMemoryFileSystem {
public:
    OneFileSystem(const char* name, std::string bytes) : name_(name), bytes_(std::move(bytes)) {}
    // The name must match byte for byte; the mode is not checked.
    void* Open(const char* name, const char* mode) override {
        if (name_ != name) return nullptr;
        // The handle reads from bytes_, so this object must outlive every handle it hands out.
        return OpenBuffer(reinterpret_cast<uint8_t*>(bytes_.data()), static_cast<uint32_t>(bytes_.size()), false);
    }

private:
    std::string name_;
    std::string bytes_;
};

TEST(TextTable, ReadsThroughTheCurrentFileSystem) {
    OneFileSystem fs("Data\\text.txt", "1\r\nKEY }\r\nFrom memory }\r\n");
    g_CurrentFileSystem = &fs;
    CQVTextTable table;
    const int loaded = table.Load("Data\\text.txt");
    // The global is cleared before the assertions, because a failing ASSERT returns at once and
    // would otherwise leave it pointing at this stack object.
    g_CurrentFileSystem = nullptr;
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(table.GetText("KEY"), "From memory");
}

TEST(TextTable, CreateMakesOneTable) {
    // A second Create also succeeds and keeps the first instance, which g_TextTable holds as well.
    ASSERT_TRUE(CQVTextTable::Create());
    CQVTextTable* table = CQVTextTable::GetInstance();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(CQVTextTable::Create());
    EXPECT_EQ(CQVTextTable::GetInstance(), table);
    EXPECT_EQ(g_TextTable, table);
}

}  // namespace
