// Still textures: 100 files of 256 x 256 of each kind the game's data
// holds (TGA of 32 and of 24 bits, BMP, PNG, JPEG, and DDS of DXT1 blocks
// with their mip chain) made into textures with full mip chains as texture
// items make them at each texture quality the command line takes (-tq=0,
// 16, 32: the format the library asks for), against reading and decoding
// the same files alone. The loader should cost at most twice the decoding
// where it keeps the pictures' pixels (-tq=16 and 32): compare
// BM_Texture/<kind>/<quality> with BM_Decode/<kind>. Compressing (-tq=0)
// adds the block encoder's work, which the format asked for requires, and
// a DDS file's decoding is a copy of its blocks while a device that expands
// them does so at upload: those are compared with their own earlier
// figures rather than with that bound. Video
// textures: the game thread's work per frame while a 640 x 480 movie at 30
// frames a second plays into a texture (its worker decodes), against the
// same frame drawn with a still texture of the same size; the target is
// under 1 ms a frame.
//
// Run it with the release build on the offscreen driver:
//   bench_textures
// or count instructions on fewer files (the cost of one pass is that of
// MakeTextures or DecodeFiles, which are never inlined, divided by its calls):
//   valgrind --tool=callgrind --toggle-collect='*MakeTextures*'
//       --toggle-collect='*DecodeFiles*' bench_textures --files=10
//       --benchmark_filter='tga32' --benchmark_min_time=0

#include "kernel/base/Archive.h"
#include "platform/Window.h"
#include "platform/image/Image.h"
#include "services/graphics/Graphics.h"
#include "services/graphics/Texture.h"
#include "services/graphics/VideoTexturePlayback.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "tools/content/ImageWriter.h"
#include "tools/content/MovieWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Files of each kind; --files=N sets fewer (a run under callgrind).
uint32_t g_FileCount = 100;
constexpr uint32_t kSide = 256;
constexpr int kScreenWidth = 640, kScreenHeight = 480;

std::filesystem::path g_Folder;
std::string g_MoviePath;

LRESULT NoProcedure(HWND, uint32_t, WPARAM, LPARAM) { return 0; }

bool OpenDevice() {
    if (CQVGraphics::GetInstance() != nullptr && CQVGraphics::GetInstance()->GetDevice() != nullptr) return true;
    if (!CQVGraphics::Create()) return false;
    Platform_RegisterClass(PlatformWindowClass{"TextureBench", NoProcedure});
    HWND window = Platform_CreateWindow("TextureBench", "TextureBench", 0, 0, kScreenWidth, kScreenHeight);
    return window != nullptr && CQVGraphics::GetInstance()->CreateWindowDevice(window) == 1;
}

// A picture that changes everywhere, as painted textures do (no long runs).
std::vector<uint32_t> Painting(uint32_t seed) {
    std::vector<uint32_t> pixels(size_t{kSide} * kSide);
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            state = state * 1664525u + 1013904223u;
            const uint32_t noise = state >> 28;
            pixels[size_t{y} * kSide + x] = 0xFF000000u | ((x + seed * 7 + noise) & 0xFF) << 16 |
                                            ((y * 2 + noise) & 0xFF) << 8 | ((x ^ y) + seed) % 256;
        }
    return pixels;
}

// The kinds of image file the game's levels hold, as the content tools write them.
struct FileKind {
    const char* name;
    const char* extension;
    std::vector<uint8_t> (*write)(const std::vector<uint32_t>& pixels);
    std::vector<std::string> paths;
};

FileKind g_Kinds[] = {
    {"tga32", ".tga", [](const std::vector<uint32_t>& p) { return ImageWriter_Tga(p.data(), kSide, kSide, {}); }, {}},
    {"tga24", ".tga",
     [](const std::vector<uint32_t>& p) {
         TgaWriteOptions options;
         options.bits = 24;
         return ImageWriter_Tga(p.data(), kSide, kSide, options);
     },
     {}},
    {"bmp", ".bmp", [](const std::vector<uint32_t>& p) { return ImageWriter_Bmp(p.data(), kSide, kSide, {}); }, {}},
    {"png", ".png", [](const std::vector<uint32_t>& p) { return ImageWriter_Png(p.data(), kSide, kSide, PNG_LAYOUT_RGB); },
     {}},
    {"jpg", ".jpg", [](const std::vector<uint32_t>& p) { return ImageWriter_Jpeg(p.data(), kSide, kSide, 90); }, {}},
    {"dds", ".dds",
     [](const std::vector<uint32_t>& p) {
         DdsWriteOptions options;
         options.format = D3DFMT_DXT1;
         options.mipLevels = 9;
         return ImageWriter_Dds(p.data(), kSide, kSide, options);
     },
     {}},
};

// The command line's texture qualities and the format code each sets.
struct Quality {
    const char* name;
    uint32_t formatCode;
};
constexpr Quality kQualities[] = {{"tq0", 3}, {"tq16", 2}, {"tq32", 0}};

// What a texture item of the file's size with a full mip chain asks for at
// that quality.
TextureRequest Request(const std::string& path, uint32_t formatCode) {
    CQVTextureItem item;
    item.width = kSide;
    item.height = kSide;
    item.textureType = 1;
    return Library_GetTextureRequest(item, path, formatCode, 1);
}

bool WriteFiles() {
    g_Folder = std::filesystem::temp_directory_path() / ("qv_texture_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_Folder);
    for (uint32_t i = 0; i < g_FileCount; ++i) {
        const std::vector<uint32_t> pixels = Painting(i);
        for (FileKind& kind : g_Kinds) {
            const std::string path = (g_Folder / (std::string(kind.name) + "_" + std::to_string(i) + kind.extension)).string();
            if (!ImageWriter_Save(path, kind.write(pixels))) return false;
            kind.paths.push_back(path);
        }
    }
    return true;
}

// The movie is written when a benchmark first needs it: the encoder's
// libraries stay unloaded in runs that time still textures only.
bool WriteMovie() {
    if (!g_MoviePath.empty()) return true;
    // Three seconds of 640 x 480 at 30 frames a second: a bar moving over a
    // gradient, so every frame differs everywhere a little.
    MovieWriteSettings settings;
    settings.width = kScreenWidth;
    settings.height = kScreenHeight;
    settings.frameRate = 30;
    settings.withAudio = false;
    std::vector<std::vector<uint32_t>> frames;
    for (uint32_t f = 0; f < 90; ++f) {
        std::vector<uint32_t> frame(size_t{kScreenWidth} * kScreenHeight);
        for (uint32_t y = 0; y < kScreenHeight; ++y)
            for (uint32_t x = 0; x < kScreenWidth; ++x) {
                const bool bar = (x + 640 - f * 7) % 640 < 40;
                frame[size_t{y} * kScreenWidth + x] =
                    bar ? 0xFFFFFFFFu : 0xFF000000u | (x * 255 / 640) << 16 | (y * 255 / 480) << 8 | (f * 2);
            }
        frames.push_back(std::move(frame));
    }
    const std::string path = (g_Folder / "screen.mpg").string();
    std::string error;
    if (!MovieWriter_WriteFrames(path, settings, frames, 0.0, &error)) {
        std::fprintf(stderr, "bench_textures: %s\n", error.c_str());
        return false;
    }
    g_MoviePath = path;
    return true;
}

// Reads a file whole, as the texture loader does.
std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    CQVArchive archive;
    if (!archive.Open(path.c_str(), "rb")) return bytes;
    bytes.resize(archive.GetSize());
    if (!bytes.empty()) archive.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    archive.Close();
    return bytes;
}

// One pass over the files, each read and decoded as the loader does for a
// texture of its size.
[[gnu::noinline]] bool DecodeFiles(const FileKind& kind, std::string* error) {
    for (const std::string& path : kind.paths) {
        const std::vector<uint8_t> bytes = ReadWhole(path);
        ImageData image;
        if (!Image_Decode(bytes.data(), bytes.size(), &image, error, ImageNeed{kSide, kSide})) return false;
        benchmark::DoNotOptimize(image.levels[0].pixels.data());
    }
    return true;
}

void BM_Decode(benchmark::State& state, const FileKind* kind) {
    std::string warmUpError;
    DecodeFiles(*kind, &warmUpError);
    for (auto _ : state) {
        std::string error;
        if (!DecodeFiles(*kind, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["files"] = g_FileCount;
}

// One pass over the files: every texture made, then released (untimed
// within a timed pass).
[[gnu::noinline]] bool MakeTextures(benchmark::State* timed, const FileKind& kind, uint32_t formatCode) {
    std::vector<CQVVideoTexture*> textures;
    bool made = true;
    for (const std::string& path : kind.paths) {
        const TextureRequest request = Request(path, formatCode);
        CQVVideoTexture* texture = Texture_CreateFromFile(path.c_str(), request.width, request.height, request.format, 0);
        if (texture == nullptr) {
            made = false;
            break;
        }
        textures.push_back(texture);
    }
    if (timed != nullptr) timed->PauseTiming();
    for (CQVVideoTexture* texture : textures) Texture_Release(texture);
    if (timed != nullptr) timed->ResumeTiming();
    return made;
}

void BM_Texture(benchmark::State& state, const FileKind* kind, uint32_t formatCode) {
    if (!OpenDevice()) {
        state.SkipWithError("no graphics device");
        return;
    }
    // One pass untimed: the first textures a process makes pay for the
    // driver's own start and for the allocator's first growth.
    MakeTextures(nullptr, *kind, formatCode);
    for (auto _ : state) {
        if (!MakeTextures(&state, *kind, formatCode)) {
            state.SkipWithError(Texture_GetLastError());
            return;
        }
    }
    state.counters["files"] = g_FileCount;
}

void RegisterStillTextures() {
    for (const FileKind& kind : g_Kinds) {
        benchmark::RegisterBenchmark((std::string("BM_Decode/") + kind.name).c_str(), BM_Decode, &kind)
            ->Unit(benchmark::kMillisecond);
        for (const Quality& quality : kQualities)
            benchmark::RegisterBenchmark((std::string("BM_Texture/") + kind.name + "/" + quality.name).c_str(),
                                         BM_Texture, &kind, quality.formatCode)
                ->Unit(benchmark::kMillisecond);
    }
}

struct ScreenVertex {
    float x, y, z, rhw, u, v;
};

// One game frame that draws a texture over the screen: the scene begins
// (uploading what the movie's worker wrote since the last frame), the
// texture is bound and drawn, the scene ends. The present, which is the
// renderer's work, stays outside the timing, as does the wait for the next
// sixtieth of a second.
void GameFrames(benchmark::State& state, CQVVideoTexture* texture, bool video) {
    PlatformDevice* device = CQVGraphics::GetInstance()->GetDevice();
    const ScreenVertex quad[4] = {{0, 0, 0.5f, 1, 0, 0},
                                  {kScreenWidth, 0, 0.5f, 1, 0.625f, 0},
                                  {0, kScreenHeight, 0.5f, 1, 0, 0.9375f},
                                  {kScreenWidth, kScreenHeight, 0.5f, 1, 0.625f, 0.9375f}};
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    MoviePlayer* player = video ? VideoTexturePlayback_GetPlayer(texture->playback) : nullptr;
    int64_t newFrames = 0;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (texture->texture->HasPendingUpload()) ++newFrames;
        CQVGraphics::GetInstance()->BeginScene();
        Texture_Bind(texture, 0);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
        Texture_Bind(nullptr, 0);
        CQVGraphics::GetInstance()->EndScene();
        state.PauseTiming();
        CQVGraphics::GetInstance()->Present();
        if (player != nullptr && player->GetState() == MOVIE_ENDED) {
            VideoTexture_Rewind(texture);
            VideoTexture_Play(texture);
        }
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
        state.ResumeTiming();
    }
    state.counters["frames_with_new_video"] =
        benchmark::Counter(static_cast<double>(newFrames), benchmark::Counter::kAvgIterations);
}

void BM_GameFrameWithVideoTexture640x480(benchmark::State& state) {
    if (!OpenDevice()) {
        state.SkipWithError("no graphics device");
        return;
    }
    if (!WriteMovie()) {
        state.SkipWithError("cannot write the movie");
        return;
    }
    CQVVideoTexture* video = VideoTexture_Create(g_MoviePath.c_str());
    if (video == nullptr) {
        state.SkipWithError(Texture_GetLastError());
        return;
    }
    VideoTexture_Play(video);
    GameFrames(state, video, true);
    Texture_Release(video);
}
BENCHMARK(BM_GameFrameWithVideoTexture640x480)->Unit(benchmark::kMicrosecond)->Iterations(300)->UseRealTime();

void BM_GameFrameWithStillTexture(benchmark::State& state) {
    if (!OpenDevice()) {
        state.SkipWithError("no graphics device");
        return;
    }
    std::vector<uint32_t> pixels(1024 * 512, 0xFF406080u);
    const std::string path = (g_Folder / "still.tga").string();
    ImageWriter_Save(path, ImageWriter_Tga(pixels.data(), 1024, 512, {}));
    CQVVideoTexture* still = Texture_CreateFromFile(path.c_str(), 0, 0, D3DFMT_A8R8G8B8, 1);
    if (still == nullptr) {
        state.SkipWithError(Texture_GetLastError());
        return;
    }
    GameFrames(state, still, false);
    Texture_Release(still);
}
BENCHMARK(BM_GameFrameWithStillTexture)->Unit(benchmark::kMicrosecond)->Iterations(300)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // Freed memory stays with the allocator: otherwise each pass's textures
    // land in memory the last pass gave back to the system, or in memory
    // still held, as earlier benchmarks happened to leave the heap, and the
    // kernel's page faults would swamp the work measured.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--files=", 8) == 0) g_FileCount = static_cast<uint32_t>(std::max(1, std::atoi(argv[i] + 8)));
    if (!WriteFiles()) return 1;
    RegisterStillTextures();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_Folder);
    return 0;
}
