/*
 * Keeps a texture item's stored description and its device texture. Serialize reads or writes
 * these fields after the base item's. Load asks the library once to make the texture, and Unload
 * releases it so that a later Load makes it again.
 */
#include "kernel/base/Archive.h"
#include "services/library/Library.h"
#include "services/library/ServiceCalls.h"

CQVTextureItem::~CQVTextureItem() { LibraryCall_ReleaseTexture(texture); }

int CQVTextureItem::Serialize(CQVArchive* archive, uint32_t mode, uint32_t version) {
    if (!CQVLibraryItem::Serialize(archive, mode, version)) return 0;
    archive->SerializeDwords(words, 2);
    archive->SerializeDword(&mipLevels);
    archive->SerializeDword(&textureType);
    // Before version 3 every texture was of type 1 at least.
    if (mode != SERIALIZE_WRITE && version < 3 && textureType == 0) textureType = 1;
    archive->SerializeDword(&width);
    archive->SerializeDword(&height);
    return FinishRead(archive, mode);
}

int CQVTextureItem::Load() {
    if (loaded) return 1;
    if (!CQVLibrary::Get().CreateItemTexture(this)) return 0;
    loaded = 1;
    return 1;
}

int CQVTextureItem::Unload() {
    // A loaded item whose texture is null stays marked loaded here, and Unload still returns 1.
    if (loaded && texture != nullptr) {
        LibraryCall_ReleaseTexture(texture);
        texture = nullptr;
        loaded = 0;
    }
    return 1;
}
