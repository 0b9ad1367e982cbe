#include "kernel/base/Archive.h"
#include "kernel/base/FileSystem.h"
#include "kernel/base/PackFileSystem.h"
#include "platform/File.h"
#include "tests/kernel/base/TempFolder.h"
#include "tests/support/PipeWait.h"
#include "tests/support/SparseFile.h"
#include "tools/fixtures/PackWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(MemoryFileSystem, ReadsSeeksAndClipsToItsBytes) {
    CQVMemoryFileSystem* memory = CQVMemoryFileSystem::GetInstance();
    uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    void* handle = memory->OpenBuffer(bytes, sizeof bytes, false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(memory->GetSize(handle), 10u);
    EXPECT_EQ(memory->Open("anything", "rb"), nullptr);

    uint8_t out[8] = {};
    EXPECT_EQ(memory->Read(out, 4, 1, handle), 1u);
    EXPECT_EQ(out[3], 3);
    EXPECT_EQ(memory->Tell(handle), 4);

    EXPECT_EQ(memory->Seek(handle, -3, FILE_SEEK_END), 0);
    EXPECT_EQ(memory->Tell(handle), 7);
    EXPECT_FALSE(memory->IsEof(handle));
    // Two items of 2 bytes are asked for, 3 bytes remain: one whole item,
    // and the copy stops at the end of the buffer.
    std::fill(std::begin(out), std::end(out), 0xAA);
    EXPECT_EQ(memory->Read(out, 2, 2, handle), 1u);
    EXPECT_EQ(out[2], 9);
    EXPECT_EQ(out[3], 0xAA);
    EXPECT_TRUE(memory->IsEof(handle));
    EXPECT_EQ(memory->Read(out, 1, 1, handle), 0u);

    EXPECT_EQ(memory->Seek(handle, 2, FILE_SEEK_SET), 0);
    EXPECT_EQ(memory->Seek(handle, -1, FILE_SEEK_CUR), 0);
    EXPECT_EQ(memory->Tell(handle), 1);
    // Before the start is refused; past the end reads nothing.
    EXPECT_NE(memory->Seek(handle, -5, FILE_SEEK_CUR), 0);
    EXPECT_EQ(memory->Tell(handle), 1);
    EXPECT_EQ(memory->Seek(handle, 40, FILE_SEEK_SET), 0);
    EXPECT_EQ(memory->Read(out, 1, 1, handle), 0u);
    EXPECT_TRUE(memory->IsEof(handle));
    // A handle over bytes it does not own refuses writes.
    EXPECT_EQ(memory->Seek(handle, 0, FILE_SEEK_SET), 0);
    EXPECT_EQ(memory->Write("zz", 1, 2, handle), 0u);
    EXPECT_EQ(bytes[0], 0);
    memory->Close(handle);
}

TEST(MemoryFileSystem, WritableBufferTakesWritesUpToItsEnd) {
    CQVMemoryFileSystem* memory = CQVMemoryFileSystem::GetInstance();
    uint8_t bytes[4] = {};
    void* handle = memory->OpenBuffer(bytes, sizeof bytes, true);
    EXPECT_EQ(memory->Write("abcdef", 1, 6, handle), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "abcd");
    memory->Close(handle);
}

TEST(MemoryFileSystem, HandleKeepsItsOwnerAlive) {
    auto buffer = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{7, 8});
    std::weak_ptr<std::vector<uint8_t>> watch = buffer;
    CQVMemoryFileSystem* memory = CQVMemoryFileSystem::GetInstance();
    void* handle = memory->OpenBuffer(buffer->data(), 2, false, buffer);
    buffer.reset();
    ASSERT_FALSE(watch.expired());
    uint8_t out[2] = {};
    EXPECT_EQ(memory->Read(out, 2, 1, handle), 1u);
    EXPECT_EQ(out[1], 8);
    memory->Close(handle);
    EXPECT_TRUE(watch.expired());
}

using DiskFileSystem = TempFolderTest;

TEST_F(DiskFileSystem, SizeIsMeasuredWithoutMovingThePosition) {
    CQVFileSystem* disk = CQVStdioFileSystem::GetInstance();
    EXPECT_EQ(FileSystem_GetCurrent(), disk);

    void* out = disk->Open("f.bin", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(disk->Write("0123456789", 2, 5, out), 5u);
    disk->Close(out);

    void* in = disk->Open("F.BIN", "rb");
    ASSERT_NE(in, nullptr);
    char c[3] = {};
    disk->Read(c, 1, 3, in);
    EXPECT_EQ(disk->GetSize(in), 10u);
    EXPECT_EQ(disk->Tell(in), 3);
    EXPECT_EQ(disk->Seek(in, 0, FILE_SEEK_END), 0);
    EXPECT_EQ(disk->Read(c, 1, 1, in), 0u);
    EXPECT_NE(disk->IsEof(in), 0);
    disk->Close(in);
}

// Only a regular file is read: a pipe is refused at once, not waited on
// until something writes to it, and so is a folder; both still take a
// write's opening as before.
TEST_F(DiskFileSystem, OnlyRegularFilesAreOpenedForReading) {
    CQVFileSystem* disk = CQVStdioFileSystem::GetInstance();
    ASSERT_EQ(::mkfifo("pipe.qva", 0600), 0);
    std::filesystem::create_directory("folder.qva");
    WriteFile("plain.qva", "bytes");
    for (const char* name : {"pipe.qva", "PIPE.QVA", "folder.qva"}) {
        for (const char* mode : {"rb", "r", "rb "}) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            void* handle = nullptr;
            EXPECT_TRUE(PipeWait_ReturnsAlone("pipe.qva", std::chrono::milliseconds(5000),
                                              [&] { return disk->Open(name, mode); }, &handle));
            EXPECT_EQ(handle, nullptr);
            if (handle != nullptr) disk->Close(handle);
        }
    }
    void* plain = disk->Open("plain.qva", "rb");
    ASSERT_NE(plain, nullptr);
    char bytes[5] = {};
    EXPECT_EQ(disk->Read(bytes, 1, 5, plain), 5u);
    EXPECT_EQ(std::string(bytes, 5), "bytes");
    disk->Close(plain);
    EXPECT_EQ(Platform_OpenRegularFile("pipe.qva"), nullptr);
    EXPECT_EQ(Platform_OpenRegularFile("absent.qva"), nullptr);
}

// A file beyond 4 GiB keeps its size and its positions whole, on the disk,
// through a stream and through the pack (which passes names it does not
// hold to the disk): 4 GiB + 16 bytes is never taken for 16. A small file
// beside it measures as before.
TEST_F(DiskFileSystem, SizesAndPositionsBeyond4GiBStayWhole) {
    ASSERT_TRUE(SparseFile_Make("huge.bin", kSparseFourGiBAnd16));
    WriteFile("small.bin", "0123456789abcdef");
    CQVFileSystem* disk = CQVStdioFileSystem::GetInstance();
    void* huge = disk->Open("huge.bin", "rb");
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(disk->GetSize(huge), kSparseFourGiBAnd16);
    EXPECT_EQ(disk->Tell(huge), 0);
    const int64_t fourGiB = int64_t{4} << 30;
    ASSERT_EQ(disk->Seek(huge, fourGiB, FILE_SEEK_SET), 0);
    EXPECT_EQ(disk->Tell(huge), fourGiB);
    char tail[20] = {1};
    EXPECT_EQ(disk->Read(tail, 1, sizeof tail, huge), 16u);
    EXPECT_EQ(tail[0], 0);
    EXPECT_NE(disk->IsEof(huge), 0);
    disk->Close(huge);

    CQVArchive archive;
    ASSERT_TRUE(archive.Open("huge.bin", "rb"));
    EXPECT_EQ(archive.GetSize(), kSparseFourGiBAnd16);
    EXPECT_EQ(archive.GetRemaining(), kSparseFourGiBAnd16);
    ASSERT_EQ(archive.Seek(-8, FILE_SEEK_END), 0);
    EXPECT_EQ(archive.Tell(), static_cast<int64_t>(kSparseFourGiBAnd16) - 8);
    EXPECT_EQ(archive.GetRemaining(), 8u);
    ASSERT_TRUE(archive.Open("small.bin", "rb"));
    EXPECT_EQ(archive.GetSize(), 16u);
    archive.Close();

    const std::vector<uint8_t> packBytes = PackWriter_Build({{"held.bin", "held"}});
    std::ofstream("pack.csa", std::ios::binary).write(reinterpret_cast<const char*>(packBytes.data()), packBytes.size());
    std::unique_ptr<CQVPackFileSystem> pack(CQVPackFileSystem::Open("pack.csa"));
    ASSERT_NE(pack, nullptr);
    void* passed = pack->Open("huge.bin", "rb");
    ASSERT_NE(passed, nullptr);
    EXPECT_EQ(pack->GetSize(passed), kSparseFourGiBAnd16);
    pack->Close(passed);
}

// A reader that takes a file whole within a bound asks its size first: a
// file of 2 GiB is refused without a byte of it read, an ordinary file is
// read whole, through the disk or the pack alike.
TEST_F(DiskFileSystem, AWholeReadRefusesAFileLargerThanItsBoundUnread) {
    ASSERT_TRUE(SparseFile_Make("huge.bin", kSparseTwoGiB));
    WriteFile("small.bin", "0123456789");
    std::vector<uint8_t> bytes = {1};
    const ProcessReads before = ProcessReads_Now();
    EXPECT_EQ(File_ReadWhole("huge.bin", uint64_t{1} << 20, &bytes), FileWholeRead::TooLarge);
    EXPECT_LT(ProcessReads_Now().bytes - before.bytes, uint64_t{1} << 20);
    EXPECT_TRUE(bytes.empty());
    ASSERT_EQ(File_ReadWhole("small.bin", 10, &bytes), FileWholeRead::Read);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");
    EXPECT_EQ(File_ReadWhole("small.bin", 9, &bytes), FileWholeRead::TooLarge);
    EXPECT_EQ(File_ReadWhole("absent.bin", 10, &bytes), FileWholeRead::NotOpened);

    const std::vector<uint8_t> packBytes = PackWriter_Build({{"held.bin", "held"}});
    std::ofstream("pack.csa", std::ios::binary).write(reinterpret_cast<const char*>(packBytes.data()), packBytes.size());
    std::unique_ptr<CQVPackFileSystem> pack(CQVPackFileSystem::Open("pack.csa"));
    ASSERT_NE(pack, nullptr);
    g_CurrentFileSystem = pack.get();
    const FileWholeRead held = File_ReadWhole("held.bin", 4, &bytes);
    const FileWholeRead heldTooLarge = File_ReadWhole("held.bin", 3, &bytes);
    g_CurrentFileSystem = nullptr;
    EXPECT_EQ(held, FileWholeRead::Read);
    EXPECT_EQ(heldTooLarge, FileWholeRead::TooLarge);
}

TEST(FileExtension, LastDotOnwards) {
    EXPECT_STREQ(File_GetExtension("mesh.qvm"), ".qvm");
    EXPECT_STREQ(File_GetExtension("a.b.tga"), ".tga");
    EXPECT_STREQ(File_GetExtension("Data\\Tex\\Wall.DDS"), ".DDS");
    // The first character is never examined; at most 14 characters follow the dot.
    EXPECT_STREQ(File_GetExtension(".tga"), ".tga");
    EXPECT_STREQ(File_GetExtension("x.abcdefghijklmnopq"), ".defghijklmnopq");
    EXPECT_STREQ(File_GetExtension(""), ".");
}

}  // namespace
