/*
 * Tests the binary archive in both directions: writing and reading primitives, strings and C
 * strings, counts and field runs. Reads come from disk, from a cached pack entry, and from a pack
 * entry large enough to be read through the archive file. Expected bytes are built with U32, which
 * gives each 32-bit value as four little-endian bytes. Read tests check how lengths taken from the
 * file are bounded by the bytes that remain, and what each target holds after a short or failing
 * read. Each test writes its input into the temporary folder that the fixture provides.
 */
#include "kernel/base/Archive.h"
#include "kernel/base/FileSystem.h"
#include "kernel/base/PackFileSystem.h"
#include "tests/kernel/base/TempFolder.h"
#include "tools/fixtures/PackWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Low byte first: the shift by 8*i puts byte i of v at index i.
std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

class ArchiveFolder : public TempFolderTest {
protected:
    CQVPackFileSystem* pack = nullptr;

    // Clears the global file system before deleting the pack, so the global never points at a
    // deleted pack.
    void TearDown() override {
        g_CurrentFileSystem = nullptr;
        delete pack;
        TempFolderTest::TearDown();
    }
    // Serves name from a pack entry holding bytes, through the current file system.
    void ServeFromPack(const std::string& name, const std::string& bytes) {
        // The pack holds a filler entry ahead of the named one, and the archive is written into
        // the temp folder before opening.
        const std::vector<uint8_t> archive = PackWriter_Build({{"filler", "0123"}, {name, bytes}});
        WriteFile("pack.csa", std::string(archive.begin(), archive.end()));
        pack = CQVPackFileSystem::Open("pack.csa");
        ASSERT_NE(pack, nullptr);
        g_CurrentFileSystem = pack;
    }
};

// Every primitive, in both directions, through one routine.
struct Record {
    int32_t i = 0;
    uint32_t dword = 0;
    float f = 0.0f;
    float v[3] = {};
    uint8_t byte = 0;
    std::string text;
    std::string empty;
    char name[16] = {};
    uint8_t raw[3] = {};
    uint32_t count = 0;

    void Serialize(CQVArchive& ar) {
        // The by-value calls return the value written or the value read; the pointer calls fill
        // their target in place.
        i = ar.SerializeInt(i);
        ar.SerializeDword(&dword);
        ar.SerializeDword(&f);
        ar.SerializeDwords(v, 3);
        byte = ar.SerializeByte(byte);
        ar.SerializeString(text);
        ar.SerializeString(empty);
        ar.SerializeCString(name, sizeof name);
        ar.SerializeBytes(raw, 3);
        // Item size 1, so the stored count must fit the bytes that remain.
        ar.SerializeCount(&count, 1);
    }
};

Record Sample() {
    Record r;
    r.i = -2;
    r.dword = 0x11223344;
    r.f = 1.5f;
    r.v[0] = -1.0f;
    r.v[1] = 0.0f;
    r.v[2] = 2.0f;
    r.byte = 0xAB;
    r.text = "Mission_01";
    std::strcpy(r.name, "Guard");
    r.raw[0] = 1;
    r.raw[1] = 2;
    r.raw[2] = 3;
    r.count = 0;
    return r;
}

// The expected layout, field by field in Serialize's order: strings are a 32-bit length and then
// the bytes, with no terminator, and an empty string is just its zero length.
const std::string kSampleBytes = std::string("\xFE\xFF\xFF\xFF", 4) + "\x44\x33\x22\x11" + "\x00\x00\xC0\x3F"s +
                                 "\x00\x00\x80\xBF"s + "\x00\x00\x00\x00"s + "\x00\x00\x00\x40"s + "\xAB" + U32(10) +
                                 "Mission_01" + U32(0) + U32(5) + "Guard" + "\x01\x02\x03" + U32(0);

TEST_F(ArchiveFolder, WritesTheLayoutByteForByte) {
    CQVArchive ar;
    ASSERT_TRUE(ar.Open("Out.bin", "wb"));
    EXPECT_EQ(ar.direction, ARCHIVE_WRITING);
    Record r = Sample();
    r.Serialize(ar);
    EXPECT_EQ(ar.Tell(), static_cast<int32_t>(kSampleBytes.size()));
    ar.Close();
    EXPECT_EQ(ReadFile("Out.bin"), kSampleBytes);
}

enum class Source { Disk, PackCached, PackArchiveFile };

class ArchiveRoundTrip : public ArchiveFolder, public testing::WithParamInterface<Source> {};

// The same stored bytes are read from disk, from a cached pack entry, and from an entry padded
// past the cache limit.
TEST_P(ArchiveRoundTrip, ReadsBackWhatWasWritten) {
    // Padding past the cache limit makes the entry read through the archive file.
    const std::string padding = GetParam() == Source::PackArchiveFile ? std::string(20000, 'p') : "";
    const std::string bytes = kSampleBytes + kSampleBytes + padding;
    if (GetParam() == Source::Disk) {
        fs::create_directories("data");
        WriteFile("data/in.bin", bytes);
    } else {
        ServeFromPack("data\\in.bin", bytes);
    }

    CQVArchive ar;
    // The name differs in case and separator from what was written; the test expects the open to
    // succeed anyway.
    ASSERT_TRUE(ar.Open("Data\\In.bin", "rb"));
    EXPECT_EQ(ar.GetSize(), bytes.size());
    Record r;
    // Seeded values show which fields a read overwrites: text gets new contents, while empty,
    // stored with length zero, keeps its old value.
    r.text = "old";
    r.empty = "kept";
    r.Serialize(ar);
    const Record expected = Sample();
    EXPECT_EQ(r.i, expected.i);
    EXPECT_EQ(r.dword, expected.dword);
    EXPECT_EQ(r.f, expected.f);
    EXPECT_EQ(r.v[0], -1.0f);
    EXPECT_EQ(r.v[2], 2.0f);
    EXPECT_EQ(r.byte, 0xAB);
    EXPECT_EQ(r.text, "Mission_01");
    EXPECT_EQ(r.empty, "kept");  // an empty stored string leaves the target as it was
    EXPECT_STREQ(r.name, "Guard");
    EXPECT_EQ(r.raw[2], 3);
    // After one Record the position is exactly one copy's length, so the second copy starts there.
    EXPECT_EQ(ar.Tell(), static_cast<int32_t>(kSampleBytes.size()));

    // Seek back into the first copy and read a field again.
    EXPECT_EQ(ar.Seek(4, FILE_SEEK_SET), 0);
    uint32_t dword = 0;
    ar.SerializeDword(&dword);
    EXPECT_EQ(dword, 0x11223344u);
    // After the dword re-read the position is 8, so moving size-8 forward lands at the start of
    // the second copy.
    EXPECT_EQ(ar.Seek(static_cast<int32_t>(kSampleBytes.size()) - 8, FILE_SEEK_CUR), 0);
    EXPECT_EQ(ar.Tell(), static_cast<int32_t>(kSampleBytes.size()));
    Record second;
    second.Serialize(ar);
    EXPECT_EQ(second.text, "Mission_01");
    // Two whole records consumed, so only the padding is left.
    EXPECT_EQ(ar.GetRemaining(), padding.size());
}

INSTANTIATE_TEST_SUITE_P(Sources, ArchiveRoundTrip,
                         testing::Values(Source::Disk, Source::PackCached, Source::PackArchiveFile));

// The archive constructed before the pack became current keeps reading from disk and gets 1; the
// one constructed after reads the pack and gets 2.
TEST_F(ArchiveFolder, StreamBindsToTheFileSystemCurrentAtConstruction) {
    fs::create_directories("data");
    WriteFile("data/f.bin", U32(1));
    CQVArchive before;
    ServeFromPack("data\\f.bin", U32(2));
    CQVArchive after;
    ASSERT_TRUE(before.Open("data\\f.bin", "rb"));
    ASSERT_TRUE(after.Open("data\\f.bin", "rb"));
    EXPECT_EQ(before.SerializeInt(0), 1);
    EXPECT_EQ(after.SerializeInt(0), 2);
}

TEST_F(ArchiveFolder, LargeMixedStreamCrossesTheBufferBothWays) {
    std::vector<std::string> texts;
    // Lengths run 0..96, so every 97th text is empty; a 100000-byte block in the middle crosses
    // the buffer in both directions.
    for (int i = 0; i < 3000; ++i) texts.push_back(std::string(i % 97, static_cast<char>('a' + i % 26)));
    std::vector<uint8_t> block(100000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    {
        CQVArchive ar;
        ASSERT_TRUE(ar.Open("big.bin", "wb"));
        for (int i = 0; i < 3000; ++i) {
            ar.SerializeInt(i);
            ar.SerializeString(texts[i]);
            if (i == 1500) ar.SerializeBytes(block.data(), static_cast<uint32_t>(block.size()));
        }
    }
    CQVArchive ar;
    ASSERT_TRUE(ar.Open("big.bin", "rb"));
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(ar.SerializeInt(-1), i);
        std::string text = "unchanged";
        ar.SerializeString(text);
        // Empty stored texts leave the target as it was, so those expect "unchanged".
        ASSERT_EQ(text, texts[i].empty() ? "unchanged" : texts[i]) << i;
        if (i == 1500) {
            std::vector<uint8_t> back(block.size());
            ASSERT_EQ(ar.SerializeBytes(back.data(), static_cast<uint32_t>(back.size())), back.size());
            ASSERT_EQ(back, block);
        }
    }
    EXPECT_EQ(ar.GetRemaining(), 0u);
    // Reading past the end gives back the value passed in.
    EXPECT_EQ(ar.SerializeInt(77), 77);
}

TEST_F(ArchiveFolder, StringAndCStringStoreTheSameBytes) {
    {
        CQVArchive ar;
        ASSERT_TRUE(ar.Open("s.bin", "wb"));
        std::string text = "Door";
        char buffer[8] = "Door";
        ar.SerializeString(text);
        ar.SerializeCString(buffer, sizeof buffer);
    }
    // Both forms store the same length-prefixed bytes without a terminator.
    EXPECT_EQ(ReadFile("s.bin"), U32(4) + "Door" + U32(4) + "Door");
}

// Stored bytes that a reader must survive; each case reads a string, a
// C string of capacity 8 and then an int that tells whether the stream
// stayed in step.
struct ReadCase {
    const char* label;
    std::string bytes;
    uint32_t stringResult;
    std::string text;     // starts as "old"
    std::string cstring;  // starts as "prev"
    int32_t next;         // starts as -9
};

class ArchiveReads : public ArchiveFolder, public testing::WithParamInterface<ReadCase> {};

// After a failing read, later reads are expected to return their defaults, so next == -9 shows the
// stream stopped, while 5 shows it stayed in step.
TEST_P(ArchiveReads, LengthsAreCheckedAgainstTheFile) {
    WriteFile("r.bin", GetParam().bytes);
    CQVArchive ar;
    ASSERT_TRUE(ar.Open("r.bin", "rb"));
    std::string text = "old";
    char buffer[8] = "prev";
    EXPECT_EQ(ar.SerializeString(text), GetParam().stringResult);
    ar.SerializeCString(buffer, sizeof buffer);
    const int32_t next = ar.SerializeInt(-9);
    EXPECT_EQ(text, GetParam().text);
    EXPECT_EQ(std::string(buffer), GetParam().cstring);
    EXPECT_EQ(next, GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(
    Stored, ArchiveReads,
    testing::Values(
        ReadCase{"Plain", U32(2) + "ab" + U32(3) + "xyz" + U32(5), 1, "ab", "xyz", 5},
        ReadCase{"NulInside", U32(4) + std::string("ab\0d", 4) + U32(0) + U32(5), 1, "ab", "", 5},
        ReadCase{"Negative", U32(0x80000000) + U32(0xFFFFFFFF) + U32(5), 1, "old", "", 5},
        // A length beyond the file fails without reading or allocating.
        ReadCase{"LyingString", U32(0x7FFFFFFF) + "abc", 0, "old", "prev", -9},
        ReadCase{"OneTooLong", U32(4) + "abc", 0, "old", "prev", -9},
        // A C string too long for its buffer is skipped; the next field reads right.
        ReadCase{"CStringTooLong", U32(1) + "a" + U32(8) + "12345678" + U32(5), 1, "a", "", 5},
        ReadCase{"CStringFits", U32(1) + "a" + U32(7) + "1234567" + U32(5), 1, "a", "1234567", 5},
        ReadCase{"CStringLying", U32(1) + "a" + U32(1000) + "xx", 1, "a", "", -9},
        ReadCase{"ShortLength", "\x02\x00", 0, "old", "prev", -9},
        ReadCase{"Empty", "", 0, "old", "prev", -9}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

TEST_F(ArchiveFolder, NulCutsStoredTextOfEveryLength) {
    // Lengths around the 16 and 32 bytes that short names are scanned in,
    // with the NUL at each place, followed by enough bytes and by none.
    std::string kept(40, 'k');
    // Example: length 5 with the NUL at 2 stores "nn\0nn", which must read as "nn"; nul == length
    // places no NUL and keeps all five.
    for (uint32_t length = 1; length <= 40; ++length) {
        for (uint32_t nul = 0; nul <= length; ++nul) {
            std::string stored(length, 'n');
            if (nul < length) stored[nul] = '\0';
            for (const std::string& after : {std::string(), std::string(64, '\0')}) {
                WriteFile("n.bin", U32(length) + stored + after);
                CQVArchive ar;
                ASSERT_TRUE(ar.Open("n.bin", "rb"));
                std::string text = "old";
                ASSERT_EQ(ar.SerializeString(text), 1u);
                ASSERT_EQ(text, std::string(nul, 'n')) << length << " " << nul << " " << after.size();
                // A string read into again and again, longer and shorter
                // than what it held, with room for either.
                ar.Seek(0, FILE_SEEK_SET);
                ASSERT_EQ(ar.SerializeString(kept), 1u);
                ASSERT_EQ(kept, std::string(nul, 'n')) << length << " " << nul << " " << after.size();
            }
        }
    }
}

// A run of fixed fields moves as the single calls would, in order, both
// ways; from a file that ends inside the run, the fields before the end
// arrive, the one cut short gets the bytes that were there, and the read fails.
TEST_F(ArchiveFolder, FieldsMoveAsTheirSingleCallsWould) {
    struct Fields {
        int32_t id = -3;
        float scale = 0.25f;
        float position[3] = {1.0f, -2.0f, 8.0f};
        uint8_t tag = 0x5A;
    };
    const Fields written;
    {
        CQVArchive ar;
        ASSERT_TRUE(ar.Open("f.bin", "wb"));
        Fields copy = written;
        EXPECT_EQ(ar.SerializeFields(&copy.id, &copy.scale, &copy.position, &copy.tag), 4u);
    }
    {
        CQVArchive ar;
        ASSERT_TRUE(ar.Open("g.bin", "wb"));
        Fields copy = written;
        ar.SerializeInt(copy.id);
        ar.SerializeDword(&copy.scale);
        ar.SerializeDwords(copy.position, 3);
        ar.SerializeByte(copy.tag);
    }
    const std::string bytes = ReadFile("f.bin");
    ASSERT_EQ(bytes, ReadFile("g.bin"));
    ASSERT_EQ(bytes.size(), 21u);

    const struct {
        size_t kept;     // bytes of the file left
        uint32_t moved;  // fields read whole
    } cases[] = {{21, 4}, {20, 3}, {19, 2}, {8, 2}, {6, 1}, {0, 0}};
    for (const auto& c : cases) {
        WriteFile("h.bin", bytes.substr(0, c.kept));
        CQVArchive ar;
        ASSERT_TRUE(ar.Open("h.bin", "rb"));
        Fields read{0, 0.0f, {0.0f, 0.0f, 0.0f}, 0};
        EXPECT_EQ(ar.SerializeFields(&read.id, &read.scale, &read.position, &read.tag), c.moved) << c.kept;
        EXPECT_EQ(ar.HasFailed(), c.moved < 4) << c.kept;
        Fields expected{0, 0.0f, {0.0f, 0.0f, 0.0f}, 0};
        // Builds what a partial read should leave: each field gets the prefix of its bytes that
        // the cut file still holds, and zero elsewhere.
        std::memcpy(&expected.id, bytes.data(), std::min<size_t>(c.kept, 4));
        if (c.kept > 4) std::memcpy(&expected.scale, bytes.data() + 4, std::min<size_t>(c.kept - 4, 4));
        if (c.kept > 8) std::memcpy(expected.position, bytes.data() + 8, std::min<size_t>(c.kept - 8, 12));
        if (c.kept > 20) expected.tag = static_cast<uint8_t>(bytes[20]);
        EXPECT_EQ(std::memcmp(&read.id, &expected.id, 4), 0) << c.kept;
        EXPECT_EQ(std::memcmp(&read.scale, &expected.scale, 4), 0) << c.kept;
        EXPECT_EQ(std::memcmp(read.position, expected.position, 12), 0) << c.kept;
        EXPECT_EQ(read.tag, expected.tag) << c.kept;
    }
}

TEST_F(ArchiveFolder, CountsMustFitTheRestOfTheFile) {
    // After the count word, 16 bytes remain: the 12 x's and the trailing word.
    WriteFile("c.bin", U32(3) + std::string(12, 'x') + U32(4));
    CQVArchive ar;
    ASSERT_TRUE(ar.Open("c.bin", "rb"));
    uint32_t count = 99;
    // 3 items of 4 bytes need 12 of the 16 remaining bytes, so the count is accepted.
    EXPECT_EQ(ar.SerializeCount(&count, 4), 1u);  // 3 items of 4 bytes: 16 bytes remain
    EXPECT_EQ(count, 3u);
    ar.Seek(0, FILE_SEEK_SET);
    // 3 items of 8 bytes need 24, more than the 16 left, so the read fails and count is zeroed.
    EXPECT_EQ(ar.SerializeCount(&count, 8), 0u);  // 24 bytes would be needed
    EXPECT_EQ(count, 0u);
}

TEST_F(ArchiveFolder, OpenFailsAndDirectionFollowsTheMode) {
    CQVArchive ar;
    EXPECT_FALSE(ar.Open("missing.bin", "rb"));
    // A failed open leaves reads returning their defaults and Close returning 0.
    EXPECT_EQ(ar.SerializeInt(3), 3);
    EXPECT_EQ(ar.Close(), 0);
    // Writes without an open file, after a failed open or a close, go nowhere.
    EXPECT_FALSE(ar.Open("no_such_folder/x.bin", "wb"));
    uint32_t word = 5;
    EXPECT_EQ(ar.SerializeDword(&word), 0u);
    ASSERT_TRUE(ar.Open("first.bin", "wb"));
    ar.SerializeInt(1);
    ar.Close();
    EXPECT_EQ(ar.SerializeInt(9), 9);
    // After Close, a write of 4 bytes reports 0 and first.bin keeps only the int written before.
    EXPECT_EQ(ar.Write("late", 4), 0u);
    ASSERT_TRUE(ar.Open("second.bin", "wb"));
    ar.Close();
    EXPECT_EQ(ReadFile("first.bin"), U32(1));
    EXPECT_EQ(ReadFile("second.bin"), "");
    ASSERT_TRUE(ar.Open("m.bin", "w+b"));
    EXPECT_EQ(ar.direction, ARCHIVE_WRITING);
    ar.SerializeInt(42);
    ar.Close();
    // r+b reads but still allows writes; the byte write lands at position 1, right after the one
    // read byte.
    ASSERT_TRUE(ar.Open("m.bin", "r+b"));
    EXPECT_EQ(ar.direction, ARCHIVE_READING);
    // Write whatever the direction: at the stream's position, after a read.
    EXPECT_EQ(ar.SerializeByte(0), 42);
    EXPECT_EQ(ar.Write("\x07", 1), 1u);
    ar.Close();
    EXPECT_EQ(ReadFile("m.bin"), std::string("\x2A\x07\x00\x00", 4));

    CQVActorArchive actors;
    ASSERT_TRUE(actors.Open("m.bin", "rb"));
    // The actor archive reads the four bytes that the r+b pass left in m.bin as its version.
    actors.version = actors.SerializeInt(0);
    EXPECT_EQ(actors.version, 0x72Au);
}

}  // namespace
