// The files the front ends' desktop reads (cursors, icons, sounds, movies,
// the settings store): an ordinary file of each is read, and what stands
// in its place without being a file is refused at once, with why.

#include "platform/shell/Cursor.h"
#include "platform/shell/SettingsStore.h"
#include "platform/shell/ShellSound.h"
#include "platform/shell/WindowMovie.h"
#include "tests/support/NotAFile.h"
#include "tests/support/PipeWait.h"
#include "tests/support/TestFolder.h"
#include "tools/content/IconWriter.h"
#include "tools/content/MovieWriter.h"
#include "tools/content/WavWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

constexpr const char* kCorvaneKey = "SOFTWARE\\Marn QV\\Corvane";

// One reader: the file it reads, how an ordinary one is made, and the read
// itself (true when the file was taken; why says why not, where the reader
// tells it).
struct ShellReader {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path& folder)> file;
    std::function<void(const std::filesystem::path& path)> makeOrdinary;
    std::function<bool(const std::filesystem::path& path, std::string* why)> read;
    bool tellsWhy;
};

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ArrowPicture(bool cursor) {
    const std::vector<uint32_t> arrow(32 * 32, 0xFFFFFFFFu);
    return IconWriter_Encode(arrow.data(), 32, 32, cursor, 0, 0);
}

const ShellReader kReaders[] = {
    {"Cursor", [](const std::filesystem::path& folder) { return folder / "arrow.cur"; },
     [](const std::filesystem::path& path) { WriteFileBytes(path, ArrowPicture(true)); },
     [](const std::filesystem::path& path, std::string* why) {
         PlatformCursor* cursor = Platform_LoadCursorFile(path.string(), 32, why);
         Platform_DestroyCursor(cursor);
         return cursor != nullptr;
     },
     true},
    {"Icon", [](const std::filesystem::path& folder) { return folder / "menu.ico"; },
     [](const std::filesystem::path& path) { WriteFileBytes(path, ArrowPicture(false)); },
     [](const std::filesystem::path& path, std::string* why) {
         PlatformIcon* icon = Platform_LoadIconFile(path.string(), 32, why);
         Platform_DestroyIcon(icon);
         return icon != nullptr;
     },
     true},
    {"Sound", [](const std::filesystem::path& folder) { return folder / "click.wav"; },
     [](const std::filesystem::path& path) {
         const WavFormat format;
         ASSERT_TRUE(Wav_Write(path.string(), format, Wav_Sine(format, 440.0f, 0.5f, 2205)));
     },
     [](const std::filesystem::path& path, std::string*) {
         const bool loaded = Platform_LoadSound(path.string());
         Platform_CloseSound();
         return loaded;
     },
     false},
    {"Movie", [](const std::filesystem::path& folder) { return folder / "intro.mpg"; },
     [](const std::filesystem::path& path) {
         MovieClip clip;
         clip.settings.width = 64;
         clip.settings.height = 48;
         clip.frameColours.assign(5, 0xFF0000FFu);
         std::string error;
         ASSERT_TRUE(MovieWriter_WriteClip(path.string(), clip, &error)) << error;
     },
     [](const std::filesystem::path& path, std::string* why) {
         const bool opened = PlatformWindowMovie::Open(path.string(), why) != nullptr;
         Platform_CloseSound();
         return opened;
     },
     true},
    // The store's key file: a value read from it, which a key that is no
    // file does not hold.
    {"SettingsKey", [](const std::filesystem::path&) { return std::filesystem::path(SettingsStore_KeyFile(kCorvaneKey)); },
     [](const std::filesystem::path&) {
         ASSERT_TRUE(SettingsStore_CreateKey(kCorvaneKey));
         ASSERT_TRUE(SettingsStore_WriteValue(kCorvaneKey, "TargetDir", "/games/corvane"));
     },
     [](const std::filesystem::path&, std::string*) {
         std::string value;
         return SettingsStore_ReadValue(kCorvaneKey, "TargetDir", &value) && value == "/games/corvane";
     },
     false},
};

class ShellFiles : public testing::TestWithParam<std::tuple<ShellReader, NotAFile>> {
protected:
    std::filesystem::path folder = TestFolder_Path("qv_shell_files_");
    void SetUp() override {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "config");
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

// The ordinary file is taken; in its place, a pipe is not waited on, a
// device not read without end, a folder not taken: each is refused at
// once, and a reader that tells why says what stands there.
TEST_P(ShellFiles, AnOrdinaryFileIsReadWhatIsNoFileIsRefused) {
    const ShellReader& reader = std::get<0>(GetParam());
    const NotAFile& notAFile = std::get<1>(GetParam());
    const std::filesystem::path path = reader.file(folder);
    reader.makeOrdinary(path);
    std::string why;
    ASSERT_TRUE(reader.read(path, &why)) << why;

    ASSERT_TRUE(NotAFile_Make(path, notAFile.kind));
    bool read = true;
    why.clear();
    EXPECT_TRUE(PipeWait_ReturnsAlone(path, std::chrono::milliseconds(5000), [&] { return reader.read(path, &why); },
                                      &read));
    EXPECT_FALSE(read);
    if (reader.tellsWhy) {
        EXPECT_EQ(why, notAFile.why);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, ShellFiles, testing::Combine(testing::ValuesIn(kReaders), testing::ValuesIn(kNotAFiles)),
                         [](const testing::TestParamInfo<std::tuple<ShellReader, NotAFile>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Each reader takes as much as a file of its kind holds, and no more: a
// file many times larger is refused before it is read.
TEST(ShellFileBounds, FilesLargerThanTheirKindAreRefused) {
    const std::filesystem::path folder = TestFolder_Path("qv_shell_bounds_");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "config");
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    // Sparse files: their size costs no disk.
    const auto grow = [](const std::filesystem::path& path, uintmax_t size) { std::filesystem::resize_file(path, size); };

    const std::filesystem::path cursor = folder / "big.cur";
    WriteFileBytes(cursor, ArrowPicture(true));
    grow(cursor, uintmax_t{4} << 20);
    std::string why;
    PlatformCursor* taken = Platform_LoadCursorFile(cursor.string(), 32, &why);
    EXPECT_NE(taken, nullptr) << why;
    Platform_DestroyCursor(taken);
    grow(cursor, (uintmax_t{4} << 20) + 1);
    EXPECT_EQ(Platform_LoadCursorFile(cursor.string(), 32, &why), nullptr);
    EXPECT_EQ(why, "larger than 4194304 bytes");

    ASSERT_TRUE(SettingsStore_CreateKey(kCorvaneKey));
    ASSERT_TRUE(SettingsStore_WriteValue(kCorvaneKey, "Width", "1024"));
    grow(SettingsStore_KeyFile(kCorvaneKey), (uintmax_t{1} << 20) + 1);
    std::string value;
    EXPECT_FALSE(SettingsStore_ReadValue(kCorvaneKey, "Width", &value));
    // Nor is a value written that would make the file larger than a read takes.
    std::filesystem::remove(SettingsStore_KeyFile(kCorvaneKey));
    ASSERT_TRUE(SettingsStore_CreateKey(kCorvaneKey));
    EXPECT_FALSE(SettingsStore_WriteValue(kCorvaneKey, "Huge", std::string(1 << 20, 'x')));
    EXPECT_TRUE(SettingsStore_WriteValue(kCorvaneKey, "Width", "1024"));
    EXPECT_TRUE(SettingsStore_ReadValue(kCorvaneKey, "Width", &value));
    EXPECT_EQ(value, "1024");
    std::filesystem::remove_all(folder);
}

}  // namespace
