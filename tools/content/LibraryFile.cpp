/*
 * Collects library items in a slot table and writes them out. Each Add refuses an id past the
 * table or one already taken and keeps why; otherwise it creates the engine's item, stores it and
 * returns it for the caller to fill. After any refusal Bytes returns nothing and Write false;
 * otherwise both write the same items, world scale and version, Bytes into a folder held in
 * memory.
 */
#include "tools/content/LibraryFile.h"

#include "kernel/base/Archive.h"
#include "tools/content/MemoryFolder.h"

#include <string>

// Only the first reason is kept, so Error() names the earliest refusal even when later adds fail
// too.
void LibraryFile::Refuse(const std::string& why) {
    if (m_Error.empty()) m_Error = why;
}

template <typename Item>
Item* LibraryFile::Add(uint32_t id, const std::string& name, const std::string& fileName) {
    // This check runs before At, so At is only asked about a slot inside the table.
    if (id >= items.GetSlotCount()) {
        Refuse("item \"" + name + "\": id " + std::to_string(id) + " is beyond the library's " +
               std::to_string(items.GetSlotCount()) + " slots");
        return nullptr;
    }
    // Two pieces of data picking the same id is a mistake in one of them:
    // the one added later would silently take the other's place.
    if (const CQVLibraryItem* taken = items.At(id)) {
        Refuse("item \"" + name + "\": id " + std::to_string(id) + " is already \"" + taken->name + "\"");
        return nullptr;
    }
    Item* item = new Item();
    item->name = name;
    item->fileName = fileName;
    items.SetItem(id, item);
    return item;
}

CQVTextureItem* LibraryFile::AddTexture(uint32_t id, const std::string& name, const std::string& fileName,
                                        uint32_t width, uint32_t height) {
    CQVTextureItem* texture = Add<CQVTextureItem>(id, name, fileName);
    if (texture != nullptr) {
        texture->width = width;
        texture->height = height;
        // Every texture starts with type 1; callers may change it, as MenuPictures_Add sets 4.
        texture->textureType = 1;
    }
    return texture;
}

CQVMeshItem* LibraryFile::AddMesh(uint32_t id, const std::string& name, const std::string& fileName) {
    return Add<CQVMeshItem>(id, name, fileName);
}

CQVSoundItem* LibraryFile::AddSound(uint32_t id, const std::string& name, const std::string& fileName) {
    return Add<CQVSoundItem>(id, name, fileName);
}

CQVMaterialItem* LibraryFile::AddMaterial(uint32_t id, const std::string& name, std::vector<uint32_t> textureIds) {
    // Materials, lights and fonts have no file of their own and are added with an empty file name.
    CQVMaterialItem* material = Add<CQVMaterialItem>(id, name, std::string());
    if (material != nullptr) material->textureIds = std::move(textureIds);
    return material;
}

CQVLightItem* LibraryFile::AddLight(uint32_t id, const std::string& name) {
    return Add<CQVLightItem>(id, name, std::string());
}

CQVMotionItem* LibraryFile::AddMotion(uint32_t id, const std::string& name, const std::string& fileName) {
    return Add<CQVMotionItem>(id, name, fileName);
}

CQVFontItem* LibraryFile::AddFont(uint32_t id, const std::string& name, const std::string& faceName, uint32_t size) {
    CQVFontItem* font = Add<CQVFontItem>(id, name, std::string());
    if (font != nullptr) {
        font->faceName = faceName;
        font->size = size;
    }
    return font;
}

std::vector<uint8_t> LibraryFile::Bytes(uint32_t version) const {
    if (!m_Error.empty()) return {};
    MemoryFolder folder;
    CQVArchive archive;
    archive.fileSystem = &folder;
    // A failed open, write or close all give an empty result.
    if (!archive.Open(LIBRARY_FILE_NAME, "wb") || !Library_Write(&archive, items, worldScale, version)) return {};
    if (archive.Close() != 0) return {};
    return *folder.Find(LIBRARY_FILE_NAME);
}

bool LibraryFile::Write(const std::string& fileName, uint32_t version) const {
    if (!m_Error.empty()) return false;
    // The engine's writer reports success as 1; any other value is failure.
    return Library_WriteFile(fileName, items, worldScale, version) == 1;
}
