/*
 * Checks the two ways of opening a regular file: Platform_OpenRegularFile, which hands back a
 * FILE* or null with a reason and errno, and Platform_ReadRegularFile, which reads the whole file
 * into a byte vector. Each test works in its own folder, emptied and made anew in SetUp and
 * removed in TearDown, and Write puts a file's bytes there. The cases are a file within its bound,
 * one byte over it, a missing or unnamed path, and each NotAFile kind standing where a file should
 * be.
 */
#include "platform/File.h"
#include "tests/support/NotAFile.h"
#include "tests/support/PipeWait.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace {

class PlatformFile : public testing::Test {
protected:
    std::filesystem::path folder = TestFolder_Path("qv_platform_file_");
    void SetUp() override {
        // Removing first means whatever already sits at the path cannot leak into a test.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is used.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }
};

TEST_F(PlatformFile, AnOrdinaryFileIsReadWholeWithinItsBound) {
    const std::string path = Write("ten.bin", "0123456789");
    std::vector<uint8_t> bytes;
    std::string why;
    // A bound equal to the size is accepted: ten bytes pass a bound of 10, while a bound of 9 is
    // refused below.
    ASSERT_TRUE(Platform_ReadRegularFile(path.c_str(), 10, &bytes, &why)) << why;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    std::FILE* file = Platform_OpenRegularFile(path.c_str(), &why, 10);
    ASSERT_NE(file, nullptr);
    char first = 0;
    EXPECT_EQ(std::fread(&first, 1, 1, file), 1u);
    EXPECT_EQ(first, '0');
    std::fclose(file);
    // Without a bound the opening takes any size.
    file = Platform_OpenRegularFile(path.c_str());
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // bytes still holds the ten digits here, so coming back empty shows the read replaces them.
    ASSERT_TRUE(Platform_ReadRegularFile(Write("empty.bin", "").c_str(), 10, &bytes, &why)) << why;
    EXPECT_TRUE(bytes.empty());
}

// A file one byte larger than what its reader takes is refused at its
// opening, and so by the whole read; nothing of it is kept.
TEST_F(PlatformFile, AFileLargerThanItsBoundIsRefused) {
    const std::string path = Write("ten.bin", "0123456789");
    std::string why;
    // Zeroing errno first shows that the failed call set it.
    errno = 0;
    EXPECT_EQ(Platform_OpenRegularFile(path.c_str(), &why, 9), nullptr);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(why, "larger than 9 bytes");
    // Starting non-empty shows that a refused read clears what the caller passed in.
    std::vector<uint8_t> bytes = {1, 2, 3};
    why.clear();
    EXPECT_FALSE(Platform_ReadRegularFile(path.c_str(), 9, &bytes, &why));
    EXPECT_EQ(why, "larger than 9 bytes");
    EXPECT_TRUE(bytes.empty());
}

TEST_F(PlatformFile, AMissingFileIsNamedSo) {
    std::string why;
    errno = 0;
    EXPECT_EQ(Platform_OpenRegularFile((folder / "absent.bin").c_str(), &why), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(why, "no such file");
    EXPECT_EQ(Platform_OpenRegularFile("", &why), nullptr);
    EXPECT_EQ(why, "no file is named");
}

class PlatformFileHostile : public PlatformFile, public testing::WithParamInterface<NotAFile> {};

// What stands in a file's place and is none is refused at once, not waited
// on (a pipe) nor read without end (a device), whatever the bound.
TEST_P(PlatformFileHostile, IsRefusedAtOnceWithWhy) {
    const std::filesystem::path path = folder / "file.bin";
    ASSERT_TRUE(NotAFile_Make(path, GetParam().kind));
    for (const uint64_t largest : {uint64_t{0}, uint64_t{1} << 20}) {
        SCOPED_TRACE(largest);
        std::string why;
        std::FILE* file = nullptr;
        EXPECT_TRUE(PipeWait_ReturnsAlone(path, std::chrono::milliseconds(5000),
                                          [&] { return Platform_OpenRegularFile(path.c_str(), &why, largest); }, &file));
        EXPECT_EQ(file, nullptr);
        // A file that opened against expectation is still closed, so the loop leaks nothing.
        if (file != nullptr) std::fclose(file);
        EXPECT_EQ(why, GetParam().why);
    }
    std::vector<uint8_t> bytes;
    std::string why;
    // Starting true means a false result can only come from the call.
    bool read = true;
    EXPECT_TRUE(PipeWait_ReturnsAlone(path, std::chrono::milliseconds(5000),
                                      [&] { return Platform_ReadRegularFile(path.c_str(), 1 << 20, &bytes, &why); }, &read));
    EXPECT_FALSE(read);
    EXPECT_EQ(why, GetParam().why);
    EXPECT_TRUE(bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlatformFileHostile, testing::ValuesIn(kNotAFiles), NotAFile_Name);

}  // namespace
