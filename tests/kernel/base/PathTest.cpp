#include "kernel/base/FileSystem.h"
#include "kernel/base/Path.h"
#include "tests/kernel/base/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(PathKey, SeparatorsAndCaseFoldToOneKey) {
    const CQVFilePath a("Data/Tex/A.TGA");
    const CQVFilePath b("data\\tex\\a.tga");
    EXPECT_EQ(a.GetKey(), "data\\tex\\a.tga");
    EXPECT_EQ(a.GetKey(), b.GetKey());
    EXPECT_EQ(a.GetHash(), b.GetHash());
    EXPECT_EQ(a.GetName(), "Data/Tex/A.TGA");
    // Only A to Z are folded: Windows-1252 letters keep their bytes.
    EXPECT_EQ(CQVFilePath("\xC4X").GetKey(), "\xC4x");
}

TEST(PathKey, HashTakesBytesAsSigned) {
    EXPECT_EQ(Path_Hash(""), 0u);
    EXPECT_EQ(Path_Hash("a"), 97u);
    EXPECT_EQ(Path_Hash("ab"), 97u * 65599u + 98u);
    // 0xE9 counts as -23.
    EXPECT_EQ(Path_Hash("a\xE9"), 97u * 65599u - 23u);
    // Every length agrees with the plain step h = h * 65599 + c.
    const std::string text = "data\\levels\\mission_\xE9\xFF_01.qva";
    for (size_t n = 0; n <= text.size(); ++n) {
        uint32_t h = 0;
        for (size_t i = 0; i < n; ++i) h = h * 65599u + static_cast<uint32_t>(static_cast<signed char>(text[i]));
        EXPECT_EQ(Path_Hash(std::string_view(text).substr(0, n)), h) << n;
    }
}

// A temporary folder that the test enters, so that relative engine paths
// resolve inside it.
class PathFolder : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(root / "Data" / "Levels");
        WriteFile("Data/Levels/Mission_01.qva", "m1");
        WriteFile("Data/text.txt", "t");
    }
    static std::string ReadAll(const std::string& name) {
        CQVFileSystem* disk = CQVStdioFileSystem::GetInstance();
        void* handle = disk->Open(name.c_str(), "rb");
        if (handle == nullptr) return "<none>";
        std::string text(disk->GetSize(handle), '\0');
        disk->Read(text.data(), 1, static_cast<uint32_t>(text.size()), handle);
        disk->Close(handle);
        return text;
    }
};

struct ResolveCase {
    const char* name;
    const char* expected;  // relative to the folder
};

class PathResolve : public PathFolder, public testing::WithParamInterface<ResolveCase> {};

TEST_P(PathResolve, FindsEachPartIgnoringCase) {
    EXPECT_EQ(CQVFilePath(GetParam().name).Resolve(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EnginePaths, PathResolve,
    testing::Values(ResolveCase{"Data/Levels/Mission_01.qva", "Data/Levels/Mission_01.qva"},
                    ResolveCase{"data\\levels\\mission_01.QVA", "Data/Levels/Mission_01.qva"},
                    ResolveCase{"DATA\\Text.TXT", "Data/text.txt"},
                    ResolveCase{".\\Data\\\\text.txt", "./Data//text.txt"},
                    // From the first missing part on the name stays as written.
                    ResolveCase{"data\\New\\File.Bin", "Data/New/File.Bin"},
                    ResolveCase{"data\\levels\\Mission_02.qva", "Data/Levels/Mission_02.qva"}));

TEST_F(PathFolder, AbsolutePathsWithBackslashesResolveFromTheRoot) {
    const std::string engine = root.string() + "\\DATA\\levels\\MISSION_01.qva";
    EXPECT_EQ(CQVFilePath(engine).Resolve(), root.string() + "/Data/Levels/Mission_01.qva");
}

TEST_F(PathFolder, ExactCaseWinsAndTheChoiceIsStable) {
    WriteFile("Data/TEXT.txt", "upper");
    EXPECT_EQ(CQVFilePath("Data\\TEXT.txt").Resolve(), "Data/TEXT.txt");
    EXPECT_EQ(CQVFilePath("Data\\text.txt").Resolve(), "Data/text.txt");
    // Neither as written: the smallest of the names that match.
    EXPECT_EQ(CQVFilePath("Data\\Text.txt").Resolve(), "Data/TEXT.txt");
}

TEST_F(PathFolder, DiskFileSystemOpensMixedCaseAndCreatesInTheExistingFolder) {
    EXPECT_EQ(ReadAll("data\\LEVELS\\mission_01.qva"), "m1");
    EXPECT_EQ(ReadAll("Data\\missing.qva"), "<none>");

    CQVFileSystem* disk = CQVStdioFileSystem::GetInstance();
    void* out = disk->Open("DATA\\Levels\\Save_A.qva", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(disk->Write("abc", 1, 3, out), 3u);
    disk->Close(out);
    EXPECT_TRUE(fs::exists(root / "Data" / "Levels" / "Save_A.qva"));
    // Writing over an existing file in another case replaces that file.
    out = disk->Open("data\\levels\\SAVE_a.QVA", "wb");
    ASSERT_NE(out, nullptr);
    disk->Write("xy", 1, 2, out);
    disk->Close(out);
    EXPECT_EQ(ReadAll("Data\\Levels\\Save_A.qva"), "xy");
    EXPECT_FALSE(fs::exists(root / "Data" / "Levels" / "SAVE_a.QVA"));
}

// A name of half a million "./" parts resolves in one pass over it (the
// base folder comes from the start file, whatever it holds).
TEST_F(PathFolder, AVeryLongNameResolvesInOnePass) {
    std::string name;
    for (int i = 0; i < 512 * 1024; ++i) name += ".\\";
    std::string resolved = CQVFilePath(name + "data\\text.txt").Resolve();
    ASSERT_EQ(resolved.size(), name.size() + 13);
    EXPECT_EQ(resolved.substr(name.size()), "data/text.txt") << "beyond any path the disk holds nothing is searched";
    // Short enough to exist, the same name is still found whatever its case.
    EXPECT_EQ(CQVFilePath(".\\.\\.\\DATA\\Text.txt").Resolve(), "./././Data/text.txt");
}

struct InsideCase {
    const char* name;
    bool inside;
};

TEST(PathInside, AbsoluteNamesAndParentPartsLeave) {
    const InsideCase cases[] = {{"Level.qva", true},        {"Sub\\Level.qva", true},  {"a..b.qva", true},
                                {"...", true},              {"", false},                {"../x", false},
                                {"..\\x", false},          {"a/../../x", false},       {"a\\..", false},
                                {"/etc/passwd", false},     {"\\x", false},            {"C:\\x", false}};
    for (const InsideCase& c : cases) EXPECT_EQ(Path_StaysInside(c.name), c.inside) << c.name;
}

struct NormalCase {
    const char* name;
    const char* normal;  // null: refused
};

// A name is judged by where its letters land: what stays inside the folder
// is kept as written or rebuilt without its "." and ".." parts, what
// climbs out of it or starts elsewhere is refused.
TEST(PathNormalize, NamesLandWhereTheirPartsLead) {
    const NormalCase cases[] = {
        {"Level.qva", "Level.qva"},
        {"Sub/Level.qva", "Sub/Level.qva"},
        {"Sub\\Level.qva", "Sub\\Level.qva"},
        {"a..b.qva", "a..b.qva"},
        {"./sub/../inside.tga", "inside.tga"},
        {"Shots/./one//two.tga", "Shots\\one\\two.tga"},
        {"Sub\\..\\Level.qva", "Level.qva"},
        {"a/b/../../c", "c"},
        {"Sub/", "Sub"},
        {"a/..", ""},
        {".", ""},
        {"", ""},
        {"../x", nullptr},
        {"..\\x", nullptr},
        {"a/../../x", nullptr},
        {"./..", nullptr},
        {"/etc/passwd", nullptr},
        {"\\x", nullptr},
        {"C:\\x", nullptr},
    };
    for (const NormalCase& c : cases) {
        std::string normal = "unchanged";
        EXPECT_EQ(Path_Normalize(c.name, &normal), c.normal != nullptr) << c.name;
        if (c.normal != nullptr) {
            EXPECT_EQ(normal, c.normal) << c.name;
        }
    }
}

// A game folder beside a folder outside it, with links of each kind: to
// another folder inside, out (relatively and by an absolute name), out and
// back in, to nothing, and a file's own name that is a link out.
class PathWriteInside : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(root / "game" / "Shots");
        fs::create_directories(root / "game" / "Sub");
        fs::create_directories(root / "outside" / "Shots");
        fs::create_directory_symlink("Shots", root / "game" / "Album");
        fs::create_directory_symlink("../outside", root / "game" / "Out");
        fs::create_directory_symlink(root / "outside", root / "game" / "OutAbsolute");
        fs::create_directory_symlink("../../game", root / "outside" / "Back");
        fs::create_directory_symlink("../..", root / "game" / "Shots" / "Up");
        fs::create_directory_symlink("missing", root / "game" / "Nowhere");
        fs::create_symlink("../outside/victim.tga", root / "game" / "victim.tga");
    }
};

struct WriteCase {
    const char* name;
    const char* file;  // below "game"; null: refused
};

TEST_F(PathWriteInside, AFileLandsInsideOrIsRefused) {
    const std::string absolute = (root / "outside" / "shot.tga").string();
    const WriteCase cases[] = {
        {"shot.tga", "game\\shot.tga"},
        {"Shots/shot.tga", "game\\Shots/shot.tga"},
        {"./sub/../inside.tga", "game\\inside.tga"},
        // A link to another folder inside is followed, found in any case.
        {"Album/shot.tga", "game\\Album/shot.tga"},
        {"ALBUM\\shot.tga", "game\\ALBUM\\shot.tga"},
        // By its letters the name never passes the link.
        {"Out/../shot.tga", "game\\shot.tga"},
        // A folder that is not there: the write itself fails.
        {"none/shot.tga", "game\\none/shot.tga"},
        // The file's own name is replaced by the write, not followed.
        {"victim.tga", "game\\victim.tga"},
        {"Out/shot.tga", nullptr},
        {"out/Shots/shot.tga", nullptr},
        {"OutAbsolute/shot.tga", nullptr},
        {"./sub/../Out/shot.tga", nullptr},
        {"Out/Back/Shots/shot.tga", nullptr},
        {"Shots/Up/outside/shot.tga", nullptr},
        {"Nowhere/shot.tga", nullptr},
        {"../outside/shot.tga", nullptr},
        {absolute.c_str(), nullptr},
    };
    for (const WriteCase& c : cases) {
        std::string file = "unchanged";
        EXPECT_EQ(Path_WriteInside("game", c.name, &file), c.file != nullptr) << c.name;
        if (c.file != nullptr) {
            EXPECT_EQ(file, c.file) << c.name;
        }
    }
    // The folder named by an absolute name, reached through a link of its
    // own, judges the names below it alike.
    fs::create_directory_symlink(root / "game", root / "linked");
    std::string file;
    EXPECT_TRUE(Path_WriteInside((root / "linked").string(), "Album/shot.tga", &file));
    EXPECT_EQ(file, (root / "linked").string() + "\\Album/shot.tga");
    EXPECT_FALSE(Path_WriteInside((root / "linked").string(), "Out/shot.tga", &file));
}

}  // namespace
