#include "apps/game/StartFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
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
    EXPECT_EQ(problem, "cannot be opened");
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

// The desktop's quit request can come while the game still waits for its
// start file (a pipe whose writer is slow): the signal interrupts the read,
// and the lines that follow are still read, not taken for an empty file.
TEST_F(StartFileRead, ASignalWhileTheReadWaitsLosesNoLine) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};  // no SA_RESTART: a waiting read is interrupted
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR1, &quiet, &old), 0);
    // A reader that gave up early closes the pipe: the write then fails
    // instead of ending the test process.
    void (*oldPipe)(int) = std::signal(SIGPIPE, SIG_IGN);
    StartFile start;
    bool read = false;
    std::thread reader([&] { read = StartFile_Read(path.string(), &start); });
    const int fifo = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    // The reader has the file open and waits in its first read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string lines = "base\nStart.qva\nGlobals.qva\nTitle\n";
    const ssize_t written = ::write(fifo, lines.data(), lines.size());
    ::close(fifo);
    reader.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    std::signal(SIGPIPE, oldPipe);
    EXPECT_EQ(written, static_cast<ssize_t>(lines.size()));
    ASSERT_TRUE(read);
    EXPECT_EQ(start.baseDirectory, "base");
    EXPECT_EQ(start.startScene, "Start.qva");
    EXPECT_EQ(start.globalsFile, "Globals.qva");
    EXPECT_EQ(start.windowTitle, "Title");
}

}  // namespace
