#include "kernel/base/Archive.h"
#include "services/library/Library.h"
#include "services/library/ServiceCalls.h"
#include "services/sound/Sound.h"
#include "services/sound/SoundService.h"

namespace {

constexpr uint32_t kSoundGroups = 32;

}  // namespace

// The buffer goes with the item: a private copy freed while it plays
// stops playing.
CQVSoundItem::~CQVSoundItem() { LibraryCall_ReleaseSound(buffer); }

int CQVSoundItem::Serialize(CQVArchive* archive, uint32_t mode, uint32_t version) {
    if (!CQVLibraryItem::Serialize(archive, mode, version)) return 0;
    archive->SerializeDword(&flags);
    archive->SerializeDword(&volume);
    archive->SerializeDword(&group);
    if (mode != SERIALIZE_WRITE) {
        // Volumes came with version 5.
        if (version < 5) volume = 1.0f;
        // The group indexes the engine's 32 group volumes.
        if (group >= kSoundGroups) group = 0;
    }
    return FinishRead(archive, mode);
}

int CQVSoundItem::Load() {
    if (loaded) return 1;
    if (sourceId == LIBRARY_NO_ITEM) {
        if (!CQVLibrary::Get().CreateItemSound(this)) return 0;
        loaded = 1;
        return 1;
    }
    // A private copy plays a duplicate of its source's buffer.
    CQVLibraryItem* found = g_Library.At(sourceId);
    if (found == nullptr || found->kind != LIBRARY_SOUND) return 0;
    CQVSoundItem* source = static_cast<CQVSoundItem*>(found);
    if (flags & SOUND_3D) source->flags |= SOUND_3D;
    source->Load();
    buffer = LibraryCall_DuplicateSound(source->buffer, (source->flags & SOUND_3D) != 0);
    loaded = 1;
    return 1;
}

int CQVSoundItem::Unload() {
    if (!loaded) return 1;
    if (sourceId != LIBRARY_NO_ITEM) Library_UnloadItem(g_Library.At(sourceId));
    LibraryCall_ReleaseSound(buffer);
    buffer = nullptr;
    loaded = 0;
    return 1;
}

namespace {

// The item's sound, the item loaded first; null for null or with sound off.
CQVSoundBuffer* LoadedSound(CQVSoundItem* item) {
    if (item == nullptr || !CQVSoundService::Get().IsEnabled()) return nullptr;
    if (!item->loaded) item->Load();
    return item->buffer;
}

// Stopping, pausing or asking a sound that never played loads nothing.
CQVSoundBuffer* HeldSound(CQVSoundItem* item) {
    return item != nullptr && CQVSoundService::Get().IsEnabled() ? item->buffer : nullptr;
}

}  // namespace

void SoundItem_Play(CQVSoundItem* item, uint32_t loop) { Sound_Play(LoadedSound(item), loop); }

void SoundItem_Stop(CQVSoundItem* item) {
    if (CQVSoundBuffer* buffer = HeldSound(item)) Sound_Stop(buffer);
}

void SoundItem_Pause(CQVSoundItem* item) {
    if (CQVSoundBuffer* buffer = HeldSound(item)) Sound_Pause(buffer);
}

int SoundItem_IsPlaying(CQVSoundItem* item) { return Sound_IsPlaying(HeldSound(item)); }

float SoundItem_GetLength(CQVSoundItem* item) { return Sound_GetLength(LoadedSound(item)); }

void SoundItem_SetVolume(CQVSoundItem* item, float volume) {
    CQVSoundBuffer* buffer = LoadedSound(item);
    if (buffer != nullptr)
        Sound_SetVolume(buffer, CQVSoundService::Get().GetGroupVolume(item->group) * item->volume * volume);
}

void SoundItem_SetFrequency(CQVSoundItem* item, float factor) { Sound_SetFrequency(LoadedSound(item), factor); }

void SoundItem_SetPosition(CQVSoundItem* item, const Vector3& position) {
    Sound_SetPosition(LoadedSound(item), position);
}

void SoundItem_SetDistances(CQVSoundItem* item, float minimum, float maximum) {
    Sound_SetDistances(LoadedSound(item), minimum, maximum);
}

void SoundItem_Free(CQVSoundItem* item) {
    // Only a private copy goes, with its buffer. A shared item belongs to
    // the library's table, and so does an item with no source, even one
    // reached without a lookup (which would have marked it shared): the
    // table still holds it.
    // Unlike the other operations, this one works with sound switched off:
    // the copies are made all the same (acquiring does not ask), and a copy
    // not freed here is lost (a level change with sound off dropped every
    // Sound actor's copy). With sound off a copy never got a buffer.
    if (item != nullptr && !item->shared && item->sourceId != LIBRARY_NO_ITEM) delete item;
}
