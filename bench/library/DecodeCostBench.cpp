// What a resource's load takes of the game thread against the work it is
// counted as: each kind of library item loaded and unloaded again, as
// `sys.load_resource` and `sys.unload_resource` do, in the costliest shapes
// its files may take (a picture of one colour, which its file packs into
// a few bytes, asked for at the largest texture, in the costliest format;
// a font of the most glyphs at the largest size; ...). Each reports the
// units one load counts and the thread's CPU time for each unit: the
// target is some tens of nanoseconds a unit for every kind, so that a chain
// of loads is stopped by the work bound of a script pass (33,554,432 units)
// in a couple of seconds at most.
//
// Run it with the release build on the offscreen driver:
//   bench_decodecost

#include "bench/support/OffscreenBench.h"
#include "kernel/base/Work.h"
#include "platform/font/FontFace.h"
#include "platform/image/Image.h"
#include "services/library/Library.h"
#include "services/sound/SoundService.h"
#include "services/library/LibraryItem.h"
#include "tools/content/AnbWriter.h"
#include "tools/content/HostileFiles.h"
#include "tools/content/ImageWriter.h"
#include "tools/content/MotWriter.h"
#include "tools/content/MovieWriter.h"
#include "tools/content/QvmWriter.h"
#include "tools/content/WavWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path DataFolder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path base = std::filesystem::temp_directory_path() / "qv_bench_decodecost";
        std::filesystem::create_directories(base / "Data");
        return base;
    }();
    return folder;
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Loads and unloads the item in a loop; the units of one load and the
// thread's nanoseconds for each unit as counters.
void LoadAgainAndAgain(benchmark::State& state, CQVLibraryItem* item) {
    uint64_t units = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const uint64_t before = g_WorkDone;
        const double start = ThreadSeconds();
        if (!item->Load()) return state.SkipWithError(CQVLibrary::Get().GetErrorText());
        seconds += ThreadSeconds() - start;
        units += g_WorkDone - before;
        state.PauseTiming();
        item->Unload();
        state.ResumeTiming();
    }
    const double loads = static_cast<double>(state.iterations());
    state.counters["units"] = static_cast<double>(units) / loads;
    state.counters["ns_per_unit"] = units > 0 ? seconds * 1e9 / static_cast<double>(units) : 0.0;
}

bool StartLibrary() {
    if (!Bench_StartEngine()) return false;
    CQVLibrary::Get().SetBaseFolder(DataFolder().string());
    return true;
}

struct PictureCase {
    const char* file;
    uint32_t side;       // of the picture
    uint32_t asked;      // the texture's side the item asks for
    uint32_t format;     // the texture options' format code
    uint32_t mipLevels;  // 0: the full chain
};

std::vector<uint8_t> Picture(const std::string& file, uint32_t side) {
    const std::vector<uint32_t> pixels(size_t{side} * side, 0xFF336699u);
    if (file.ends_with(".png")) return HostileFile_BlankPng(side, side);
    // A progressive JPEG of as many scans as a file may hold, each over
    // every block.
    if (file.ends_with("scans.jpg")) return HostileFile_ManyScanJpeg(side, side, kImageMostJpegScans);
    if (file.ends_with(".jpg")) return ImageWriter_Jpeg(pixels.data(), side, side, 90);
    if (file.ends_with("rle.tga")) return HostileFile_RleTga(side, side);
    if (file.ends_with(".tga")) return ImageWriter_Tga(pixels.data(), side, side, {});
    if (file.ends_with(".bmp")) return HostileFile_RleBmp(side, side);
    if (file.ends_with(".dds")) return ImageWriter_Dds(pixels.data(), side, side, {D3DFMT_DXT1, 0});
    return {};
}

void BM_TextureLoad(benchmark::State& state, PictureCase c) {
    if (!StartLibrary()) return state.SkipWithError("no device");
    const std::string file = std::to_string(c.side) + "_" + c.file;
    if (!std::filesystem::exists(DataFolder() / "Data" / file) &&
        !ImageWriter_Save((DataFolder() / "Data" / file).string(), Picture(c.file, c.side)))
        return state.SkipWithError("cannot write the picture");
    CQVLibrary::Get().SetTextureOptions(c.format, 1);
    CQVTextureItem item;
    item.name = "Picture";
    item.fileName = file;
    item.width = item.height = c.asked;
    item.mipLevels = c.mipLevels;
    LoadAgainAndAgain(state, &item);
    state.counters["pixels"] = static_cast<double>(c.side) * c.side;
    item.Unload();
    CQVLibrary::Get().SetTextureOptions(0, 1);
}

const PictureCase kPictures[] = {
    // The item of the hostile game folders: a picture of 4,096 x 4,096
    // asked for at 64 x 64.
    {"blank.png", 4096, 64, 0, 0},
    {"blank.png", 4096, 4096, 0, 0},
    {"blank.png", 4096, 4096, 3, 0},
    {"blank.png", 1024, 4096, 3, 0},
    {"blank.png", 1024, 4096, 1, 0},
    // The scale to the size asked alone, and the largest picture without
    // its chain: beside the rows above, what the filters of the chain take.
    {"blank.png", 1024, 4096, 3, 1},
    {"blank.png", 4096, 4096, 3, 1},
    {"blank.png", 256, 256, 0, 0},
    {"one.jpg", 4096, 64, 0, 0},
    {"one.jpg", 4096, 4096, 0, 0},
    {"scans.jpg", 4096, 64, 0, 0},
    {"scans.jpg", 4096, 4096, 3, 0},
    {"rle.tga", 4096, 64, 0, 0},
    {"rle.tga", 4096, 4096, 0, 0},
    {"one.tga", 4096, 4096, 0, 0},
    {"rle.bmp", 4096, 64, 0, 0},
    {"rle.bmp", 4096, 4096, 0, 0},
    {"one.dds", 4096, 4096, 0, 0},
    {"one.dds", 4096, 4096, 3, 0},
    {"one.dds", 4096, 4096, 1, 0},
};

[[maybe_unused]] const bool kRegistered = [] {
    for (const PictureCase& c : kPictures) {
        const std::string name = std::string("BM_TextureLoad/") + c.file + "/" + std::to_string(c.side) + "/asked_" +
                                 std::to_string(c.asked) + "/format_" + std::to_string(c.format) +
                                 (c.mipLevels != 0 ? "/levels_" + std::to_string(c.mipLevels) : "");
        benchmark::RegisterBenchmark(name.c_str(), BM_TextureLoad, c)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

// A font of the default set's 224 characters at a size, bold.
void BM_FontLoad(benchmark::State& state) {
    if (!StartLibrary()) return state.SkipWithError("no device");
    CQVFontItem item;
    item.name = "Font";
    item.faceName = "Arial";
    item.size = static_cast<uint32_t>(state.range(0));
    item.flags = 1;
    uint64_t units = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const uint64_t before = g_WorkDone;
        const double start = ThreadSeconds();
        if (!item.Load()) return state.SkipWithError(CQVLibrary::Get().GetErrorText());
        seconds += ThreadSeconds() - start;
        units += g_WorkDone - before;
        item.loaded = 0;
    }
    state.counters["units"] = static_cast<double>(units) / static_cast<double>(state.iterations());
    state.counters["ns_per_unit"] = units > 0 ? seconds * 1e9 / static_cast<double>(units) : 0.0;
    const PlatformFontWork work = PlatformFont_WorkDone();
    state.counters["glyphs"] = static_cast<double>(work.glyphs) / static_cast<double>(state.iterations());
    state.counters["cells"] = static_cast<double>(work.cellPixels) / static_cast<double>(state.iterations());
    state.counters["file"] = static_cast<double>(work.fileBytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FontLoad)->Arg(10)->Arg(100)->Arg(400)->Arg(2048)->Unit(benchmark::kMillisecond);

// A video texture of a movie of frames of a side: the game thread opens the
// file and makes the texture; its worker decodes the frames.
void BM_VideoTextureLoad(benchmark::State& state) {
    if (!StartLibrary()) return state.SkipWithError("no device");
    const uint32_t side = static_cast<uint32_t>(state.range(0));
    const std::string file = "film_" + std::to_string(side) + ".mpg";
    if (!std::filesystem::exists(DataFolder() / "Data" / file)) {
        MovieClip clip;
        clip.settings.width = side;
        clip.settings.height = side * 3 / 4;
        clip.settings.withAudio = false;
        clip.frameColours.assign(50, 0xFF204080u);
        std::string error;
        if (!MovieWriter_WriteClip((DataFolder() / "Data" / file).string(), clip, &error))
            return state.SkipWithError(error.c_str());
    }
    CQVTextureItem item;
    item.name = "Film";
    item.fileName = file;
    item.width = item.height = 64;
    LoadAgainAndAgain(state, &item);
    item.Unload();
}
BENCHMARK(BM_VideoTextureLoad)->Arg(320)->Arg(2048)->Unit(benchmark::kMillisecond);

// A mesh of many subsets of one triangle each, of one subset of the most
// vertices in many frames, or of many subsets of the most vertices.
void BM_MeshLoad(benchmark::State& state) {
    if (!StartLibrary()) return state.SkipWithError("no device");
    const uint32_t subsets = static_cast<uint32_t>(state.range(0));
    const uint32_t vertices = static_cast<uint32_t>(state.range(1));
    const uint32_t frames = static_cast<uint32_t>(state.range(2));
    const std::string file = "mesh_" + std::to_string(subsets) + "_" + std::to_string(vertices) + "_" +
                             std::to_string(frames) + ".qvm";
    if (!std::filesystem::exists(DataFolder() / "Data" / file)) {
        QvmFile mesh;
        QvmSubset subset;
        subset.vertexCount = vertices;
        subset.frameCount = frames;
        subset.vertices.assign(size_t{subset.stride} * frames * vertices, 0);
        for (uint32_t i = 0; i + 2 < vertices; i += 3) subset.indices.insert(subset.indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
        mesh.subsets.assign(subsets, subset);
        if (!Qvm_WriteFile((DataFolder() / "Data" / file).string(), mesh)) return state.SkipWithError("cannot write");
    }
    CQVMeshItem item;
    item.name = "Mesh";
    item.fileName = file;
    LoadAgainAndAgain(state, &item);
    item.Unload();
}
BENCHMARK(BM_MeshLoad)
    ->Args({20000, 3, 1})
    ->Args({1, 65535, 1})
    ->Args({1, 65535, 64})
    ->Args({64, 65535, 1})
    ->Unit(benchmark::kMillisecond);

// A vertex-animated ".anb" mesh of one vertex and one texture coordinate
// in many frames, with many triangles that all name them: each frame's
// drawn vertices are filled once, not once for every corner.
void BM_AnbLoad(benchmark::State& state) {
    if (!StartLibrary()) return state.SkipWithError("no device");
    const uint32_t frames = static_cast<uint32_t>(state.range(0));
    const uint32_t triangles = static_cast<uint32_t>(state.range(1));
    const std::string file = "anb_" + std::to_string(frames) + "_" + std::to_string(triangles) + ".anb";
    if (!std::filesystem::exists(DataFolder() / "Data" / file)) {
        AnbFile mesh;
        AnbPart part;
        part.frames.assign(frames, {AnbVertex{}});
        part.texCoords = {Vector2{}};
        part.vertexIndices.assign(size_t{triangles} * 3, 0);
        part.texIndices.assign(size_t{triangles} * 3, 0);
        mesh.parts.push_back(part);
        if (!Anb_WriteFile((DataFolder() / "Data" / file).string(), mesh)) return state.SkipWithError("cannot write");
    }
    CQVMeshItem item;
    item.name = "Anb";
    item.fileName = file;
    LoadAgainAndAgain(state, &item);
    item.Unload();
}
BENCHMARK(BM_AnbLoad)->Args({10000, 10000})->Args({100000, 100000})->Unit(benchmark::kMillisecond);

// A motion of many empty tracks of distinct bones, or of one track of many keys.
void BM_MotionLoad(benchmark::State& state) {
    if (!StartLibrary()) return state.SkipWithError("no device");
    const uint32_t tracks = static_cast<uint32_t>(state.range(0));
    const uint32_t keys = static_cast<uint32_t>(state.range(1));
    const std::string file = "motion_" + std::to_string(tracks) + "_" + std::to_string(keys) + ".mot";
    if (!std::filesystem::exists(DataFolder() / "Data" / file)) {
        MotFile motion;
        for (uint32_t t = 0; t < tracks; ++t) {
            KeyTrack* track = MotWriter_AddTrack(&motion, ("Bone" + std::to_string(t)).c_str(), 1.0f);
            for (uint32_t k = 0; k < keys; ++k)
                track->rotationKeys.push_back(RotationKey{Quaternion{0.0f, 0.0f, 0.0f, 1.0f}, static_cast<float>(k), 0});
        }
        if (!MotWriter_Write((DataFolder() / "Data" / file).string().c_str(), motion)) return state.SkipWithError("cannot write");
    }
    CQVMotionItem item;
    item.name = "Motion";
    item.fileName = file;
    LoadAgainAndAgain(state, &item);
    item.Unload();
}
BENCHMARK(BM_MotionLoad)->Args({200000, 0})->Args({1, 2000000})->Unit(benchmark::kMillisecond);

// A sound of the most samples a whole sound may hold (its file of 64 MB),
// 8-bit mono or 16-bit stereo, played through the null device.
void BM_SoundLoad(benchmark::State& state) {
    if (!StartLibrary()) return state.SkipWithError("no device");
    CQVSoundService::Get().SetEnabled(true);
    CQVSoundService::Get().Start(nullptr, true);
    if (!CQVSoundService::Get().IsEnabled()) return state.SkipWithError("no sound device");
    const uint16_t bits = static_cast<uint16_t>(state.range(0));
    const WavFormat format{static_cast<uint16_t>(bits == 8 ? 1 : 2), bits == 8 ? 8000u : 44100u, bits};
    const std::string file = "sound_" + std::to_string(bits) + ".wav";
    const uint32_t bytes = (64u << 20) - 64;
    if (!std::filesystem::exists(DataFolder() / "Data" / file) &&
        !Wav_Write((DataFolder() / "Data" / file).string(), format, std::vector<uint8_t>(bytes, 0x80)))
        return state.SkipWithError("cannot write");
    CQVSoundItem item;
    item.name = "Sound";
    item.fileName = file;
    LoadAgainAndAgain(state, &item);
    item.Unload();
}
BENCHMARK(BM_SoundLoad)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// Every item of a game folder's library loaded, once: the resources of its
// levels together (the folder that QV_DECODE_FOLDER names, such as the one
// qv_make_sample or qv_make_benchlevel writes; skipped without it). The
// units of all of them and of the costliest.
void BM_GameFolderLoad(benchmark::State& state) {
    const char* folder = std::getenv("QV_DECODE_FOLDER");
    if (folder == nullptr) return state.SkipWithError("QV_DECODE_FOLDER names no game folder");
    if (!Bench_StartEngine()) return state.SkipWithError("no device");
    CQVSoundService::Get().SetEnabled(true);
    CQVSoundService::Get().Start(nullptr, true);
    CQVLibrary& library = CQVLibrary::Get();
    library.SetBaseFolder(folder);
    uint64_t total = 0, most = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        Library_Reset();
        if (library.Serialize(SERIALIZE_READ) != 1) return state.SkipWithError(library.GetErrorText());
        state.ResumeTiming();
        total = most = 0;
        for (uint32_t id = 0; id < library.Items().GetSlotCount(); ++id) {
            CQVLibraryItem* item = library.Items().At(id);
            if (item == nullptr) continue;
            const uint64_t before = g_WorkDone;
            const double start = ThreadSeconds();
            item->Load();
            seconds += ThreadSeconds() - start;
            total += g_WorkDone - before;
            most = std::max(most, g_WorkDone - before);
        }
    }
    state.counters["units"] = static_cast<double>(total);
    state.counters["most_units"] = static_cast<double>(most);
    state.counters["ns_per_unit"] = total > 0 ? seconds * 1e9 / static_cast<double>(total * state.iterations()) : 0.0;
    Library_Reset();
    library.SetBaseFolder(DataFolder().string());
}
BENCHMARK(BM_GameFolderLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    return Bench_OffscreenMain(argc, argv);
}
