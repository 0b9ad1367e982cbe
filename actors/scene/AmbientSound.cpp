/*
 * Plays library sounds by name in numbered slots, which are the first m_SlotCount entries of
 * m_Entries; sounds fading out are appended after them as a fade list. Messages start and stop a
 * slot's sound, with an optional fade over a given time. Process, scheduled by Restart with the
 * every-frame flag, moves each fading level and sends entry volume times level. Sound items are
 * pointers found again by name at Precalculate, so a save stores names and levels and a load
 * leaves the items empty until Restart. A slot may count references, so that only the last of
 * several Stops silences it.
 */
#include "actors/scene/AmbientSound.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Archive.h"
#include "kernel/base/FrameTime.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"

#include <cmath>
#include <cstring>

namespace {

// A file older than version 41 stores no entries, so loading it leaves only empty slots.
constexpr uint32_t VERSION_ENTRIES = 41;
// A file of version 1 or later holds eight words here; they are written as zeros and dropped when
// read.
constexpr uint32_t DROPPED_WORDS = 8;
// A stored entry takes at least its name's length word and eight words.
constexpr uint32_t STORED_ENTRY_MIN_SIZE = 36;
// Slots and fade list together: a fade list longer than this is no level's.
constexpr uint32_t MAX_STORED_ENTRIES = 1024;
// Play arguments: a 128-byte name, then the slot at byte 128 and the fade time at byte 132.
constexpr uint32_t NAME_SIZE = 128;  // a String128 argument
constexpr uint32_t FLAGS_EVERY_FRAME = 0x100;
constexpr uint8_t PROCESS_CHANNEL = 2;
// Keeps a fade rate finite when the fade time is 0.
constexpr float FADE_OUT_EPSILON = 0.001f;

// The name of a String128 argument: the text up to its zero byte, never
// past its 128 bytes or the block.
std::string Name128(MessageArgs args) {
    if (!args.Holds(0, 1)) return {};
    // When no zero byte is in reach, the name is all of it: a 200-byte block without one gives its
    // first 128 bytes.
    const size_t room = args.Size() < NAME_SIZE ? args.Size() : NAME_SIZE;
    const char* bytes = reinterpret_cast<const char*>(args.Data());
    const void* end = std::memchr(bytes, 0, room);
    return std::string(bytes, end ? static_cast<const char*>(end) - bytes : room);
}

// A negative fade time fades over its magnitude, like a positive one.
float FadeTime(float time) { return std::fabs(time); }

// Only item, name and state are cleared. Volume, frequency, reference count and the counting flag
// stay with the slot for its next sound.
void Empty(AmbientSoundEntry& entry) {
    entry.item = nullptr;
    entry.name.clear();
    entry.state = AMBIENT_EMPTY;
}

constexpr MessageRow kAmbientSoundRows[] = {
    SheetRow("Ambient Sound Properties", PROP_TITLE),
};
constexpr MessageTable kAmbientSoundMessages{kAmbientSoundRows};

}  // namespace

CQVAmbientSound::CQVAmbientSound() : m_Entries(kSlotCount) { m_ClassType = CLASS_AMBIENT_SOUND; }

CQVAmbientSound::~CQVAmbientSound() { Depart(); }

void CQVAmbientSound::OnDepart() {
    // Every entry's item, fade list included, is stopped and released and the entry reset; the
    // list keeps its length.
    for (AmbientSoundEntry& entry : m_Entries) {
        if (entry.item != nullptr) {
            SoundItem_Stop(entry.item);
            Library_UnloadItem(entry.item);
        }
        entry = AmbientSoundEntry();
    }
    CQVActor::OnDepart();
}

AmbientSoundEntry* CQVAmbientSound::Slot(uint32_t slot) {
    // Slots are numbered from 1: slot 1 is m_Entries[0], while 0 or a number past the slot count
    // gives null.
    if (slot < 1 || slot > m_SlotCount || slot > m_Entries.size()) return nullptr;
    return &m_Entries[slot - 1];
}

void CQVAmbientSound::SendVolume(AmbientSoundEntry& entry) {
    // A volume of 0.8 at fade level 0.5 sends 0.4.
    SoundItem_SetVolume(entry.item, entry.volume * entry.level);
}

int CQVAmbientSound::Play(const char* name, uint32_t slot, float fadeTime, bool loop) {
    AmbientSoundEntry* entry = Slot(slot);
    // An actor that left the world plays nothing more.
    if (entry == nullptr || name == nullptr || HasDeparted()) return 0;
    auto* item = static_cast<CQVSoundItem*>(CQVLibrary::Get().FindItem(name, LIBRARY_SOUND));
    if (item == nullptr) return 0;
    // A sound still fading out is not taken back into a slot.
    for (size_t i = m_SlotCount; i < m_Entries.size(); ++i) {
        if (m_Entries[i].item == item) return 1;
    }
    entry = Slot(slot);
    // A counting slot counts every Play that gets this far, even one of the sound it already
    // holds.
    if (entry->counting) ++entry->references;
    const float time = FadeTime(fadeTime);
    if (entry->item != nullptr) {
        // When the slot already holds the same item, that sound plays on untouched, its level and
        // fade state included.
        if (Library_GetItemId(entry->item) == Library_GetItemId(item)) return 1;
        SoundItem_Stop(entry->item);
        entry->frequency = 1.0f;
        entry->slot = slot - 1;
    }
    entry->item = item;
    entry->name = name;
    // A fade time of 2 gives a rate of 0.5, so the level climbs from 0 to 1 once the clock's dt
    // has summed to 2.
    if (time > 0.0f) {
        entry->level = 0.0f;
        entry->fadeRate = 1.0f / time;
        entry->state = AMBIENT_FADING_IN;
    } else {
        entry->level = 1.0f;
        entry->state = AMBIENT_PLAYING;
    }
    SendVolume(*entry);
    if (loop) {
        SoundItem_Play(item, 1);
    } else {
        SoundItem_Play(item, 0);
    }
    entry->looping = loop ? 1 : 0;
    return 1;
}

int CQVAmbientSound::Stop(uint32_t slot, float fadeTime) {
    AmbientSoundEntry* entry = Slot(slot);
    if (entry == nullptr) return 0;
    // Two counted Plays leave 2 references: the first Stop only lowers that to 1, and the second
    // goes on to stop the sound.
    if (entry->counting) {
        --entry->references;
        if (entry->references > 0) return 1;
    }
    const float time = FadeTime(fadeTime);
    if (time == 0.0f) {
        SoundItem_Stop(entry->item);
        Empty(*entry);
        return 1;
    }
    // The fading copy keeps the name, volume and loop flag. The slot is emptied at once, so a new
    // Play can use it.
    AmbientSoundEntry fading;
    fading.item = entry->item;
    fading.name = entry->name;
    fading.volume = entry->volume;
    fading.looping = entry->looping;
    fading.level = 1.0f;
    // A fade time of 2 gives a rate of 1 / 2.001, so the level falls from 1 to 0 over a little
    // more than 2 of the clock's time.
    fading.fadeRate = 1.0f / (time + FADE_OUT_EPSILON);
    fading.state = AMBIENT_FADING_OUT;
    Empty(*entry);
    // The sound plays on in the fade list.
    m_Entries.push_back(std::move(fading));
    return 1;
}

void CQVAmbientSound::Restart() {
    for (AmbientSoundEntry& entry : m_Entries) {
        if (entry.name.empty()) continue;
        entry.item = static_cast<CQVSoundItem*>(CQVLibrary::Get().FindItem(entry.name.c_str(), LIBRARY_SOUND));
        if (entry.item == nullptr) {
            // When the library no longer finds a name, the whole entry is cleared.
            entry = AmbientSoundEntry();
        } else if (entry.looping) {
            SoundItem_Play(entry.item, 1);
        } else {
            SoundItem_Play(entry.item, 0);
        }
    }
    const TimedMessage* held = FindTimedMessage(MSG_PROCESS);
    // A process message is scheduled only when none is pending or the pending one was cancelled,
    // so repeated Precalculates do not stack per-frame processing.
    if ((held == nullptr || (held->state & TIMED_STATE_CANCELLED)) && g_ActorSystem) {
        g_ActorSystem->ScheduleMessage(this, MSG_PROCESS, nullptr, FLAGS_EVERY_FRAME, 0.0f, 0.0f, 0.0f, nullptr,
                                       PROCESS_CHANNEL);
    }
}

void CQVAmbientSound::Process() {
    if (!IsOperational()) return;
    // Unless the clock is manual, it is advanced at most once per frame.
    if (!(m_Clock->flags & CLOCK_MANUAL) && m_Clock->frameStamp != g_FrameNumber) UpdateClock(m_Clock);
    const float dt = m_Clock->dt;
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        AmbientSoundEntry& entry = m_Entries[i];
        // Pitch follows the clock's scale: at an effective scale of 0.5, a frequency of 1 plays at
        // 0.5.
        if (entry.item != nullptr) SoundItem_SetFrequency(entry.item, m_Clock->effectiveScale * entry.frequency);
        switch (entry.state) {
        case AMBIENT_PLAYING:
            // Only a one-shot sound that has ended is emptied; a looped sound plays until it is
            // stopped.
            if (!entry.looping && !SoundItem_IsPlaying(entry.item)) {
                SoundItem_Stop(entry.item);
                Empty(entry);
            }
            break;
        case AMBIENT_FADING_IN:
            entry.level += entry.fadeRate * dt;
            // From level 0.8, a rate of 0.5 and a dt of 0.5 reach 1.05, which is clamped to 1, and
            // the entry becomes playing.
            if (entry.level > 1.0f) {
                entry.level = 1.0f;
                entry.state = AMBIENT_PLAYING;
            }
            SendVolume(entry);
            break;
        case AMBIENT_FADING_OUT:
            entry.level -= entry.fadeRate * dt;
            SendVolume(entry);
            if (entry.level < 0.0f) {
                SoundItem_Stop(entry.item);
                // Only the fade list shrinks: a slot (a file may store one
                // fading out) is emptied in place, so the slots keep their numbers.
                if (i < m_SlotCount) {
                    Empty(entry);
                } else {
                    // The entry moving up into this place is handled next frame.
                    m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
            break;
        default:
            break;
        }
    }
    CQVActor::Process();
}

int CQVAmbientSound::HandleMessage(uint32_t id, MessageArgs args) {
    switch (id) {
    case MSG_PRECALCULATE:
        Restart();
        break;
    case MSG_SOUND_UPDATE_PLAYING_SOUND_PARAMS:
    case MSG_ASOUND_UPDATE_VOLUMES:
        for (AmbientSoundEntry& entry : m_Entries) {
            if (entry.item != nullptr) SendVolume(entry);
        }
        break;
    case MSG_ASOUND_PLAY:
    case MSG_ASOUND_PLAY_LOOPING: {
        const std::string name = Name128(args);
        // The slot and fade time are read at NAME_SIZE and NAME_SIZE + 4, past the fixed-size
        // name.
        Play(name.c_str(), Args_Get<uint32_t>(args, NAME_SIZE), Args_Get<float>(args, NAME_SIZE + 4),
             id == MSG_ASOUND_PLAY_LOOPING);
        break;
    }
    case MSG_ASOUND_STOP:
        // The slot is at byte 0 and the fade time at byte 4.
        Stop(Args_Get<uint32_t>(args), Args_Get<float>(args, 4));
        break;
    case MSG_ASOUND_VOLUME: {
        AmbientSoundEntry* entry = Slot(Args_Get<uint32_t>(args));
        // Volume changes over time are not supported: only an immediate one applies.
        if (entry != nullptr && Args_Get<float>(args, 8) == 0.0f) {
            // The volume arrives as a whole percentage at byte 4, so 75 gives 0.75; the slot is at
            // byte 0 and the change time at byte 8.
            entry->volume = static_cast<float>(Args_Get<int32_t>(args, 4)) * 0.01f;
            if (entry->item != nullptr) SendVolume(*entry);
        }
        break;
    }
    case MSG_ASOUND_PRELOAD:
        // The lookup is made only for its effect on the library; its result is dropped.
        CQVLibrary::Get().FindItem(Args_TextOr(args), LIBRARY_SOUND);
        break;
    case MSG_ASOUND_USE_REFCOUNT:
        // Any nonzero word at byte 4 turns counting on.
        if (AmbientSoundEntry* entry = Slot(Args_Get<uint32_t>(args))) entry->counting = Args_Get<uint32_t>(args, 4) ? 1 : 0;
        break;
    case MSG_ASOUND_PAUSE:
        // Pausing clears the operational bit that Resume sets again. Each entry's sound is
        // stopped, but the entry itself is kept.
        m_Activity &= ~ACTIVITY_OPERATIONAL;
        NoteOperationalLost();
        for (AmbientSoundEntry& entry : m_Entries) {
            SoundItem_Stop(entry.item);
        }
        break;
    case MSG_ASOUND_RESUME:
        m_Activity |= ACTIVITY_OPERATIONAL;
        // A looped sound comes back looped, or it would end after one pass
        // and never be noticed.
        for (AmbientSoundEntry& entry : m_Entries) {
            if (entry.item == nullptr) continue;
            if (entry.looping) {
                SoundItem_Play(entry.item, 1);
            } else {
                SoundItem_Play(entry.item, 0);
            }
        }
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

int CQVAmbientSound::Serialize(CQVActorArchive* archive, uint32_t flags) {
    if (!CQVActor::Serialize(archive, flags)) return 0;
    const uint32_t version = archive->version;
    const bool reading = archive->direction == ARCHIVE_READING;
    if (version >= 1) {
        uint32_t dropped[DROPPED_WORDS] = {};
        archive->SerializeDwords(dropped, DROPPED_WORDS);
    }
    // The count covers the slots and the fade list together.
    uint32_t count = version >= VERSION_ENTRIES ? static_cast<uint32_t>(m_Entries.size()) : 0;
    if (version >= VERSION_ENTRIES) {
        // SerializeCount is given the smallest stored size of one entry along with the count; a
        // count over the limit fails the load.
        if (!archive->SerializeCount(&count, STORED_ENTRY_MIN_SIZE) || count > MAX_STORED_ENTRIES) return 0;
    }
    if (reading) {
        // Items are found again by name at "Precalculate".
        m_Entries.resize(count);
        for (AmbientSoundEntry& entry : m_Entries) entry.item = nullptr;
    }
    if (version >= VERSION_ENTRIES) {
        for (AmbientSoundEntry& entry : m_Entries) {
            archive->SerializeString(entry.name);
            archive->SerializeDword(&entry.level);
            archive->SerializeDword(&entry.fadeRate);
            archive->SerializeDword(&entry.frequency);
            archive->SerializeDword(&entry.state);
            archive->SerializeDword(&entry.looping);
            archive->SerializeDword(&entry.references);
            archive->SerializeDword(&entry.counting);
            archive->SerializeDword(&entry.slot);
            if (archive->HasFailed()) return 0;
        }
    }
    // Old files, and any file with fewer entries than slots, are padded so that every slot number
    // finds an entry.
    if (reading && m_Entries.size() < m_SlotCount) m_Entries.resize(m_SlotCount);
    return archive->HasFailed() ? 0 : 1;
}

void CQVAmbientSound::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_AMBIENT_SOUND];
    record.Define("Ambient Sound", "Ambient Sound", {CLASS_BASE, CLASS_AMBIENT_SOUND});
    kAmbientSoundMessages.AddSheet(record);
}
