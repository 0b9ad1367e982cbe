/*
 * A gtest fixture that gives each test a new engine, reset globals and an empty in-memory folder,
 * then moves the global library g_Library in and out of bytes. Read stores the bytes in the folder
 * under the library's file name and hands an archive on that file to Library_Read. Written writes
 * g_Library with the engine's world scale into "out.edo" in the same folder and returns those
 * bytes. ItemAt and ItemCount look at g_Library's slots afterwards, and TearDown empties the
 * library for the next test.
 */
#pragma once
// Library tests read files that our own writer made, from memory: a fresh
// library for each test, every default put back.

#include "kernel/base/Archive.h"
#include "services/engine/Engine.h"
#include "services/library/Library.h"
#include "tests/support/ResetGlobals.h"
#include "tools/content/LibraryFile.h"
#include "tools/content/MemoryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class LibraryFixture : public testing::Test {
protected:
    // Shared by Read and Written within one test; gtest builds a new fixture object per test, so
    // each test starts with an empty folder.
    MemoryFolder folder;

    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs without an engine;
        // globals are reset only once the engine exists.
        ASSERT_EQ(CQVEngine::Create(), 1);
        ResetGlobals();
    }
    // Empties g_Library after every test so items never carry over into the next one.
    void TearDown() override { Library_Reset(); }

    static CQVEngine* engine() { return CQVEngine::GetInstance(); }
    static std::string Error() { return engine()->GetErrorText(); }

    // Reads the bytes as the game's library; 1 or 0 as the reader answers.
    int Read(const std::vector<uint8_t>& bytes, uint32_t mode = SERIALIZE_READ) {
        folder.Put("DARarezev.edo", bytes);
        CQVArchive archive;
        archive.fileSystem = &folder;
        // -1 marks a file that would not open, which sets it apart from the reader's own 0.
        if (!archive.Open("DARarezev.edo", "rb")) return -1;
        return Library_Read(&archive, mode);
    }
    // The game's library as the writer writes it.
    std::vector<uint8_t> Written() {
        CQVArchive archive;
        archive.fileSystem = &folder;
        // An empty vector stands for a failed open or a failed write, so a byte comparison in the
        // test fails instead of going on.
        if (!archive.Open("out.edo", "wb") || !Library_Write(&archive, g_Library, engine()->GetWorldScale())) return {};
        archive.Close();
        return *folder.Find("out.edo");
    }
    template <typename Item>
    static Item* ItemAt(uint32_t id) {
        // static_cast checks no kind, so the caller must pick the Item type that matches the slot;
        // an empty slot gives null and stays null.
        return static_cast<Item*>(g_Library.At(id));
    }
    static uint32_t ItemCount() {
        uint32_t count = 0;
        // Counts the occupied slots among all slots; for example, if ids 5 to 11 are filled in a
        // library of 12 slots, the result is 7.
        for (uint32_t id = 0; id < g_Library.GetSlotCount(); ++id) count += g_Library.At(id) != nullptr ? 1 : 0;
        return count;
    }
};

// One item of every kind, every field away from its default.
inline void LibraryFixture_AddEveryKind(LibraryFile* file) {
    // Each kind gets its own id from 5 to 11, and some items point back to others by id: the
    // material names 5 and 6, and both the subset's lightMapId and the font's textureId name 5.
    CQVTextureItem* texture = file->AddTexture(5, "Wall", "wall.tga", 256, 128);
    texture->textureType = 0;
    texture->mipLevels = 3;
    texture->words[0] = 11;
    texture->words[1] = 12;
    texture->thirdWord = 77;
    texture->path = "textures\\wall.tga";

    CQVMeshItem* mesh = file->AddMesh(6, "Crate", "crate.qvm");
    mesh->skinned = 1;
    mesh->frameWord = 9;
    mesh->scale = 2.5f;
    SubsetInfo info;
    info.shapeType = 2;
    info.shapeParam = 0;
    info.lightMapId = 5;
    info.box.min.x = -1.0f;
    info.box.max.z = 3.0f;
    info.sphere.radius = 4.0f;
    info.outerRadius = 6.0f;
    // The second subset keeps every default, so the list holds one changed entry and one default
    // entry.
    mesh->subsetInfos = {info, SubsetInfo()};

    CQVSoundItem* sound = file->AddSound(7, "Door Open", "door.wav");
    sound->flags = 3;
    sound->volume = 0.5f;
    sound->group = 4;

    CQVMaterialItem* material = file->AddMaterial(8, "Brick", {5, 6});
    material->material.Power = 12.0f;
    material->material.Emissive = {0.25f, 0.5f, 0.75f, 1.0f};
    material->specularEnable = 1;
    material->useAlpha = 1;
    material->word1 = 21;
    material->blendIndex = 2;
    material->stateFlagA = 1;
    material->stateFlagB = 1;
    material->fogFlag = 0;
    material->word2 = 22;
    material->collisionMaterial = 3;
    material->word3 = 23;
    material->collisionFlags = 7;
    material->bucketMask = 32;

    file->AddLight(9, "Lamp")->thirdWord = 5;
    file->AddMotion(10, "Walk", "walk.mot");

    CQVFontItem* font = file->AddFont(11, "Small", "Lucida Console", 8);
    font->characterSet = "ABC";
    font->flags = 1;
    font->spacing = 2;
    font->textureId = 5;
    font->metrics.spacing = 2.0f;
    font->metrics.textureHeight = 64;
    font->metrics.textureWidth = 128;
    // A count of 3 agrees with the three characters set below, the three glyph entries and
    // characterSet "ABC".
    font->metrics.characterCount = 3;
    font->metrics.textScale = 1.0f;
    font->metrics.characterSet[0] = 'A';
    font->metrics.characterSet[1] = 'B';
    font->metrics.characterSet[2] = 'C';
    font->metrics.glyphs = {{0, 0, 0.25f, 0.5f}, {0.25f, 0, 0.5f, 0.5f}, {0.5f, 0, 0.75f, 0.5f}};
}
