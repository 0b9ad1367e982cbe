/*
 * Stores and evaluates one animation track: rotation, position, scale and matrix keys, each stored
 * as its time followed by its value words. Reading fills a local track first, and its keys are
 * appended to this track only when every list was read. The interpolation flags are then computed
 * again over the combined lists. Evaluation finds the key that holds at a time by binary search on
 * the key times. It then blends towards the next key, with slerp for rotations and a linear blend
 * for vectors, and falls back to identity, zero or unit scale when a list is empty. Names are kept
 * as ids in the global name table.
 */
#include "services/mesh/KeyTrack.h"

#include "kernel/base/Archive.h"
#include "kernel/base/NameTable.h"
#include "kernel/base/Work.h"
#include "kernel/base/WorkLoad.h"

#include <algorithm>
#include <string>

namespace {

// Stored key sizes in words: the time first, then the value.
constexpr uint32_t kRotationKeyWords = 5;
// A key's word count times 4 is the record size that SerializeCount checks the count against: a
// vector key is 16 bytes, a rotation key 20.
constexpr uint32_t kVectorKeyWords = 4;
constexpr uint32_t kMatrixKeyWords = 17;

void Unpack(const float* words, RotationKey* key) {
    key->time = words[0];
    key->rotation = Quaternion{words[1], words[2], words[3], words[4]};
    // Read keys start out holding; KeyTrack_ComputeInterpolation sets the flag once all the lists
    // are in.
    key->interpolate = 0;
}
void Unpack(const float* words, VectorKey* key) {
    key->time = words[0];
    key->value = Vector3(words[1], words[2], words[3]);
    key->interpolate = 0;
}
void Unpack(const float* words, MatrixKey* key) {
    key->time = words[0];
    // Matrix keys are never flagged or evaluated in this file.
    std::memcpy(key->matrix.m, words + 1, sizeof key->matrix.m);
}

// The interpolate flag is not stored, since reading computes it again.
void Pack(const RotationKey& key, float* words) {
    words[0] = key.time;
    words[1] = key.rotation.x;
    words[2] = key.rotation.y;
    words[3] = key.rotation.z;
    words[4] = key.rotation.w;
}
void Pack(const VectorKey& key, float* words) {
    words[0] = key.time;
    words[1] = key.value.x;
    words[2] = key.value.y;
    words[3] = key.value.z;
}
void Pack(const MatrixKey& key, float* words) {
    words[0] = key.time;
    std::memcpy(words + 1, key.matrix.m, sizeof key.matrix.m);
}

// A count, then count keys of `words` words each. The count is checked
// against the bytes left before anything is allocated.
template <typename Key>
bool ReadKeys(CQVArchive* archive, uint32_t words, std::vector<Key>* keys) {
    uint32_t count = 0;
    if (!archive->SerializeCount(&count, words * 4)) return false;
    if (count == 0) return true;
    // All of a list's words are read in one call before any key is unpacked.
    std::vector<float> stored(static_cast<size_t>(count) * words);
    if (archive->SerializeDwords(stored.data(), count * words) != count * words) return false;
    // Each key's stored words are filled over again as they are read,
    // unpacked and kept: counted for each list as it is read, so that a
    // track of millions of keys is not one step.
    Work_Add(uint64_t{count} * words * 4 * WORK_KEY_FILLS / WORK_FILLED_BYTES_PER_UNIT);
    // A stopped load fails here before the keys are kept, which fails the whole track read. For
    // example, 100 rotation keys add 100 × 5 × 4 = 2000 bytes times WORK_KEY_FILLS to the work
    // count.
    if (Work_LoadStops()) return false;
    keys->resize(count);
    for (uint32_t i = 0; i < count; ++i) Unpack(&stored[static_cast<size_t>(i) * words], &(*keys)[i]);
    return true;
}

// This mirrors ReadKeys: the count first, then the packed words, and an empty list stops after its
// count.
template <typename Key>
bool WriteKeys(CQVArchive* archive, uint32_t words, const std::vector<Key>& keys) {
    uint32_t count = static_cast<uint32_t>(keys.size());
    if (!archive->SerializeCount(&count, words * 4)) return false;
    if (count == 0) return true;
    std::vector<float> stored(static_cast<size_t>(count) * words);
    for (uint32_t i = 0; i < count; ++i) Pack(keys[i], &stored[static_cast<size_t>(i) * words]);
    return archive->SerializeDwords(stored.data(), count * words) == count * words;
}

// Exact comparison: neighbouring keys with bit-equal values never interpolate, so a held value is
// kept exactly.
bool SameValue(const Quaternion& a, const Quaternion& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
bool SameValue(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
const Quaternion& KeyValue(const RotationKey& key) { return key.rotation; }
const Vector3& KeyValue(const VectorKey& key) { return key.value; }

template <typename Key>
void FlagKeys(std::vector<Key>* keys, bool interpolates) {
    for (size_t i = 0; i < keys->size(); ++i) {
        // A key interpolates only when the track has rotation keys, a next key exists and the next
        // value differs, so the last key always holds. For example, positions (0,0,0), (0,0,0),
        // (1,0,0) get the flags 0, 1, 0.
        const bool moves =
            interpolates && i + 1 < keys->size() && !SameValue(KeyValue((*keys)[i]), KeyValue((*keys)[i + 1]));
        (*keys)[i].interpolate = moves ? 1 : 0;
    }
}

// The key that holds at the time and how far the value has moved from it
// towards the next key (0 when it holds). Keys are chosen among the later
// ones by the first key after the time; a fraction is only given for a key
// that interpolates towards a strictly later key, so equal times, a time
// before the first key and times out of order all hold a key's value.
template <typename Key>
size_t ChooseKey(const std::vector<Key>& keys, float time, float* fraction) {
    // Negative times are evaluated as time 0.
    if (time < 0.0f) time = 0.0f;
    // The search starts at the second key, so the index is never below 0. Keys must not be empty,
    // which every caller checks first. For example, with times 0, 1, 2 and time 1.5 the result is
    // key 1 with fraction 0.5. Time 5 gives key 2, the last key, which holds.
    const auto later = std::upper_bound(keys.begin() + 1, keys.end(), time,
                                        [](float t, const Key& key) { return t < key.time; });
    const size_t index = static_cast<size_t>(later - keys.begin()) - 1;
    const Key& key = keys[index];
    *fraction = 0.0f;
    if (key.interpolate && index + 1 < keys.size()) {
        const float span = keys[index + 1].time - key.time;
        const float f = (time - key.time) / span;
        // The fraction is only kept for a positive span and positive f, and it is capped at 1.
        if (span > 0.0f && f > 0.0f) *fraction = std::min(f, 1.0f);
    }
    return index;
}

// An empty list gives the caller's default value.
Vector3* EvalVector(Vector3* out, const std::vector<VectorKey>& keys, float time, const Vector3& none) {
    if (keys.empty()) {
        *out = none;
        return out;
    }
    float f;
    const size_t i = ChooseKey(keys, time, &f);
    if (f > 0.0f) return Vec3_Lerp(out, keys[i].value, keys[i + 1].value, f);
    *out = keys[i].value;
    return out;
}

}  // namespace

// Writing stores the length, the name and then the four key lists, in the order that reading
// expects.
int KeyTrack::Serialize(CQVArchive* archive, uint32_t mode, uint32_t version) {
    (void)version;  // every version stores a track alike
    if (archive == nullptr) return 0;
    if (mode == SERIALIZE_WRITE) {
        std::string name = g_NameTable.GetName(nameId);
        return archive->SerializeDword(&length) && archive->SerializeString(name) &&
                       WriteKeys(archive, kRotationKeyWords, rotationKeys) &&
                       WriteKeys(archive, kVectorKeyWords, positionKeys) &&
                       WriteKeys(archive, kVectorKeyWords, scaleKeys) &&
                       WriteKeys(archive, kMatrixKeyWords, matrixKeys)
                   ? 1
                   : 0;
    }
    float storedLength = 0.0f;
    char name[kMaxTrackNameLength + 1];
    // Reading into a local track leaves this track unchanged when any part of the read fails.
    KeyTrack read;
    if (!archive->SerializeDword(&storedLength) || !archive->SerializeCString(name, sizeof name) ||
        !ReadKeys(archive, kRotationKeyWords, &read.rotationKeys) ||
        !ReadKeys(archive, kVectorKeyWords, &read.positionKeys) ||
        !ReadKeys(archive, kVectorKeyWords, &read.scaleKeys) ||
        !ReadKeys(archive, kMatrixKeyWords, &read.matrixKeys)) {
        return 0;
    }
    Work_Add(WORK_MOTION_TRACK);
    length = storedLength;
    nameId = g_NameTable.FindOrAdd(name);
    // The keys read are added after any keys already held; they do not replace them.
    rotationKeys.insert(rotationKeys.end(), read.rotationKeys.begin(), read.rotationKeys.end());
    positionKeys.insert(positionKeys.end(), read.positionKeys.begin(), read.positionKeys.end());
    scaleKeys.insert(scaleKeys.end(), read.scaleKeys.begin(), read.scaleKeys.end());
    matrixKeys.insert(matrixKeys.end(), read.matrixKeys.begin(), read.matrixKeys.end());
    KeyTrack_ComputeInterpolation(this);
    return 1;
}

// When reading fails, the new track is deleted and null is returned.
KeyTrack* KeyTrack_Read(CQVArchive* archive, uint32_t mode, uint32_t version) {
    KeyTrack* track = new KeyTrack;
    if (track->Serialize(archive, mode, version)) return track;
    delete track;
    return nullptr;
}

// Null gives null; otherwise the caller owns the new copy.
KeyTrack* KeyTrack_Copy(const KeyTrack* track) { return track != nullptr ? new KeyTrack(*track) : nullptr; }

// A linear search in which the first track with the id wins; null when none matches.
KeyTrack* KeyTrack_FindById(const MotionTracks& tracks, uint32_t nameId) {
    for (KeyTrack* track : tracks) {
        if (track->nameId == nameId) return track;
    }
    return nullptr;
}

// Every track is deleted and the list emptied, so it holds no dangling pointers.
void KeyTrack_FreeAll(MotionTracks* tracks) {
    for (KeyTrack* track : *tracks) delete track;
    tracks->clear();
}

void KeyTrack_ComputeInterpolation(KeyTrack* track) {
    // Position and scale flags depend on rotation keys being present: a track without rotation
    // keys holds every key.
    const bool interpolates = !track->rotationKeys.empty();
    FlagKeys(&track->rotationKeys, interpolates);
    FlagKeys(&track->positionKeys, interpolates);
    FlagKeys(&track->scaleKeys, interpolates);
}

Quaternion* KeyTrack_EvalRotation(Quaternion* out, const KeyTrack* track, float time) {
    if (track->rotationKeys.empty()) return Quat_Identity(out);
    const std::vector<RotationKey>& keys = track->rotationKeys;
    float f;
    const size_t i = ChooseKey(keys, time, &f);
    if (f > 0.0f) return Quat_Slerp(out, keys[i].rotation, keys[i + 1].rotation, f);
    *out = keys[i].rotation;
    return out;
}

Vector3* KeyTrack_EvalPosition(Vector3* out, const KeyTrack* track, float time) {
    return EvalVector(out, track->positionKeys, time, Vector3(0.0f, 0.0f, 0.0f));
}

Vector3* KeyTrack_EvalScale(Vector3* out, const KeyTrack* track, float time) {
    return EvalVector(out, track->scaleKeys, time, Vector3(1.0f, 1.0f, 1.0f));
}

const char* KeyTrack_GetName(const KeyTrack* track) {
    // A null track gives an empty name.
    return track != nullptr ? g_NameTable.GetName(track->nameId) : "";
}
