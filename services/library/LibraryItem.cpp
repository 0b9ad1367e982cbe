/*
 * Makes an empty item of any stored kind from a table of makers, where a null entry means the kind
 * has no class. All item allocation goes through class operators that use either the item pool or
 * the global heap, chosen at build time. The same items also build their full file paths and read
 * or write the fields shared by every kind. Lights get a white point-light default.
 */
#include "services/library/LibraryItem.h"

#include "kernel/base/Archive.h"
#include "kernel/base/Path.h"
#include "services/library/Library.h"
#include "services/library/ItemPool.h"

#include <new>

namespace {

template <typename Item>
CQVLibraryItem* MakeItem() {
    return new (std::nothrow) Item();
}

using ItemMaker = CQVLibraryItem* (*)();

// Indexed by stored kind; kind 3 has no class.
constexpr ItemMaker kItemMakers[LIBRARY_KIND_LIMIT] = {
    MakeItem<CQVTextureItem>, MakeItem<CQVMeshItem>,  MakeItem<CQVSoundItem>,  nullptr,
    MakeItem<CQVMaterialItem>, MakeItem<CQVLightItem>, MakeItem<CQVMotionItem>, MakeItem<CQVFontItem>,
};

}  // namespace

CQVLibraryItem* LibraryItem_Create(uint32_t kind) {
    // Kinds 8 and above are refused before the table is indexed.
    return kind < LIBRARY_KIND_LIMIT && kItemMakers[kind] != nullptr ? kItemMakers[kind]() : nullptr;
}

void* CQVLibraryItem::operator new(std::size_t size) {
    // The throwing form wraps the nothrow one, so a pool failure still raises bad_alloc.
    void* block = operator new(size, std::nothrow);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* CQVLibraryItem::operator new(std::size_t size, const std::nothrow_t&) noexcept {
#if QV_ITEM_POOL
    // New and delete follow the same switch, so a block always returns to the allocator that gave
    // it.
    return ItemPool_Allocate(size);
#else
    return ::operator new(size, std::nothrow);
#endif
}

void CQVLibraryItem::operator delete(void* block) noexcept {
#if QV_ITEM_POOL
    ItemPool_Free(block);
#else
    ::operator delete(block);
#endif
}

// Called only when a constructor throws after a nothrow new.
void CQVLibraryItem::operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }

std::string CQVLibraryItem::GetFullPath() const {
    // Without a file name, the stored path is used unchanged.
    if (fileName.empty()) return path;
    // The name comes from the library file: one that would leave the data
    // folder names nothing.
    if (!Path_StaysInside(fileName)) return std::string();
    return CQVLibrary::Get().GetBaseFolder() + "\\Data\\" + fileName;
}

int CQVLibraryItem::Serialize(CQVArchive* archive, uint32_t mode, uint32_t version) {
    if (mode == SERIALIZE_WRITE) {
        uint32_t head[2] = {kind, id};
        // On read the library has already taken kind and id, so only a write handles them here.
        archive->SerializeDwords(head, 2);
    }
    archive->SerializeDword(&thirdWord);
    archive->SerializeString(name);
    archive->SerializeString(fileName);
    archive->SerializeString(path);
    // Two words no reader uses; written as zeros.
    uint32_t unused[2] = {};
    // On read the two stored words land here and are dropped.
    archive->SerializeDwords(unused, 2);
    // The result rests only on the archive's failure flag after all fields are read.
    return archive->HasFailed() ? 0 : 1;
}

int CQVLibraryItem::FinishRead(CQVArchive* archive, uint32_t mode) {
    if (archive->HasFailed()) return 0;
    // Only SERIALIZE_READ_LOAD goes on to Load. Other modes stop after a good read.
    return mode == SERIALIZE_READ_LOAD ? Load() : 1;
}

CQVLightItem::CQVLightItem() : CQVLibraryItem(LIBRARY_LIGHT) {
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    // A white point light reaching 200 units, with a slight linear falloff.
    light.Range = 200.0f;
    light.Attenuation0 = 1.0f;
    light.Attenuation1 = 0.001f;
}
