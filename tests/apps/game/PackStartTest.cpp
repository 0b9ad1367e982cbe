/*
 * Checks that a "pack.csa" archive in the working folder becomes the game's current file system
 * while the game runs, and that a missing or refused pack leaves both file-system globals null.
 * SetUp writes a small game folder (init.txt plus start content) and TearDown removes it.
 * RunGameIn runs WinMain there while a second thread samples the globals once two frames have
 * passed and then asks the game to quit. The tests then compare those samples and the captured
 * stderr.
 */
#include "apps/game/FrameLoop.h"
#include "apps/game/GameMain.h"
#include "kernel/base/FileSystem.h"
#include "kernel/base/PackFileSystem.h"
#include "platform/Window.h"
#include "tools/fixtures/EmptyActorFile.h"
#include "tools/fixtures/PackWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

// Runs the game in a folder until a few frames have passed and returns what
// the file systems were while it ran.
struct Observed {
    CQVFileSystem* current = nullptr;
    CQVPackFileSystem* pack = nullptr;
};

// The quitter samples the globals after two frames, after about 3000 waits of 2 ms if frames never
// come, or as soon as stop is set. Joining it before returning makes its writes to seen visible
// here.
Observed RunGameIn(const std::filesystem::path& dir) {
    const auto oldDir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Observed seen;
    const uint32_t firstFrame = g_FrameNumber;
    std::atomic<bool> stop{false};
    std::thread quitter([&] {
        for (int i = 0; i < 3000 && !stop; ++i) {
            // Counted from firstFrame because g_FrameNumber keeps counting across runs in the same
            // process.
            if (g_FrameNumber >= firstFrame + 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        seen.current = g_CurrentFileSystem;
        seen.pack = g_PackFileSystem;
        Platform_RequestQuit();
    });
    WinMain(nullptr, nullptr, "-win=1 -w=800", 1);
    stop = true;
    quitter.join();
    // Restored before TearDown removes dir, so the process never sits inside a deleted folder.
    std::filesystem::current_path(oldDir);
    return seen;
}

class PackStart : public testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folders.
        dir = std::filesystem::temp_directory_path() / ("qv_packstart_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "init.txt") << ".\nStart.qva\n\nPack Test\n";
        ASSERT_TRUE(EmptyActorFile_WriteStartContent(dir));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(PackStart, PackInTheWorkingFolderBecomesCurrentUntilShutdown) {
    const std::vector<uint8_t> bytes = PackWriter_Build({{"data\\text.txt", "packed"}});
    std::ofstream(dir / "pack.csa", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    testing::internal::CaptureStderr();
    const Observed seen = RunGameIn(dir);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_NE(seen.pack, nullptr);
    EXPECT_EQ(seen.current, seen.pack);
    // After WinMain returns, both globals are null again; the sampled pointers are only compared
    // and never dereferenced.
    EXPECT_EQ(g_PackFileSystem, nullptr);
    EXPECT_EQ(g_CurrentFileSystem, nullptr);
    EXPECT_EQ(errors.find("pack archive"), std::string::npos) << errors;
}

// Without a pack, or with one that is refused (no archive, or a table past
// the most entries a pack may hold: 31,580,000 of them in a sparse file of
// 4.29 GB, which is not read), every file comes from the disk; a refused
// pack is named once with why.
struct RefusedPack {
    const char* name;
    bool (*write)(const std::filesystem::path& pack);
    const char* why;  // null: nothing is said
};

// Makes gtest print the case's name instead of the raw bytes of a struct that holds a function
// pointer.
void PrintTo(const RefusedPack& c, std::ostream* os) { *os << c.name; }

class PackRefused : public PackStart, public testing::WithParamInterface<RefusedPack> {};

TEST_P(PackRefused, FilesComeFromTheDisk) {
    ASSERT_TRUE(GetParam().write(dir / "pack.csa"));
    testing::internal::CaptureStderr();
    const Observed seen = RunGameIn(dir);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen.pack, nullptr);
    EXPECT_EQ(seen.current, nullptr);
    const std::string line = "game: pack archive \"pack.csa\" refused: ";
    if (GetParam().why == nullptr) {
        EXPECT_EQ(errors.find(line), std::string::npos) << errors;
        return;
    }
    // The whole line, reason and newline included, must appear. Searching again for the bare
    // prefix from at + 1 catches a second refusal message.
    const size_t at = errors.find(line + GetParam().why + "\n");
    EXPECT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "named twice: " << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Packs, PackRefused,
    testing::Values(
        RefusedPack{"Missing", [](const std::filesystem::path&) { return true; }, nullptr},
        RefusedPack{"NotAnArchive",
                    [](const std::filesystem::path& pack) {
                        return static_cast<bool>(std::ofstream(pack) << "not an archive, only words to read");
                    },
                    "not a pack archive: it does not begin with \"GEEK\""},
        RefusedPack{"TablePastTheBound",
                    [](const std::filesystem::path& pack) {
                        std::vector<uint8_t> bytes = PackWriter_Build({});
                        // Offset 16 of the built header holds the entry count, here set to
                        // 31,580,000, as the expected reason quotes.
                        PackWriter_PutU32(&bytes, 16, 31580000);
                        std::ofstream(pack, std::ios::binary)
                            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
                        std::error_code error;
                        // 20 + 136 × 31,580,000 = 4,294,880,020 bytes, so the table would fit in
                        // the file. The error_code overload turns a failed resize into false
                        // instead of an exception.
                        std::filesystem::resize_file(pack, 20 + uint64_t{136} * 31580000, error);
                        return !error;
                    },
                    "a table of 31580000 entries, more than the 65536 a pack may hold"}),
    [](const testing::TestParamInfo<RefusedPack>& info) { return std::string(info.param.name); });

}  // namespace
