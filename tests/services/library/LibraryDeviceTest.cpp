// Library items on a real device: the sample data's items made through the
// texture, sound and motion services, the work each kind's making counts
// as it goes, and the device state that a reset takes away (lights, fog)
// set again from what the engine kept.

#include "kernel/base/Work.h"
#include "platform/Window.h"
#include "platform/font/FontFace.h"
#include "services/graphics/Graphics.h"
#include "services/graphics/Texture.h"
#include "services/mesh/KeyTrack.h"
#include "services/mesh/MeshService.h"
#include "services/overlay/Overlay.h"
#include "services/render/Render.h"
#include "services/sound/Sound.h"
#include "services/sound/SoundService.h"
#include "tests/services/library/LibraryFixture.h"
#include "tests/services/library/SampleFolder.h"
#include "tools/content/AnbWriter.h"
#include "tools/content/HostileFiles.h"
#include "tools/content/ImageWriter.h"
#include "tools/content/MeshBuild.h"
#include "tools/content/MotWriter.h"
#include "tools/content/QvmWriter.h"
#include "tools/content/WavWriter.h"

#include <unistd.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

class LibraryDevice : public LibraryFixture {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(CQVEngine::Create(), 1);
        if (CQVGraphics::GetInstance()->GetDevice() != nullptr) return;
        Platform_RegisterClass(PlatformWindowClass{"LibraryTest", [](HWND, uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; }});
        HWND window = Platform_CreateWindow("LibraryTest", "LibraryTest", 0, 0, 64, 48);
        s_Window = window;
        // Sound on: the tests' environment always has OpenAL Soft's silent device.
        ASSERT_EQ(CQVEngine::GetInstance()->Init(64, 48, 32, 32, ENGINE_WINDOWED, window), 1)
            << CQVEngine::GetInstance()->GetErrorText();
    }
    // What the suite opened is closed for the tests after it in the same
    // process. The window's procedure answers nothing, a close request
    // included: left open, it would be the first window and take the quit
    // meant for a game a later test runs. The sound device left open would
    // give that game (sound off) private sound copies it never frees.
    static void TearDownTestSuite() {
        Sound_CloseDevice();
        Platform_DestroyWindow(s_Window);
        s_Window = nullptr;
    }
    static inline HWND s_Window = nullptr;
    void SetUp() override {
        LibraryFixture::SetUp();
        ASSERT_NE(CQVSoundService::Get().State().device, nullptr);
    }
    static PlatformDevice* Device() { return CQVGraphics::GetInstance()->GetDevice(); }
};

// Every sample item whose service exists loads from the files the sample
// tool wrote: still textures of each image format, the logo as a video
// texture, materials with their textures, sounds whole and streamed, the walk.
TEST_F(LibraryDevice, TheSampleItemsLoadFromTheSampleFiles) {
    SampleFolder sample;
    ASSERT_TRUE(sample.Make()) << "qv_make_sample failed";
    engine()->SetBaseFolder(sample.dir.string());
    ASSERT_EQ(engine()->SerializeLibrary(SERIALIZE_READ), 1) << Error();
    uint32_t loaded[LIBRARY_KIND_LIMIT] = {};
    for (uint32_t id = 0; id < g_Library.GetSlotCount(); ++id) {
        CQVLibraryItem* item = g_Library.At(id);
        if (item == nullptr || item->kind == LIBRARY_MESH || item->kind == LIBRARY_FONT) continue;
        EXPECT_EQ(item->Load(), 1) << item->name << ": " << Error();
        loaded[item->kind] += item->loaded;
    }
    // The sample level adds items of its own beside these.
    EXPECT_GE(loaded[LIBRARY_TEXTURE], 5u);
    for (uint32_t id = 10; id <= 14; ++id) EXPECT_NE(ItemAt<CQVTextureItem>(id)->texture, nullptr) << id;
    EXPECT_EQ(ItemAt<CQVTextureItem>(13)->texture->levelDesc.Width, 64u);
    EXPECT_GT(ItemAt<CQVMotionItem>(500)->tracks.size(), 10u);
    EXPECT_GE(loaded[LIBRARY_SOUND], 3u);
    for (uint32_t id = 300; id <= 302; ++id) EXPECT_NE(ItemAt<CQVSoundItem>(id)->buffer, nullptr) << id;
    // A blended material stored without buckets draws in the blended one.
    EXPECT_EQ(static_cast<CQVMaterialItem*>(engine()->FindItem("glass", LIBRARY_MATERIAL))->bucketMask, 128u);

    // Unloading gives the device objects back.
    EXPECT_EQ(Library_UnloadItem(g_Library.At(100)), 1);
    EXPECT_EQ(Library_UnloadItem(g_Library.At(11)), 1);
    EXPECT_EQ(ItemAt<CQVTextureItem>(11)->texture, nullptr);
    EXPECT_EQ(ItemAt<CQVTextureItem>(11)->loaded, 0u);
    Library_Reset();
    engine()->SetBaseFolder("");
}

// A picture the decoder refuses is read once: asked for again (as a
// material asks every frame it draws it), its item fails at once, even
// though the file now holds a good picture; a library read anew tries it
// again.
TEST_F(LibraryDevice, ARefusedPictureIsNotReadAgainUntilTheLibraryIsReset) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qv_refused_picture";
    std::filesystem::create_directories(dir / "Data");
    engine()->SetBaseFolder(dir.string());
    const std::vector<uint32_t> pixels(16 * 16, 0xFF884422u);
    const std::vector<uint8_t> whole = ImageWriter_Bmp(pixels.data(), 16, 16, {});
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    ASSERT_TRUE(ImageWriter_Save((dir / "Data" / "brick.bmp").string(), cut));
    CQVTextureItem texture;
    texture.fileName = "brick.bmp";
    EXPECT_EQ(texture.Load(), 0);
    ASSERT_TRUE(ImageWriter_Save((dir / "Data" / "brick.bmp").string(), whole));
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(texture.Load(), 0) << frame;
    EXPECT_EQ(texture.texture, nullptr);
    Library_Reset();
    engine()->SetBaseFolder(dir.string());
    EXPECT_EQ(texture.Load(), 1) << Error();
    EXPECT_NE(texture.texture, nullptr);
    texture.Unload();
    engine()->SetBaseFolder("");
    std::filesystem::remove_all(dir);
}

// A mesh whose file cannot be read stays unloaded, to be tried again.
TEST_F(LibraryDevice, AMeshThatFailsToLoadStaysUnloaded) {
    CQVMeshItem mesh;
    mesh.fileName = "missing.qvm";
    mesh.subsetInfos.resize(1);
    EXPECT_EQ(mesh.Load(), 0);
    EXPECT_EQ(mesh.loaded, 0u);
    EXPECT_NE(Error(), "");
}

// What a decode of each kind counts, by what it fills: a sound's samples
// three times over (a staging copy cleared and written, the device's own);
// a mesh's subsets and bones, and the bytes of its buffers and of GL's
// copies of them (made room for and written); a motion's
// tracks, and each key's stored bytes four times over (read, unpacked,
// kept); a font's file, the glyphs its face loaded and the cells drawn
// for its texture. Each counts at least that, and little beside it (the
// file's bytes streamed, the item's messages).
TEST_F(LibraryDevice, EachKindOfDecodeCountsWhatItFills) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qv_decode_work_" + std::to_string(::getpid()));
    fs::create_directories(dir / "Data");
    engine()->SetBaseFolder(dir.string());
    CQVMeshService::Get();
    CQVOverlay::Get();
    struct DecodeKind {
        const char* name;
        // Writes the item's file into the data folder; the item.
        std::unique_ptr<CQVLibraryItem> (*make)(const fs::path& data);
        // The units its decode fills, from its file or (a font) from what
        // its face did.
        uint64_t (*fills)(const PlatformFontWork& face);
    };
    static const WavFormat kTone{1, 22050, 16};
    static const QvmFile kSphere =
        MeshBuild_RigidFile({MeshBuild_ToSubset(MeshBuild_Sphere(Vector3(0, 0, 0), 1.0f, 64, 64), false)});
    constexpr uint32_t kTracks = 8, kKeys = 500;
    const DecodeKind kinds[] = {
        {"sound",
         [](const fs::path& data) -> std::unique_ptr<CQVLibraryItem> {
             if (!Wav_Write((data / "tone.wav").string(), kTone, Wav_Sine(kTone, 440.0f, 0.5f, kTone.sampleRate)))
                 return nullptr;
             auto sound = std::make_unique<CQVSoundItem>();
             sound->fileName = "tone.wav";
             return sound;
         },
         [](const PlatformFontWork&) {
             return uint64_t{kTone.ByteRate()} * WORK_SOUND_SAMPLE_FILLS / WORK_FILLED_BYTES_PER_UNIT;
         }},
        {"mesh",
         [](const fs::path& data) -> std::unique_ptr<CQVLibraryItem> {
             if (!Qvm_WriteFile((data / "sphere.qvm").string(), kSphere)) return nullptr;
             auto mesh = std::make_unique<CQVMeshItem>();
             mesh->fileName = "sphere.qvm";
             mesh->subsetInfos.resize(1);
             return mesh;
         },
         [](const PlatformFontWork&) {
             // Its buffers filled from the file, and GL's copies of them.
             const QvmSubset& subset = kSphere.subsets[0];
             return WORK_MESH_PART + (subset.indices.size() * 2 + subset.vertices.size()) *
                                         (1 + WORK_GL_BUFFER_FILLS) / WORK_FILLED_BYTES_PER_UNIT;
         }},
        {"motion",
         [](const fs::path& data) -> std::unique_ptr<CQVLibraryItem> {
             MotFile motion;
             for (uint32_t t = 0; t < kTracks; ++t) {
                 KeyTrack* track = MotWriter_AddTrack(&motion, ("Bone" + std::to_string(t)).c_str(), 5.0f);
                 for (uint32_t k = 0; k < kKeys; ++k) {
                     const float time = 0.01f * static_cast<float>(k);
                     track->rotationKeys.push_back({{0, 0, 0, 1}, time, 0});
                     track->positionKeys.push_back({Vector3(0, 0, 0), time, 0});
                 }
             }
             if (MotWriter_Write((data / "walk.mot").string().c_str(), motion) != 1) return nullptr;
             auto item = std::make_unique<CQVMotionItem>();
             item->fileName = "walk.mot";
             return item;
         },
         [](const PlatformFontWork&) {
             // A rotation key stores five words, a position key four.
             return kTracks * (WORK_MOTION_TRACK + uint64_t{kKeys} * (5 + 4) * 4 * WORK_KEY_FILLS /
                                                       WORK_FILLED_BYTES_PER_UNIT);
         }},
        {"font",
         [](const fs::path&) -> std::unique_ptr<CQVLibraryItem> {
             auto font = std::make_unique<CQVFontItem>();
             font->faceName = "Lucida Console";
             font->size = 24;
             return font;
         },
         [](const PlatformFontWork& face) {
             return face.fileBytes / WORK_FILLED_BYTES_PER_UNIT + face.glyphs * WORK_GLYPH_LOADED +
                    face.cellPixels * WORK_GLYPH_CELL_PIXEL;
         }},
    };
    for (const DecodeKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<CQVLibraryItem> item = kind.make(dir / "Data");
        ASSERT_NE(item, nullptr);
        const PlatformFontWork faceBefore = PlatformFont_WorkDone();
        const uint64_t before = g_WorkDone;
        ASSERT_EQ(item->Load(), 1) << Error();
        const uint64_t counted = g_WorkDone - before;
        const PlatformFontWork faceAfter = PlatformFont_WorkDone();
        const uint64_t fills = kind.fills({faceAfter.fileBytes - faceBefore.fileBytes, faceAfter.glyphs - faceBefore.glyphs,
                                           faceAfter.cellPixels - faceBefore.cellPixels});
        RecordProperty(std::string(kind.name) + "_units", std::to_string(counted));
        EXPECT_GT(fills, 10000u);
        EXPECT_GE(counted, fills);
        EXPECT_LT(counted, fills + fills / 8) << fills;
        item->Unload();
    }
    Library_Reset();
    engine()->SetBaseFolder("");
    fs::remove_all(dir);
}

TEST_F(LibraryDevice, LightsAndFogComeBackAfterAReset) {
    CQVLightItem first, second;
    first.lightNumber = 0;
    first.light.Range = 333.0f;
    second.lightNumber = 3;
    second.light.Type = D3DLIGHT_SPOT;
    second.light.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    CQVRender::Get().Lights().lights = {&first, &second};
    const uint32_t fogColor = CQVRender::Get().View().fogColor, fogEnabled = CQVRender::Get().View().fogEnabled;
    const float fogNear = CQVRender::Get().View().fogNear, fogFar = CQVRender::Get().View().fogFar;

    for (const uint32_t enabled : {1u, 0u}) {
        CQVRender::Get().View().fogColor = 0x00FF8040;
        CQVRender::Get().View().fogNear = 10.0f;
        CQVRender::Get().View().fogFar = 500.0f;
        CQVRender::Get().View().fogEnabled = enabled;
        // What a reset leaves: default lights and fog states.
        const D3DLIGHT8 blank{};
        Device()->SetLight(0, &blank);
        Device()->SetLight(3, &blank);
        for (auto state : {D3DRS_FOGCOLOR, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGENABLE})
            Device()->SetRenderState(state, 0);

        engine()->RestoreDeviceState();
        D3DLIGHT8 light{};
        ASSERT_EQ(Device()->GetLight(0, &light), D3D_OK);
        EXPECT_EQ(light.Range, 333.0f);
        EXPECT_EQ(light.Type, static_cast<uint32_t>(D3DLIGHT_POINT));
        ASSERT_EQ(Device()->GetLight(3, &light), D3D_OK);
        EXPECT_EQ(light.Type, static_cast<uint32_t>(D3DLIGHT_SPOT));
        EXPECT_EQ(light.Diffuse.g, 0.25f);
        uint32_t value = 0;
        Device()->GetRenderState(D3DRS_FOGCOLOR, &value);
        EXPECT_EQ(value, 0x00FF8040u);
        Device()->GetRenderState(D3DRS_FOGSTART, &value);
        EXPECT_EQ(std::bit_cast<float>(value), 10.0f);
        Device()->GetRenderState(D3DRS_FOGEND, &value);
        EXPECT_EQ(std::bit_cast<float>(value), 500.0f);
        // Fog is switched on again only when it was on.
        Device()->GetRenderState(D3DRS_FOGENABLE, &value);
        EXPECT_EQ(value, enabled);
    }
    CQVRender::Get().Lights().lights.clear();
    CQVRender::Get().View().fogColor = fogColor;
    CQVRender::Get().View().fogEnabled = fogEnabled;
    CQVRender::Get().View().fogNear = fogNear;
    CQVRender::Get().View().fogFar = fogFar;
}

// Each kind of resource, large enough to take many looks at the quit
// check: its file written into the folder, its item, and the least its
// whole making counts, by what it fills.
struct LoadCase {
    const char* name;
    std::function<std::unique_ptr<CQVLibraryItem>(const std::filesystem::path& data)> make;
    uint64_t least;
};

constexpr uint32_t kSoundBytes = 4u << 20;
constexpr uint32_t kSubsets = 4000;
constexpr uint32_t kTracks = 4000;
constexpr uint32_t kKeys = 8;
constexpr uint32_t kAnbFrames = 40000;

template <typename Item>
std::unique_ptr<CQVLibraryItem> ItemOf(const char* file) {
    auto item = std::make_unique<Item>();
    item->name = "Loaded";
    item->fileName = file;
    return item;
}

const LoadCase kLoads[] = {
    // Its pixels cleared and written, a quarter read, every texel made and
    // its bytes kept and handed to GL.
    {"texture",
     [](const std::filesystem::path& data) {
         if (!ImageWriter_Save((data / "big.tga").string(), HostileFile_RleTga(1024, 1024)))
             return std::unique_ptr<CQVLibraryItem>();
         auto texture = std::make_unique<CQVTextureItem>();
         texture->name = "Loaded";
         texture->fileName = "big.tga";
         texture->width = texture->height = 1024;
         return std::unique_ptr<CQVLibraryItem>(std::move(texture));
     },
     1024 * 1024 * (WORK_PICTURE_PIXEL_STORED + 1)},
    // The staging copy cleared, the samples read into it and handed to
    // the device.
    {"sound",
     [](const std::filesystem::path& data) {
         if (!Wav_Write((data / "hum.wav").string(), WavFormat{1, 8000, 8}, std::vector<uint8_t>(kSoundBytes, 0x80)))
             return std::unique_ptr<CQVLibraryItem>();
         return ItemOf<CQVSoundItem>("hum.wav");
     },
     uint64_t{kSoundBytes} * WORK_SOUND_SAMPLE_FILLS / WORK_FILLED_BYTES_PER_UNIT},
    // Each subset's buffers made and filled.
    {"mesh",
     [](const std::filesystem::path& data) {
         QvmFile mesh;
         QvmSubset subset;
         subset.vertexCount = 3;
         subset.vertices.assign(size_t{subset.stride} * 3, 0);
         subset.indices = {0, 1, 2};
         mesh.subsets.assign(kSubsets, subset);
         if (!Qvm_WriteFile((data / "many.qvm").string(), mesh)) return std::unique_ptr<CQVLibraryItem>();
         return ItemOf<CQVMeshItem>("many.qvm");
     },
     kSubsets * (WORK_MESH_PART + (6 + 32 * 3) / WORK_FILLED_BYTES_PER_UNIT)},
    // Every frame's drawn vertex filled.
    {"anb_mesh",
     [](const std::filesystem::path& data) {
         AnbFile mesh;
         AnbPart part;
         part.frames.assign(kAnbFrames, {AnbVertex{}});
         part.texCoords = {Vector2{}};
         part.vertexIndices = {0, 0, 0};
         part.texIndices = {0, 0, 0};
         mesh.parts.push_back(part);
         if (!Anb_WriteFile((data / "flag.anb").string(), mesh)) return std::unique_ptr<CQVLibraryItem>();
         return ItemOf<CQVMeshItem>("flag.anb");
     },
     uint64_t{kAnbFrames} * 32 / WORK_FILLED_BYTES_PER_UNIT},
    // Each track made, each key's words filled as they are read, unpacked
    // and kept.
    {"motion",
     [](const std::filesystem::path& data) {
         MotFile motion;
         for (uint32_t t = 0; t < kTracks; ++t) {
             KeyTrack* track = MotWriter_AddTrack(&motion, ("Bone" + std::to_string(t)).c_str(), 1.0f);
             for (uint32_t k = 0; k < kKeys; ++k)
                 track->rotationKeys.push_back(RotationKey{Quaternion{0, 0, 0, 1}, static_cast<float>(k), 0});
         }
         if (!MotWriter_Write((data / "walk.mot").string().c_str(), motion)) return std::unique_ptr<CQVLibraryItem>();
         return ItemOf<CQVMotionItem>("walk.mot");
     },
     kTracks * (WORK_MOTION_TRACK + kKeys * 5 * 4 * WORK_KEY_FILLS / WORK_FILLED_BYTES_PER_UNIT)},
    // Every glyph of the default set measured and drawn at a large size.
    {"font",
     [](const std::filesystem::path&) {
         auto font = std::make_unique<CQVFontItem>();
         font->name = "Loaded";
         font->faceName = "Arial";
         font->size = 100;
         return std::unique_ptr<CQVLibraryItem>(std::move(font));
     },
     2 * 190 * WORK_GLYPH_LOADED},
};

bool QuitAtOnce() { return true; }

// A load counts what it fills, at least the least its kind fills; asked to
// quit at the first look at the quit check, it hears it inside its making
// and fails there (a motion, which never fails its caller, stays
// unloaded), having counted part of it, and is named nowhere as a refused
// file: once the quit is forgotten, it loads whole.
TEST_F(LibraryDevice, EachKindsLoadCountsAsItGoesAndHearsAQuitInside) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv_load_work_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Data");
    engine()->SetBaseFolder(dir.string());
    for (const LoadCase& c : kLoads) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CQVLibraryItem> item = c.make(dir / "Data");
        ASSERT_NE(item, nullptr);
        uint64_t before = g_WorkDone;
        ASSERT_EQ(item->Load(), 1) << Error();
        const uint64_t whole = g_WorkDone - before;
        EXPECT_GE(whole, c.least);
        ASSERT_GT(whole, 4 * WORK_POLL_UNITS) << "too small to be heard inside";
        // A font has nothing to give back: made again, it is made anew.
        item->Unload();
        item->loaded = 0;

        before = g_WorkDone;
        Work_SetQuitCheck(&QuitAtOnce);
        item->Load();
        EXPECT_TRUE(Work_QuitAsked());
        Work_SetQuitCheck(nullptr);
        Work_ResetQuit();
        const uint64_t counted = g_WorkDone - before;
        EXPECT_GE(counted, WORK_POLL_UNITS);
        EXPECT_LT(counted, whole * 3 / 4) << "the making went on past the quit";
        EXPECT_EQ(item->loaded, 0u);
        ASSERT_EQ(item->Load(), 1);
        EXPECT_EQ(item->loaded, 1u) << "a making stopped by a quit was remembered as refused: " << Error();
        item->Unload();
    }
    Library_Reset();
    engine()->SetBaseFolder("");
    std::filesystem::remove_all(dir);
}

}  // namespace
