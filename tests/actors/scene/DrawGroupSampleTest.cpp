// The sample that `make run` shows, made by qv_make_sample and played by the
// game headless as a player would see it: a few seconds into mission one,
// the screen is captured and must show the rooms (textured, lit surfaces of
// many colours), not an empty clear colour.

#include "tests/actors/scene/DrawGroupTestSupport.h"
#include "tests/services/library/SampleFolder.h"
#include "tests/support/ChildProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <spawn.h>

extern char** environ;

namespace {

using namespace drawgroup_test;

// The tool's capture: the game's 800 x 600 screen scaled down.
constexpr int kCaptureWidth = 640, kCaptureHeight = 480;

// The 0xRRGGBB pixels of an uncompressed 24- or 32-bit TGA.
std::vector<uint32_t> ReadTga(const std::filesystem::path& path, int* width, int* height) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint32_t> pixels;
    if (bytes.size() < 18 || bytes[2] != 2) return pixels;
    *width = bytes[12] | bytes[13] << 8;
    *height = bytes[14] | bytes[15] << 8;
    const size_t step = bytes[16] / 8;
    if (step < 3 || bytes.size() < 18 + step * static_cast<size_t>(*width) * static_cast<size_t>(*height)) return {};
    for (size_t i = 0; i < static_cast<size_t>(*width) * static_cast<size_t>(*height); ++i) {
        const uint8_t* p = bytes.data() + 18 + i * step;
        pixels.push_back(static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]);
    }
    return pixels;
}

TEST(SampleLevelScreen, ShowsTheRoomsAFewSecondsIn) {
    SampleFolder sample;
    // The tool's own capture, once mission one has come up from black, ends the game.
    ASSERT_EQ(RunProgram("qv_make_sample", {sample.dir.string(), "--capture=3.5:shot.tga"}), 0);

    pid_t pid = StartProgram("game", {"-win=1", "-w=800", "-h=600", "-s=0"}, sample.dir);
    ASSERT_GT(pid, 0);
    const int result = WaitChildExit(pid, 120000);
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        WaitChildExit(pid, 10000);
    }
    ASSERT_EQ(result, 0);

    int width = 0, height = 0;
    const std::vector<uint32_t> shot = ReadTga(sample.dir / "shot.tga", &width, &height);
    ASSERT_EQ(width, kCaptureWidth);
    ASSERT_EQ(height, kCaptureHeight);
    ASSERT_EQ(shot.size(), static_cast<size_t>(kCaptureWidth * kCaptureHeight));
    // Textured, lit walls and floors give many colours; an empty screen one.
    const std::set<uint32_t> colours(shot.begin(), shot.end());
    EXPECT_GT(colours.size(), 200u);
    // Most of the screen is level, not the clear colour of the corner of an empty frame.
    size_t dark = 0;
    for (uint32_t p : shot) dark += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 24;
    EXPECT_LT(dark, shot.size() / 2);
}

}  // namespace
