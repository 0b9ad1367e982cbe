#include "apps/game/StartFile.h"
#include "tests/support/NotAFile.h"
#include "tests/support/PipeWait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <unistd.h>

namespace {

class StartFileRead : public testing::Test {
protected:
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qv_init_" + std::to_string(::getpid()) + ".txt");
    void Write(const std::string& bytes) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(StartFileRead, FourLinesWithCrLfOrLf) {
    Write("C:\\Game\r\nMission 01.qva\n\r\n  My Game  \r\nignored\r\n");
    StartFile start;
    ASSERT_TRUE(StartFile_Read(path.string(), &start));
    EXPECT_EQ(start.baseDirectory, "C:\\Game");
    EXPECT_EQ(start.startScene, "Mission 01.qva");
    EXPECT_EQ(start.globalsFile, "");
    EXPECT_EQ(start.windowTitle, "  My Game  ");
}

TEST_F(StartFileRead, MissingLinesAreEmptyAndLongLinesWhole) {
    const std::string longLine(5000, 'a');
    Write(longLine);
    StartFile start;
    start.windowTitle = "stale";
    ASSERT_TRUE(StartFile_Read(path.string(), &start));
    EXPECT_EQ(start.baseDirectory, longLine);
    EXPECT_EQ(start.startScene, "");
    EXPECT_EQ(start.windowTitle, "");
}

TEST_F(StartFileRead, MissingFileFails) {
    StartFile start;
    std::string problem;
    EXPECT_FALSE(StartFile_Read((path.string() + ".none"), &start, &problem));
    EXPECT_EQ(problem, "no such file");
}

// A line longer than the start file's buffers is refused as soon as it
// overflows them, however long the file runs on.
TEST_F(StartFileRead, ALineLongerThanItsBufferIsRefused) {
    Write("Base\n" + std::string(kStartLineMax * 64, 'x'));
    StartFile start;
    std::string problem;
    EXPECT_FALSE(StartFile_Read(path.string(), &start, &problem));
    EXPECT_EQ(problem, "line 2 is longer than 65536 bytes");
    EXPECT_EQ(start.baseDirectory, "");
    Write(std::string(kStartLineMax, 'x') + "\r\n");
    EXPECT_TRUE(StartFile_Read(path.string(), &start));
    EXPECT_EQ(start.baseDirectory.size(), kStartLineMax);
}

// A start file that is no file is refused at once, with what stands
// there: a pipe is not waited on until something writes to it (the game
// would show no frame), a link to a device is not read as endless lines.
TEST_F(StartFileRead, WhatIsNoFileIsRefusedAtOnce) {
    for (const NotAFile& notAFile : kNotAFiles) {
        SCOPED_TRACE(notAFile.name);
        ASSERT_TRUE(NotAFile_Make(path, notAFile.kind));
        StartFile start;
        start.windowTitle = "stale";
        std::string problem;
        bool read = true;
        EXPECT_TRUE(PipeWait_ReturnsAlone(path, std::chrono::milliseconds(5000),
                                          [&] { return StartFile_Read(path.string(), &start, &problem); }, &read));
        EXPECT_FALSE(read);
        EXPECT_EQ(problem, notAFile.why);
        std::filesystem::remove_all(path);
    }
}

// A game started where no start file is says where it was started and
// where to start it instead: its data folder, and the sample's, when the
// program lies in a build beside one (build/<kind>/bin/game).
TEST(StartFileWhere, AStartWithoutAStartFileIsToldWhereToStart) {
    namespace fs = std::filesystem;
    const fs::path build = fs::temp_directory_path() / ("qv_where_" + std::to_string(::getpid())) / "build";
    const fs::path program = build / "release" / "bin" / "game";
    fs::create_directories(build / "sample");
    const std::string plain = "no such file in /home/ann; start the game in its data folder, the one that holds init.txt";
    EXPECT_EQ(StartFile_WhereToStart("/home/ann", program), plain) << "a sample folder without its start file";
    std::fclose(std::fopen((build / "sample" / "init.txt").c_str(), "wb"));
    EXPECT_EQ(StartFile_WhereToStart("/home/ann", program), plain + " (the sample's is " + (build / "sample").string() + ")");
    EXPECT_EQ(StartFile_WhereToStart("/home/ann", ""), plain) << "no program path";
    fs::remove_all(build.parent_path());
}

}  // namespace
