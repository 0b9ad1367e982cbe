/*
 * Writes a small level's content into a folder and later takes away whatever else appears there.
 * LevelFolder_Write puts checked pictures in five image formats, materials, three meshes, two
 * sounds, a light, a figure and an empty actor file under Data, and the library listing them at
 * the folder's top. It then records every path the folder holds in g_Written. LevelFolder_Clean
 * deletes each entry not recorded, so it needs a Write of the same folder first; before any Write,
 * it empties the folder.
 */
#include "fuzz/level/LevelFolder.h"

#include "tools/content/FigureContent.h"
#include "tools/content/ImageWriter.h"
#include "tools/content/LibraryFile.h"
#include "tools/content/MeshBuild.h"
#include "tools/content/QvmWriter.h"
#include "tools/content/WavWriter.h"
#include "tools/fixtures/EmptyActorFile.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What the folder holds once written, relative to it; the rest is a level's.
std::set<fs::path> g_Written;

// A small checked picture, so that every decoder has rows of two colours to go through.
std::vector<uint32_t> Checks(uint32_t side, uint32_t a, uint32_t b) {
    std::vector<uint32_t> pixels(size_t{side} * side);
    for (uint32_t y = 0; y < side; ++y) {
        // Alternates a and b in 4-by-4 blocks: pixel (5, 2) gives 1 + 0, which is odd, so a; pixel
        // (5, 5) gives 1 + 1, which is even, so b.
        for (uint32_t x = 0; x < side; ++x) pixels[size_t{y} * side + x] = ((x / 4 + y / 4) & 1) ? a : b;
    }
    return pixels;
}

// With 16 pixels a side, each picture holds four blocks by four.
constexpr uint32_t kSide = 16;
// The ids every new Object, Sound and mesh actor falls back to.
constexpr uint32_t kDefaultSound = 1, kDefaultMesh = 3, kDefaultMaterial = 4;
constexpr uint32_t kShapeBox = 2;

}  // namespace

// Goes on after a failed write and returns false at the end; error must then be non-null, and it
// holds only the first failure's message.
bool LevelFolder_Write(const fs::path& folder, std::string* error) {
    const fs::path data = folder / "Data";
    std::error_code failed;
    fs::create_directories(data, failed);
    LibraryFile library;
    bool ok = true;
    // Checking ok before writing keeps the first message: once wall.tga has failed, a later
    // failure of beep.wav leaves the message as it is.
    const auto written = [&](bool done, const std::string& file) {
        if (!done && ok) *error = "cannot write " + file;
        ok = ok && done;
    };

    const std::vector<uint32_t> checks = Checks(kSide, 0xFF806040u, 0xFF204060u);
    struct Picture {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;
    };
    const Picture pictures[] = {
        {"Wall", "wall.tga", ImageWriter_Tga(checks.data(), kSide, kSide, {})},
        {"Stone", "stone.png", ImageWriter_Png(checks.data(), kSide, kSide, PNG_LAYOUT_RGBA)},
        {"Grain", "grain.jpg", ImageWriter_Jpeg(checks.data(), kSide, kSide, 80)},
        {"Brick", "brick.bmp", ImageWriter_Bmp(checks.data(), kSide, kSide, {})},
        {"Cells", "cells.dds", ImageWriter_Dds(checks.data(), kSide, kSide, {D3DFMT_DXT1, 2})},
    };
    // Textures take ids in order, Wall 10 through Cells 14, so Crate's {10} is Wall and Glass's
    // {11, 12} are Stone and Grain.
    uint32_t id = 10;
    for (const Picture& picture : pictures) {
        written(ImageWriter_Save((data / picture.file).string(), picture.bytes), picture.file);
        library.AddTexture(id++, picture.name, picture.file, kSide, kSide);
    }
    library.AddMaterial(kDefaultMaterial, "Fallback Material", {});
    library.AddMaterial(20, "Crate", {10});
    if (CQVMaterialItem* glass = library.AddMaterial(21, "Glass", {11, 12})) glass->material.Diffuse = {1, 1, 1, 0.5f};

    const auto mesh = [&](uint32_t meshId, const char* name, const char* file, const MeshGeometry& geometry,
                          uint32_t material) {
        const QvmFile qvm = MeshBuild_RigidFile({MeshBuild_ToSubset(geometry, false)});
        written(Qvm_WriteFile((data / file).string(), qvm), file);
        CQVMeshItem* item = library.AddMesh(meshId, name, file);
        // The mesh file is already written even when the library refuses the item.
        if (item == nullptr) return;
        item->frameWord = 1;
        item->subsetInfos.resize(1);
        item->subsetInfos[0].shapeType = kShapeBox;
        item->subsetInfos[0].shapeParam = material;
        item->subsetInfos[0].box = MeshBuild_Bounds(qvm);
    };
    mesh(kDefaultMesh, "Fallback Mesh", "fallback.qvm", MeshBuild_Box(Vector3(-5, 0, -5), Vector3(5, 30, 5)),
         kDefaultMaterial);
    mesh(30, "Box", "box.qvm", MeshBuild_Box(Vector3(-40, 0, -40), Vector3(40, 80, 40)), 20);
    mesh(31, "Ball", "ball.qvm", MeshBuild_Sphere(Vector3(0, 20, 0), 20, 6, 8), 21);

    const WavFormat mono{1, 22050, 16};
    written(Wav_Write((data / "default.wav").string(), mono, Wav_Sine(mono, 441.0f, 0.5f, 2205)), "default.wav");
    written(Wav_Write((data / "beep.wav").string(), mono, Wav_Sine(mono, 880.0f, 0.5f, 1102)), "beep.wav");
    library.AddSound(kDefaultSound, "Default", "default.wav");
    library.AddSound(40, "Beep", "beep.wav");
    library.AddLight(50, "Lamp");

    std::string figureError;
    library.AddMaterial(101, "Figure", {});
    if (!FigureContent_Add(&library, data, FigureItems{100, 101, 110, "Fig", "figure"}, &figureError)) {
        written(false, figureError);
    }
    written(EmptyActorFile_Write(data / "Globals.qva", 10), "Globals.qva");
    // The library's own error is reported only if no file failed before it.
    if (!library.Error().empty() && ok) {
        *error = library.Error();
        ok = false;
    }
    written(library.Write((folder / "DARarezev.edo").string()), "DARarezev.edo");

    // Recorded even after a failure, from whatever the folder then holds, the Data folder itself
    // included.
    g_Written.clear();
    for (const auto& entry : fs::recursive_directory_iterator(folder, failed)) {
        g_Written.insert(fs::relative(entry.path(), folder, failed));
    }
    return ok;
}

void LevelFolder_Clean(const fs::path& folder) {
    std::error_code failed;
    std::vector<fs::path> gone;
    for (auto entry = fs::recursive_directory_iterator(folder, failed); entry != fs::recursive_directory_iterator();
         entry.increment(failed)) {
        const fs::path relative = fs::relative(entry->path(), folder, failed);
        if (g_Written.count(relative) != 0) continue;
        gone.push_back(entry->path());
        // A folder a level made goes whole.
        if (entry->is_directory(failed) && !entry->is_symlink(failed)) entry.disable_recursion_pending();
    }
    // Removed only after the walk has ended, since removing entries during it would disturb the
    // iterator.
    for (const fs::path& path : gone) fs::remove_all(path, failed);
}
