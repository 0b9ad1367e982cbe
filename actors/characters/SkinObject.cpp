/*
 * Plays named motions on a skinned mesh over eleven layers, each with its own motion index, clock,
 * speed and blend weight. MSG_SET_MOTION starts a motion on the current layer, fading the old one
 * out in the layer above, playing an "A_2_B" transition first where one exists and picking
 * numbered variants at random. MSG_UPDATE steps each layer's clock and blend; MSG_UPDATE_BONES
 * poses upper layers through body-part bindings and layer 0 into bone matrices; PrepareRender
 * skins the mesh once a frame, a slave with its master's matrices. Many messages act on
 * m_CurrentLayer, so methods that work on another layer set it, send and restore it.
 */
#include "actors/characters/SkinObject.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Archive.h"
#include "kernel/base/FrameTime.h"
#include "kernel/base/Random.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "services/mesh/Motion.h"
#include "services/mesh/Skeleton.h"
#include "services/render/Lights.h"
#include "services/render/RenderQueue.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// A row of the selected motion, which the sheet edits: without one a set
// is refused and a get is not applicable.
constexpr MessageRow OfSelectedMotion(const MessageRow& row) {
    return row.StoresWhen<&CQVSkinObject::HasSelectedMotion>(0).AppliesWhen<&CQVSkinObject::HasSelectedMotion>(0);
}

// Each row binds a set and get message pair to a member or accessor. HandleMessage applies this
// table before its switch, and a row that ends the message returns its result there, so such a
// message never reaches the switch cases.
constexpr MessageRow kSkinObjectRows[] = {
    SheetRow("SkinObject Properties", PROP_TITLE),
    BoolRow<&CQVSkinObject::m_Slave>(MSG_SET_SKIN_SLAVE, MSG_GET_SKIN_SLAVE, "Slave", PROP_CHECK),
    SheetRow("Motion:", PROP_PICKER, MSG_SET_MOTIONSTRINGLIST_447, MSG_SET_MOTIONSTRINGLIST_448),
    SheetRow("Add Motion:|Add|", PROP_BUTTON, MSG_ADD_MOTION),
    SheetRow("Delete All Motion:|Delete All|", PROP_BUTTON, MSG_SKIN_DELETE_ALL_MOTIONS),
    SheetRow("Delete Selected Motion:|Delete|", PROP_BUTTON, MSG_DELETE_MOTION),
    OfSelectedMotion(MemberRow<&CQVSkinObject::SelectedName, &CQVSkinObject::SetSelectedName>(
        MSG_SET_MOTION_NAME, MSG_GET_MOTION_NAME, "Name:", PROP_STRING)),
    OfSelectedMotion(MemberRow<&CQVSkinObject::SelectedByte<&SkinMotion::priority>,
                               &CQVSkinObject::SetSelectedByte<&SkinMotion::priority>>(
        MSG_SET_MOTION_PRIORITY, MSG_GET_MOTION_PRIORITY, "Priority:", PROP_UINT)),
    OfSelectedMotion(MemberRow<&CQVSkinObject::SelectedByte<&SkinMotion::layer>, &CQVSkinObject::SetSelectedLayer>(
        MSG_SET_MOTION_LAYER, MSG_GET_MOTION_LAYER, "Layer:", PROP_UINT)),
    OfSelectedMotion(MemberRow<&CQVSkinObject::SelectedBlendTime, &CQVSkinObject::SetSelectedBlendTime>(
        MSG_SKIN_SET_BLEND_TIME, MSG_SKIN_GET_BLEND_TIME, "BlendTime:", PROP_REAL)),
    OfSelectedMotion(MemberRow<&CQVSkinObject::SelectedByte<&SkinMotion::playStyle>,
                               &CQVSkinObject::SetSelectedByte<&SkinMotion::playStyle>>(
        MSG_SKIN_SET_PLAY_STYLE, MSG_SKIN_GET_PLAY_STYLE, "PlayStyle:|Loop|0|Once|1|OnceThenHold|2|", PROP_CHOICE)),
    // Without a motion on the current layer neither is handled.
    FieldRow<&CQVSkinObject::CurrentMotion, &SkinMotion::item>(MSG_SET_MOTION_H, MSG_GET_MOTION_H, "Set Motion:",
                                                               PROP_MOTION)
        .StoredBy<&CQVSkinObject::SetMotionItem>()
        .OnlyWhen<&CQVSkinObject::CurrentMotion>(0),
    SheetRow("SkinObject Properties2", PROP_TITLE),
    FieldRow<&CQVSkinObject::CurrentLayerBlock, &SkinMotionLayer::speed>(MSG_SET_MOTION_SPEED, MSG_GET_MOTION_SPEED,
                                                                          "Speed:|%|", PROP_REAL),
    SheetRow("Auto Assign motions:", PROP_SEPARATOR),
    FieldRow<&CQVSkinObject::m_AutoAssignName>(MSG_SET_AUTOASSIGN_NAME, MSG_GET_AUTOASSIGN_NAME, "Name:",
                                                PROP_STRING),
    SheetRow("Auto Assign:", PROP_BUTTON, MSG_AUTOASSIGN_MOTIONS),
    SheetRow("Tools:", PROP_SEPARATOR),
    SheetRow("BoneSync AutoCreate", PROP_BUTTON, MSG_CREATE_BONESYNC_ACTORS_470),
    SheetRow("Activate AutoCreate", PROP_BUTTON, MSG_CREATE_BONESYNC_ACTORS_471),
    SheetRow("ReSync Bones", PROP_BUTTON, MSG_RESYNC_BONES),

    // The current layer's clock. The get is answered here alone: the mesh
    // actor would write its own animation time over it (see the switch).
    FieldRow<&CQVSkinObject::CurrentLayerBlock, &SkinMotionLayer::time>(MSG_SET_CURRENT_TIME, MSG_GET_CURRENT_TIME),
    MemberRow<&CQVSkinObject::NormalizedLayerTime, &CQVSkinObject::SetNormalizedLayerTime>(
        MSG_SET_CURRENT_NORMALIZED_TIME, MSG_GET_CURRENT_NORMALIZED_TIME)
        .Returns(1),
    FieldRow<&CQVSkinObject::m_RootOutput>(MSG_SET_BIP01_OUTPUT, MSG_GET_BIP01_OUTPUT)
        .StoredBy<&CQVSkinObject::SetRootOutput>(),
    // The centre and the radius come together or not at all.
    FieldRow<&CQVSkinObject::m_ClippingSphere>(MSG_SET_SKIN_CLIPPING_SPHERE, MSG_GET_SKIN_CLIPPING_SPHERE)
        .StoredBy<&CQVSkinObject::SetClippingSphere>()
        .WholeValue(),
};

// The layers (all but their bindings), the links and the bone actors are
// copied by hand; the current layer starts again at 0.
constexpr MessageTable kSkinObjectMessages{
    kSkinObjectRows,
    CopiedFields<&CQVSkinObject::m_Motions, &CQVSkinObject::m_SkinFlags, &CQVSkinObject::m_MotionUpdateTime,
                 &CQVSkinObject::m_BonesStamp, &CQVSkinObject::m_SkinStamp, &CQVSkinObject::m_SelectedMotion,
                 &CQVSkinObject::m_HasClippingSphere>()};

// Layer 0's fallback motion, and also the motion whose tracks name the bone actors in
// CreateBoneActors and ResyncBones.
constexpr const char* kFallbackMotion = "N_Neutral";
// The bone whose track moves the root output actor and whose layer-0 weight SetRootOutput pins.
constexpr const char* kRootBone = "Bip01";
// Name of the child that holds one actor per bone track.
constexpr const char* kBonesName = "Bones";
// The next motion step after a start advances by at least this much.
constexpr float kRestartLead = 0.005f;
// A fading copy above this weight is no fading copy: no cross-fade is made.
constexpr float kMaxFadeWeight = 5.0f;
// Library motion names carry a three-letter owner prefix and a separator.
constexpr size_t kItemPrefixLength = 4;
// Passed with m_AutoAssignName to the library's prefix search.
constexpr uint32_t kAutoAssignPrefixLength = 3;
// Given to motions whose name has "Die" at position 2.
constexpr float kDieBlendTime = 0.1f;
// The smallest stored motion record: item id, blend time, the byte word,
// and from version 37 a name length.
constexpr uint32_t kStoredMotionSize = 12;
constexpr uint32_t kStoredNamedMotionSize = 16;

// SetMotion's result: HandleMessage answers Missing with 0 and Queued with 1 without the base
// handler, while Started falls through to it.
enum class MotionStart { Missing, Queued, Started };

// A name too short to hold the text at that position is a plain no rather than an out-of-range
// compare: NameHas("N_Die", 2, "Die") is true, NameHas("N_Di", 2, "Die") is false.
bool NameHas(std::string_view name, size_t position, std::string_view text) {
    return name.size() >= position + text.size() && name.compare(position, text.size(), text) == 0;
}

// An item's name without its owner prefix.
std::string NameAfterPrefix(const CQVLibraryItem* item) {
    // A null name counts as empty, and a name of four characters or fewer gives an empty string;
    // "ABC_Run" gives "Run".
    const char* name = Library_GetItemName(item);
    const size_t length = name ? std::strlen(name) : 0;
    return length > kItemPrefixLength ? std::string(name + kItemPrefixLength) : std::string();
}

CQVMotionItem* AcquireMotion(int32_t id) {
    // The result may be null; each caller here checks it before reading the item.
    return static_cast<CQVMotionItem*>(CQVLibrary::Get().AcquireItem(static_cast<uint32_t>(id), LIBRARY_MOTION, 0, 0));
}

// Container name for a layer's event actors: layer 3 gives "Activate3".
std::string ActivateName(uint32_t layer) { return "Activate" + std::to_string(layer); }

// Finds the bone by name, then its position in the skeleton's bone list; a missing bone gives -1.
int32_t BoneIndex(const Skeleton* skeleton, const char* name) {
    const Bone* bone = Skeleton_FindBone(skeleton, name);
    for (uint32_t i = 0; bone != nullptr && i < Skeleton_GetBoneCount(skeleton); ++i) {
        if (Skeleton_GetBone(skeleton, i) == bone) return static_cast<int32_t>(i);
    }
    return -1;
}

std::vector<KeyTrack*> TracksOf(CQVMotionItem* motion) {
    // Sized from the track count first; the fill call is skipped for a motion without tracks.
    std::vector<KeyTrack*> tracks(Motion_GetTrackCount(motion));
    if (!tracks.empty()) Motion_GetTracks(motion, tracks.data());
    return tracks;
}

// The list the sheet's motion picker is filled from; it lives as long as the program.
std::vector<std::string>& SharedMotionNames() {
    // A function-local static built on first use; MSG_SET_MOTIONSTRINGLIST_448 refills it from
    // whichever skin object asks last.
    static std::vector<std::string> names;
    return names;
}

// Sends one 32-bit value by address, for messages whose argument is a single word.
int Tell(CQVActor* actor, uint32_t id, uint32_t value) { return actor->HandleMessage(id, Args_Of(&value)); }

}  // namespace

// Shared by every skin object. StepLayer turns it off around a loop restart, so a restart that
// draws another numbered variant is not reported to the parent as a new motion.
bool CQVSkinObject::s_NotifyParent = true;

void BindingDeleter::operator()(BoneLayerBinding* binding) const { BoneLayerBinding_Destroy(binding); }
void CQVSkinObject::SkeletonDeleter::operator()(Skeleton* skeleton) const { Skeleton_Destroy(skeleton); }
void CQVSkinObject::MatricesDeleter::operator()(BoneMatrices* matrices) const {
    Skeleton_FreeBoneMatrices(matrices);
}

// The binding is not copied: CrossFade keeps or resets the upper layer's own. The flags come with
// the source's index bits, which CrossFade rewrites after the copy.
void SkinMotionLayer::CopyFieldsFrom(const SkinMotionLayer& other) {
    flags = other.flags;
    bodyPart = other.bodyPart;
    motion = other.motion;
    motionName = other.motionName;
    nextMotion = other.nextMotion;
    speed = other.speed;
    time = other.time;
    blend = other.blend;
    blendTarget = other.blendTarget;
    blendRate = other.blendRate;
}

// The rules only add; "Die" sets the blend time alone, so "N_Die_Front" gets 0.1 and keeps its
// play style, while "N_Dead" holds on its last frame and "N_BL_Wave" plays once.
void SkinMotion_ApplyNameRules(SkinMotion* motion) {
    const std::string_view name = motion->name;
    if (NameHas(name, 2, "Die")) motion->blendTime = kDieBlendTime;
    if (NameHas(name, 2, "Dead")) motion->playStyle = SKIN_PLAY_ONCE_THEN_HOLD;
    if (NameHas(name, 1, "_BL_")) motion->playStyle = SKIN_PLAY_ONCE;
}

// ---------------------------------------------------------------------------
// Life cycle

CQVSkinObject::CQVSkinObject() {
    m_ClassType = CLASS_SKINOBJECT;
    // Each layer stores its own index in the flag bits above LAYER_INDEX_SHIFT.
    for (uint32_t i = 0; i < kSkinLayerCount; ++i) m_Layers[i].flags = i << LAYER_INDEX_SHIFT;
    // Layer 1 starts at zero weight, so it adds nothing to the pose until a blend value is set.
    m_Layers[1].blend = 0.0f;
    // Each link needs its owner before any target is set on it.
    SetOwners();
}

CQVSkinObject::~CQVSkinObject() {
    // Teardown runs matrices, bindings, skeleton, then the links.
    m_BoneMatrices.reset();
    // Bindings reach into the skeleton's bones: they go first.
    for (SkinMotionLayer& layer : m_Layers) layer.binding.reset();
    m_Skeleton.reset();
    m_BoneSync.clear();
    m_RootOutput.Unlink();
}

// Called by the constructor and again by every init, so each link, bone-sync entries included,
// names this object as owner.
void CQVSkinObject::SetOwners() {
    m_RootOutput.SetOwner(this);
    m_Master.SetOwner(this);
    for (SkinEventSlot& slot : m_EventSlots) {
        slot.container.SetOwner(this);
        slot.eventActor.SetOwner(this);
    }
    for (BoneSyncEntry& entry : m_BoneSync) entry.link.SetOwner(this);
}

// With no clock the motion clock reads 0.
float CQVSkinObject::ClockTime() const { return m_Clock ? m_Clock->time : 0.0f; }

void CQVSkinObject::InitCommon() {
    SetOwners();
    // The stamp is moved off the current frame so the next UpdateBones builds a pose.
    m_BonesStamp = -1;
    // Layer 0 is given the whole body; SetLayerMask refuses to change it.
    m_Layers[0].bodyPart = kBodyPartAll;
    // Putting the last step behind the clock makes the next StepMotions see a changed time and
    // step at once.
    m_MotionUpdateTime = ClockTime() - kRestartLead;
}

void CQVSkinObject::InitCopy() {
    // The bindings and the skeleton were the source's to keep: the copy
    // makes its own on demand.
    for (SkinMotionLayer& layer : m_Layers) layer.binding.reset();
    m_Skeleton.reset();
    m_RootOutput.Unlink();
    InitCommon();
}

// The table's listed fields come first, then each layer's fields, then every link is pointed at
// the source's target with this object as owner. Bone-sync entries are rebuilt one by one because
// each needs its owner set before its target.
void CQVSkinObject::CopySkinFields(const CQVSkinObject& source) {
    kSkinObjectMessages.Copy(*this, source);
    for (uint32_t i = 0; i < kSkinLayerCount; ++i) m_Layers[i].CopyFieldsFrom(source.m_Layers[i]);
    m_CurrentLayer = 0;
    m_RootOutput.SetTarget(source.m_RootOutput.target);
    m_Master.SetTarget(source.m_Master.target);
    m_BoneSync.clear();
    for (const BoneSyncEntry& from : source.m_BoneSync) {
        BoneSyncEntry& entry = m_BoneSync.emplace_back();
        entry.link.SetOwner(this);
        entry.link.SetTarget(from.link.target);
        entry.bone = from.bone;
    }
    for (uint32_t i = 0; i < kSkinLayerCount; ++i) {
        m_EventSlots[i].container.SetTarget(source.m_EventSlots[i].container.target);
        m_EventSlots[i].eventActor.SetTarget(source.m_EventSlots[i].eventActor.target);
    }
}

// Built from m_Mesh on first use and reused afterwards.
Skeleton* CQVSkinObject::MakeSkeleton() {
    if (!m_Skeleton) m_Skeleton.reset(Mesh_CreateSkeleton(m_Mesh));
    return m_Skeleton.get();
}

// Null when no master is linked or the linked actor is not a skin object.
CQVSkinObject* CQVSkinObject::GetMaster() const { return dynamic_cast<CQVSkinObject*>(m_Master.target); }

// Linear search for an exact name; the first match wins, so a duplicate name hides every later
// entry with it. -1 when absent.
int32_t CQVSkinObject::FindMotion(const std::string& name) const {
    for (size_t i = 0; i < m_Motions.size(); ++i) {
        if (m_Motions[i].name == name) return static_cast<int32_t>(i);
    }
    return -1;
}

// An index of -1, or one past the end after the list shrank, gives null, so every caller treats it
// as no motion.
SkinMotion* CQVSkinObject::MotionOf(const SkinMotionLayer& layer) {
    if (layer.motion < 0 || static_cast<size_t>(layer.motion) >= m_Motions.size()) return nullptr;
    return &m_Motions[static_cast<size_t>(layer.motion)];
}

SkinMotion* CQVSkinObject::SelectedMotion() {
    if (m_SelectedMotion < 0 || static_cast<size_t>(m_SelectedMotion) >= m_Motions.size()) return nullptr;
    return &m_Motions[static_cast<size_t>(m_SelectedMotion)];
}

std::string CQVSkinObject::SelectedName() {
    const SkinMotion* motion = SelectedMotion();
    return motion ? motion->name : std::string();
}

void CQVSkinObject::SetSelectedName(const std::string& name) {
    if (SkinMotion* motion = SelectedMotion()) motion->name = name;
}

float CQVSkinObject::SelectedBlendTime() {
    const SkinMotion* motion = SelectedMotion();
    return motion ? motion->blendTime : 0.0f;
}

void CQVSkinObject::SetSelectedBlendTime(float time) {
    if (SkinMotion* motion = SelectedMotion()) motion->blendTime = time;
}

// A layer outside the eleven is none.
void CQVSkinObject::SetSelectedLayer(uint32_t layer) {
    // A layer of 12, for instance, is stored as kSkinNoLayer.
    if (SkinMotion* motion = SelectedMotion())
        motion->layer = layer < kSkinLayerCount ? static_cast<uint8_t>(layer) : kSkinNoLayer;
}

// Time as a fraction of the motion's length: time 0.5 on a length of 2 gives 0.25. No motion or
// zero length gives 0.
float CQVSkinObject::NormalizedLayerTime() {
    const SkinMotion* motion = MotionOf(CurrentLayer());
    return motion && motion->length != 0.0f ? CurrentLayer().time / motion->length : 0.0f;
}

void CQVSkinObject::SetNormalizedLayerTime(float t) {
    // The inverse: 0.25 on a length of 2 sets time 0.5. With no motion nothing changes.
    if (const SkinMotion* motion = MotionOf(CurrentLayer())) CurrentLayer().time = t * motion->length;
}

// ---------------------------------------------------------------------------
// Motion layers

int CQVSkinObject::SetMotion(const char* text) {
    const uint32_t index = m_CurrentLayer;
    SkinMotionLayer& layer = m_Layers[index];
    // A null or empty name clears an upper layer; on layer 0 it changes nothing and still reports
    // Started.
    if (text == nullptr || *text == '\0') {
        if (index != 0) ClearLayerMotion(layer);
        return static_cast<int>(MotionStart::Started);
    }
    // A copy: a nested send may reuse the block the name came in.
    const std::string name = text;
    const int32_t found = FindMotion(name);
    // Missing leaves the layer exactly as it was.
    if (found < 0) return static_cast<int>(MotionStart::Missing);
    const int32_t previous = layer.motion;
    float start = 0.0f;
    // Automatic sets, which StepLayer makes for loop restarts, play-once endings and queued
    // follow-ups, skip the cross-fade, so a loop never fades into itself. A blend time of 0 also
    // switches at once.
    if (!(layer.flags & LAYER_AUTOMATIC_SET) && m_Motions[static_cast<size_t>(found)].blendTime != 0.0f)
        CrossFade(layer, m_Motions[static_cast<size_t>(found)], found, &start);
    // A follow-up still queued from an earlier transition is dropped: the new request replaces it.
    if (layer.flags & LAYER_TRANSITION) {
        layer.nextMotion.clear();
        layer.flags &= ~LAYER_TRANSITION;
    }
    // Playing "Walk" and asked for "Run", the code looks for "Walk_2_Run". If present it plays
    // now, and "Run" waits in nextMotion.
    const std::string transition = layer.motionName + "_2_" + name;
    if (FindMotion(transition) >= 0) {
        HandleMessage(MSG_SET_MOTION, Args_Of(transition.c_str()));
        // StepLayer's loop branch starts this name when the transition reaches its end instead of
        // looping it.
        layer.nextMotion = name;
        layer.flags |= LAYER_TRANSITION;
        return static_cast<int>(MotionStart::Queued);
    }
    // The plain name and its numbered variants form one pool: with "Idle", "Idle_01" and "Idle_02"
    // present, each of the three can be picked. The search stops at the first missing number, so
    // "Idle_03" is never found without "Idle_02".
    std::vector<int32_t> candidates{found};
    for (int n = 1;; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%02d", n);
        const int32_t variant = FindMotion(name + suffix);
        if (variant < 0) break;
        candidates.push_back(variant);
    }
    layer.motion = candidates[static_cast<size_t>(Random_Next()) % candidates.size()];
    // start is 0, or the time a still-fading copy of the same motion had reached (see CrossFade).
    layer.time = start;
    layer.motionName = name;

    // A killed object still switches motions and still tells its parent, but sends no events to
    // its own containers or event actor.
    const bool killed = (m_Activity & ACTIVITY_KILLED) != 0;
    if (layer.motion != previous) {
        const std::string started = m_Motions[static_cast<size_t>(layer.motion)].name;
        // Only layer 0's changes go to the parent, and not while StepLayer has s_NotifyParent off
        // for a loop restart.
        if (index == 0 && s_NotifyParent && m_Parent != nullptr)
            m_Parent->HandleMessage(MSG_CALLBACK_MOTION_SET, Args_Of(started.c_str()));
        // Routed through HandleMessage so the callback reaches OnMotionEvent, which swaps the
        // layer's event actor.
        if (!killed && (m_SkinFlags & SKIN_EVENT_CONTAINERS))
            HandleMessage(MSG_CALLBACK_MOTION_SET, Args_Of(started.c_str()));
    } else if (!killed) {
        // The same motion index again, from a loop restart or a repeated request, tells the
        // running event actor it looped instead.
        if (CQVActor* actor = m_EventSlots[index].eventActor.target)
            actor->HandleMessage(MSG_ON_ANIMATION_LOOP, nullptr);
    }
    return static_cast<int>(MotionStart::Started);
}

// The playing motion of the layer goes on in the layer above it, fading out.
void CQVSkinObject::CrossFade(SkinMotionLayer& layer, const SkinMotion& motion, int32_t found, float* start) {
    // The current layer's state is copied one layer up, that copy blends towards the pose below
    // and its weight is lerped to 0, while the current layer goes on to start the new motion at
    // full weight.
    const uint32_t index = m_CurrentLayer;
    // Layer 10 has no layer above it: it switches at once.
    if (index + 1 >= kSkinLayerCount) return;
    SkinMotionLayer& upper = m_Layers[index + 1];
    const float blendTime = motion.blendTime;
    float weight = 1.0f;
    // A zero weight above means nothing is fading there, and the fade starts from a weight of 1.
    if (upper.blend != 0.0f) {
        // With the asked motion fading above at weight 0.3, it restarts below from that layer's
        // time, and the outgoing motion takes the upper layer at weight 0.7, so the visible mix
        // barely jumps.
        if (upper.motion == found) {
            // The motion is still fading out above: it is taken back from where it is.
            weight = 1.0f - upper.blend;
            *start = upper.time;
        } else if (upper.blend > kMaxFadeWeight) {
            return;
        }
    }
    // On the same body part the upper binding is reused, switched to blend towards the layer below
    // when the current layer blends before. On another part it is dropped, and UpdateBones builds
    // one for the copied part.
    if (upper.bodyPart == layer.bodyPart) {
        if (layer.BlendMode() == BONE_LAYER_BEFORE)
            BoneLayerBinding_SetBlendMode(upper.binding.get(), BONE_LAYER_TOWARDS);
    } else {
        upper.binding.reset();
    }
    // The copy brings the current layer's motion, time, speed and blend. The copied destination
    // bone-layer bits are then cleared and the index bits set to the upper layer's own.
    upper.CopyFieldsFrom(layer);
    upper.flags = (upper.flags & ~(LAYER_INDEX_MASK | LAYER_DEST_BONE_LAYER_MASK)) |
                  ((index + 1) << LAYER_INDEX_SHIFT);
    upper.SetBlendMode(BONE_LAYER_TOWARDS);
    // Upper layers now need stepping in StepMotions and posing in UpdateBones.
    m_SkinFlags |= SKIN_UPPER_LAYERS;
    // The two blend messages act on the current layer, so it is moved up for them and put back
    // afterwards.
    m_CurrentLayer = index + 1;
    HandleMessage(MSG_SET_LAYER_BLEND_VALUE, Args_Of(&weight));
    // The time is the weight times the blend time, so the fade rate is always one over the blend
    // time: a blend time of 0.5 fades a weight of 1 in 0.5 and a weight of 0.7 in 0.35.
    float lerp[2] = {weight * blendTime, 0.0f};
    HandleMessage(MSG_LERP_LAYER_BLEND_VALUE, Args_Of(lerp));
    // Set only after the lerp, because starting a lerp clears LAYER_FADING_OUT.
    upper.flags |= LAYER_FADING_OUT;
    m_CurrentLayer = index;
}

// The callback carries "_None", so OnMotionEvent stops the layer's event actor and looks for a
// child of that name.
void CQVSkinObject::ClearLayerMotion(SkinMotionLayer& layer) {
    layer.nextMotion.clear();
    layer.motion = -1;
    layer.motionName.clear();
    layer.binding.reset();
    HandleMessage(MSG_CALLBACK_MOTION_SET, Args_Of("_None"));
}

// Layer 0 has no weight of its own and ignores the value. Any set stops a lerp, and only a real
// change drops LAYER_WEIGHT_APPLIED, so UpdateBones pushes the new weight to the binding once.
void CQVSkinObject::SetLayerBlendValue(SkinMotionLayer& layer, float value) {
    if (&layer == &m_Layers[0]) return;
    layer.flags &= ~LAYER_BLENDING;
    if (value != layer.blend) {
        layer.blend = value;
        layer.flags &= ~LAYER_WEIGHT_APPLIED;
    }
}

// With a nonzero time and a different value it starts a lerp that StepLayer advances by blendRate
// per unit of step time: blend 1 to 0 over 0.5 gives rate 2. Otherwise the value is set at once,
// as in SetLayerBlendValue.
void CQVSkinObject::LerpLayerBlendValue(SkinMotionLayer& layer, float time, float value) {
    if (value != layer.blend && time != 0.0f) {
        layer.flags = (layer.flags | LAYER_BLENDING) & ~LAYER_FADING_OUT;
        layer.blendTarget = value;
        // A negative time would drive the value away from its target for ever.
        layer.blendRate = std::fabs((value - layer.blend) / time);
        return;
    }
    layer.flags &= ~LAYER_BLENDING;
    if (value != layer.blend) {
        layer.blend = value;
        layer.flags &= ~LAYER_WEIGHT_APPLIED;
    }
}

// A new part drops the binding, which UpdateBones rebuilds. SKIN_UPPER_LAYERS is then recomputed
// from scratch: set while any upper layer has a nonzero part, cleared when none has.
void CQVSkinObject::SetLayerMask(uint32_t part) {
    if (m_CurrentLayer == 0) return;
    SkinMotionLayer& layer = CurrentLayer();
    layer.binding.reset();
    layer.bodyPart = part;
    const bool used = std::any_of(m_Layers.begin() + 1, m_Layers.end(),
                                  [](const SkinMotionLayer& l) { return l.bodyPart != 0; });
    m_SkinFlags = used ? (m_SkinFlags | SKIN_UPPER_LAYERS) : (m_SkinFlags & ~SKIN_UPPER_LAYERS);
}

// Layer 0 always plays something: "N_Neutral", else the first motion; with
// no motion at all it plays none. The fallback goes to layer 0 whichever
// layer is current.
void CQVSkinObject::EnsureBaseMotion() {
    if (MotionOf(m_Layers[0]) != nullptr) return;
    const uint32_t current = m_CurrentLayer;
    m_CurrentLayer = 0;
    // Sent through HandleMessage so the usual notifications follow; when "N_Neutral" is missing
    // the message answers Missing and the next line falls back to the first motion.
    HandleMessage(MSG_SET_MOTION, Args_Of(kFallbackMotion));
    m_CurrentLayer = current;
    if (MotionOf(m_Layers[0]) == nullptr && !m_Motions.empty()) m_Layers[0].motion = 0;
}

// Advances every layer by the clock time passed since the last step. A slave never steps: at
// render time it borrows its master's matrices.
void CQVSkinObject::StepMotions() {
    if (m_Slave) return;
    ActorClock* clock = m_Clock;
    // A clock that is not manual is brought up to date once per frame; a manual one is read as it
    // stands.
    if (!(clock->flags & CLOCK_MANUAL) && clock->frameStamp != g_FrameNumber) UpdateClock(clock);
    // Unchanged time means no step, so repeated MSG_UPDATE within one clock tick does nothing
    // more.
    if (clock->time == m_MotionUpdateTime) return;
    // The clock's second scale word is the simulation multiplier.
    const float dt = (clock->time - m_MotionUpdateTime) * std::bit_cast<float>(clock->unused);
    m_MotionUpdateTime = clock->time;
    EnsureBaseMotion();
    const uint32_t current = m_CurrentLayer;
    // Without upper layers only layer 0 is stepped.
    const uint32_t stepped = (m_SkinFlags & SKIN_UPPER_LAYERS) ? kSkinLayerCount : 1;
    // StepLayer makes each stepped layer current, so the messages it sends act on that layer; the
    // caller's layer is restored afterwards.
    for (uint32_t i = 0; i < stepped; ++i) StepLayer(i, dt);
    m_CurrentLayer = current;
}

// The blend moves toward its target first, then time advances by dt times speed. Once time reaches
// the motion's length, the play style decides what follows.
void CQVSkinObject::StepLayer(uint32_t index, float dt) {
    m_CurrentLayer = index;
    SkinMotionLayer& layer = m_Layers[index];
    const SkinMotion* motion = MotionOf(layer);
    // A layer with no motion, or a motion with no item, neither blends nor advances.
    if (motion == nullptr || motion->item == nullptr) return;
    const float length = motion->length;
    const uint8_t style = motion->playStyle;
    if (layer.flags & LAYER_BLENDING) {
        layer.flags &= ~LAYER_WEIGHT_APPLIED;
        // Blend 0.4 toward 1 at rate 2 with dt 0.1 becomes 0.6. A step that would pass the target
        // stops on it, which ends the lerp and any fade-out.
        const float step = dt * layer.blendRate;
        if (layer.blend < layer.blendTarget) {
            layer.blend = layer.blend + step >= layer.blendTarget ? layer.blendTarget : layer.blend + step;
        } else if (layer.blend > layer.blendTarget) {
            layer.blend = layer.blend - step <= layer.blendTarget ? layer.blendTarget : layer.blend - step;
        }
        if (layer.blend == layer.blendTarget) layer.flags &= ~(LAYER_BLENDING | LAYER_FADING_OUT);
    }
    // dt 0.02 at speed 1.5 adds 0.03.
    layer.time += dt * layer.speed;
    // Time is never wrapped: a restart through SetMotion sets it again, so any overshoot past the
    // length is dropped.
    if (layer.time < length) return;
    switch (style) {
    case SKIN_PLAY_ONCE:
        // Layer 0 never runs out of motion: its time runs on.
        if (index != 0) {
            layer.flags |= LAYER_AUTOMATIC_SET;
            HandleMessage(MSG_SET_MOTION, nullptr);
            layer.flags &= ~LAYER_AUTOMATIC_SET;
        }
        break;
    case SKIN_PLAY_ONCE_THEN_HOLD:
        // Held on the last frame; MotionVector then reports no movement, since time equals the
        // length.
        layer.time = length;
        break;
    default:
        // A follow-up queued by a transition starts in place of a loop.
        if (!layer.nextMotion.empty()) {
            // Copied because SetMotion rewrites the layer's strings while the name is still in
            // use.
            const std::string next = layer.nextMotion;
            layer.flags |= LAYER_AUTOMATIC_SET;
            HandleMessage(MSG_SET_MOTION, Args_Of(next.c_str()));
            layer.flags &= ~LAYER_AUTOMATIC_SET;
            layer.nextMotion.clear();
        } else {
            // Restarting by name lets SetMotion draw a fresh random variant for each loop.
            const std::string again = layer.motionName;
            s_NotifyParent = false;
            layer.flags |= LAYER_AUTOMATIC_SET;
            HandleMessage(MSG_SET_MOTION, Args_Of(again.c_str()));
            layer.flags &= ~LAYER_AUTOMATIC_SET;
            s_NotifyParent = true;
        }
        // The copy a cross-fade left above the motion that replaced it plays
        // on unseen: its loops are no news for the parent, which would
        // otherwise start its next motion there, on a layer fading away,
        // and leave the one below looping (a dead body rising to die again).
        if (m_Parent != nullptr && !(index != 0 && ((layer.flags & LAYER_FADING_OUT) ||
                                                   (layer.blend == 0.0f && !(layer.flags & LAYER_BLENDING)))))
            Tell(m_Parent, MSG_CALLBACK_SKINLOOPING, index);
        break;
    }
}

// The current layer's root velocity, blended with the layer above while it
// fades out; v comes in as the caller's value.
Vector3 CQVSkinObject::MotionVector(Vector3 v) {
    // With no motion on the layer, v stays the caller's value. A motion held at its end moves
    // nothing at all.
    const SkinMotionLayer& layer = CurrentLayer();
    const SkinMotion* motion = MotionOf(layer);
    if (motion != nullptr) {
        if (layer.time == motion->length) return Vector3(0.0f, 0.0f, 0.0f);
        Motion_GetVelocity(motion->item, &v);
    }
    if (m_CurrentLayer + 1 < kSkinLayerCount) {
        const SkinMotionLayer& upper = m_Layers[m_CurrentLayer + 1];
        const SkinMotion* fading = MotionOf(upper);
        if ((upper.flags & LAYER_FADING_OUT) && fading != nullptr) {
            Vector3 u(0.0f, 0.0f, 0.0f);
            Motion_GetVelocity(fading->item, &u);
            // The fading copy pulls the velocity by its weight: v 2 and u 4 at upper blend 0.25
            // give 2.5, which is then scaled by the current layer's speed.
            v = v + (u - v) * upper.blend;
        }
    }
    return v * layer.speed;
}

// A motion started on the current layer: its event actor stops, the one
// named after the new motion starts.
void CQVSkinObject::OnMotionEvent(const char* name) {
    // Without a container for the layer nothing happens, so ResyncBones must have linked the
    // containers first.
    SkinEventSlot& slot = m_EventSlots[m_CurrentLayer];
    if (slot.container.target == nullptr) return;
    const std::string started = name ? name : "";
    // The old actor is stopped before the new one is looked up, so a restart under the same name
    // stops and then starts the same actor.
    if (CQVActor* old = slot.eventActor.target) old->HandleMessage(MSG_ACTION_STOP_PRE, nullptr);
    CQVActor* container = slot.container.target;
    slot.eventActor.SetTarget(container ? FindChildByName(container, started.c_str()) : nullptr);
    if (CQVActor* actor = slot.eventActor.target) actor->HandleMessage(MSG_ACTION_START_PRE, nullptr);
}

// ---------------------------------------------------------------------------
// Pose, skinning and outputs

void CQVSkinObject::UpdateBones() {
    // Builds this frame's pose once: upper layers first through their body-part bindings, then
    // layer 0 into the bone matrices, then each bone-sync actor gets its bone's matrix. The frame
    // stamp turns later calls in the same frame into no-ops.
    if (m_Slave) return;
    if (m_BonesStamp == static_cast<int32_t>(g_FrameNumber)) return;
    m_BonesStamp = static_cast<int32_t>(g_FrameNumber);
    if (m_SkinFlags & SKIN_UPPER_LAYERS) {
        for (uint32_t i = 1; i < kSkinLayerCount; ++i) {
            SkinMotionLayer& layer = m_Layers[i];
            const SkinMotion* motion = MotionOf(layer);
            if (motion == nullptr || motion->item == nullptr) continue;
            // A binding is made only once the layer has weight, and a fresh one must take the
            // layer's weight, so the applied flag is dropped.
            if (!layer.binding && layer.blend != 0.0f) {
                layer.binding.reset(Skeleton_CreateBodyPartBinding(MakeSkeleton(), layer.bodyPart,
                                                                   layer.DestBoneLayer(), layer.BlendMode()));
                layer.flags &= ~LAYER_WEIGHT_APPLIED;
            }
            // A weight already pushed and still zero skips the layer's motion; a changed weight is
            // pushed once before the motion is applied.
            if (layer.flags & LAYER_WEIGHT_APPLIED) {
                if (layer.blend == 0.0f) continue;
            } else {
                layer.flags |= LAYER_WEIGHT_APPLIED;
                BoneLayerBinding_SetWeight(layer.binding.get(), layer.blend);
            }
            // Applied at the layer's own time, before layer 0's pose is computed below.
            BoneLayerBinding_ApplyMotion(layer.binding.get(), motion->item, layer.time);
        }
    }
    // Also called here so layer 0 has a motion even on a frame that never stepped.
    EnsureBaseMotion();
    // Allocated on demand; MSG_SET_MESH and MSG_CREATE reset it so it is rebuilt for the current
    // mesh.
    if (!m_BoneMatrices) m_BoneMatrices.reset(Mesh_AllocBoneMatrices(m_Mesh));
    Skeleton* skeleton = MakeSkeleton();
    const SkinMotion* base = MotionOf(m_Layers[0]);
    Skeleton_UpdatePose(skeleton, base ? base->item : nullptr, m_BoneMatrices.get(), m_Layers[0].time);
    for (BoneSyncEntry& entry : m_BoneSync) {
        Matrix matrix;
        // Entries whose actor is gone, or whose bone matrix cannot be read, are skipped.
        if (entry.link.target == nullptr ||
            !Bone_GetMatrix(Skeleton_GetBone(skeleton, static_cast<uint32_t>(entry.bone)), &matrix))
            continue;
        entry.link.target->HandleMessage(MSG_SET_LOCAL_MATRIX, Args_Of(&matrix));
    }
}

// A master first steps its motions and builds its pose through its own messages; the mesh is then
// skinned at most once per frame.
void CQVSkinObject::PrepareRender() {
    if (!m_Slave) {
        HandleMessage(MSG_UPDATE, nullptr);
        Tell(this, MSG_UPDATE_BONES, 0);
    }
    // The skin stamp is kept apart from the bone stamp, so posing and skinning are each done once
    // per frame even when both are asked for.
    if (m_SkinStamp == static_cast<int32_t>(g_FrameNumber)) return;
    m_SkinStamp = static_cast<int32_t>(g_FrameNumber);
    const BoneMatrices* matrices = m_BoneMatrices.get();
    const Sphere* sphere = ClippingSphere();
    if (m_Slave) {
        // A slave without a master has no pose of its own and keeps the mesh as it is.
        const CQVSkinObject* master = GetMaster();
        matrices = master ? master->GetBoneMatrices() : nullptr;
        sphere = master ? master->ClippingSphere() : nullptr;
    }
    Mesh_ApplySkin(m_Mesh, matrices, 0, sphere);
}

void CQVSkinObject::UpdateRenderItems() {
    CQVObject::UpdateRenderItems();
    for (SubMeshEntry& entry : m_Entries) {
        if (entry.renderItem == nullptr) continue;
        RenderItem_SetDrawCallback(entry.renderItem, RenderItem_PrepareOwner);
        RenderItem_SetOwner(entry.renderItem, static_cast<CQVActor*>(this));
    }
}

// The output actor is moved only while operational, and before the object's own update runs.
void CQVSkinObject::Update() {
    if ((m_Activity & ACTIVITY_OPERATIONAL) && m_RootOutput.target != nullptr) UpdateRootOutput();
    CQVObject::Update();
}

// The root bone's track of the current layer moves the output actor.
void CQVSkinObject::UpdateRootOutput() {
    // Steps motions first, so the root track is read at this frame's time.
    if (!m_Slave) HandleMessage(MSG_UPDATE, nullptr);
    const SkinMotionLayer& layer = CurrentLayer();
    const SkinMotion* motion = MotionOf(layer);
    if (motion == nullptr) return;
    // Without a root track in the current motion the output actor stays where it is.
    const KeyTrack* track = Motion_FindTrack(motion->item, kRootBone);
    CQVActor* target = m_RootOutput.target;
    if (track == nullptr || target == nullptr) return;
    KeyTrack_EvalRotation(&target->m_Rotation, track, layer.time);
    target->InvalidateTransform();
    KeyTrack_EvalPosition(&target->m_Position, track, layer.time);
    target->InvalidateTransform();
}

void CQVSkinObject::SetClippingSphere(Sphere sphere) {
    m_ClippingSphere = sphere;
    // Marks the sphere as set; the flag is copied with the object but not saved.
    m_HasClippingSphere = true;
}

void CQVSkinObject::SetRootOutput(CQVActor* actor) {
    if (actor == m_RootOutput.target) return;
    // Only the first link pins the root bone; moving to another output actor, or unlinking, leaves
    // the pin as it is.
    if (m_RootOutput.target == nullptr) {
        // The root bone holds its layer-0 pose from now on; its track moves
        // the output actor instead of the mesh.
        Bone* root = Skeleton_FindBone(MakeSkeleton(), kRootBone);
        Bone_SetLayerBlendMode(root, BONE_LAYER_TOWARDS, 0);
        Bone_SetLayerWeight(root, 1.0f, 0);
    }
    m_RootOutput.SetTarget(actor);
}

// Takes the nearest ancestor of class CLASS_SKINOBJECT; with none, the master link is left as it
// was.
void CQVSkinObject::FindMaster() {
    for (CQVActor* ancestor = m_Parent; ancestor != nullptr; ancestor = ancestor->m_Parent) {
        if (ancestor->m_ClassType == CLASS_SKINOBJECT) {
            m_Master.SetTarget(ancestor);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Bone and event actors

int CQVSkinObject::CreateBoneActors(MessageArgs args) {
    // Makes the "Bones" child if missing, then one child of it per track of "N_Neutral" not yet
    // present, then resyncs. Without "N_Neutral" it passes the message on, though the Bones child
    // may already have been made.
    CQVActor* bones = FindChild(kBonesName);
    if (bones == nullptr && g_ActorSystem)
        bones = g_ActorSystem->CreateActor(CLASS_BASE, kBonesName, nullptr, this, ACTOR_ID_ANY, 1, 1);
    const int32_t neutral = FindMotion(kFallbackMotion);
    if (neutral < 0) return CQVObject::HandleMessage(MSG_CREATE_BONESYNC_ACTORS_470, args);
    CQVMotionItem* item = m_Motions[static_cast<size_t>(neutral)].item;
    if (item != nullptr && bones != nullptr && g_ActorSystem) {
        for (const KeyTrack* track : TracksOf(item)) {
            const char* name = KeyTrack_GetName(track);
            if (FindChildByName(bones, name) == nullptr)
                g_ActorSystem->CreateActor(CLASS_BASE, name, nullptr, bones, ACTOR_ID_ANY, 1, 1);
        }
    }
    HandleMessage(MSG_RESYNC_BONES, nullptr);
    return 2;
}

// For each motion, makes its "Activate<layer>" container if missing and, under it, a child named
// after the motion; a motion with no layer goes under "Activate0". Existing children are found by
// name and not made twice.
void CQVSkinObject::CreateEventActors() {
    if (!g_ActorSystem) return;
    for (size_t i = 0; i < m_Motions.size(); ++i) {
        const uint8_t layer = m_Motions[i].layer;
        const std::string name = m_Motions[i].name;
        const std::string containerName = ActivateName(layer == kSkinNoLayer ? 0 : layer);
        CQVActor* container = FindChild(containerName.c_str());
        if (container == nullptr)
            container =
                g_ActorSystem->CreateActor(CLASS_BASE, containerName.c_str(), nullptr, this, ACTOR_ID_ANY, 1, 1);
        if (container != nullptr && FindChildByName(container, name.c_str()) == nullptr)
            g_ActorSystem->CreateActor(CLASS_BASE, name.c_str(), nullptr, container, ACTOR_ID_ANY, 1, 1);
    }
}

// Rebuilds the links from this object's children: the bone-sync list from "Bones" matched against
// N_Neutral's tracks, and each layer's event container and current event actor. Both flags are
// cleared first and set again only when something is found.
int CQVSkinObject::ResyncBones(uint32_t id, MessageArgs args) {
    m_SkinFlags &= ~(SKIN_BONE_SYNC | SKIN_EVENT_CONTAINERS);
    if (CQVActor* bones = FindChild(kBonesName)) {
        const int32_t neutral = FindMotion(kFallbackMotion);
        if (neutral < 0) return CQVObject::HandleMessage(id, args);
        const SkinMotion& motion = m_Motions[static_cast<size_t>(neutral)];
        if (CQVMotionItem* item = motion.item) {
            const Skeleton* skeleton = MakeSkeleton();
            // m_Length takes N_Neutral's length.
            m_Length = motion.length;
            m_BoneSync.clear();
            for (const KeyTrack* track : TracksOf(item)) {
                const char* name = KeyTrack_GetName(track);
                CQVActor* actor = FindChildByName(bones, name);
                if (actor == nullptr) continue;
                BoneSyncEntry& entry = m_BoneSync.emplace_back();
                entry.link.SetOwner(this);
                entry.link.SetTarget(actor);
                // A track whose name has no bone in the skeleton gets -1.
                entry.bone = BoneIndex(skeleton, name);
                m_SkinFlags |= SKIN_BONE_SYNC;
            }
        }
    }
    for (uint32_t i = 0; i < kSkinLayerCount; ++i) {
        SkinEventSlot& slot = m_EventSlots[i];
        CQVActor* container = FindChild(ActivateName(i).c_str());
        slot.container.SetTarget(container);
        if (container == nullptr) continue;
        m_SkinFlags |= SKIN_EVENT_CONTAINERS;
        // The event actor is the container's child named after the layer's current motion, or
        // none.
        slot.eventActor.SetTarget(FindChildByName(container, m_Layers[i].motionName.c_str()));
    }
    return CQVObject::HandleMessage(id, args);
}

// ---------------------------------------------------------------------------
// The motion list

void CQVSkinObject::AddMotion() {
    // The new entry has no item and is not selected; the picker selects entries by name.
    SkinMotion& motion = m_Motions.emplace_back();
    motion.name = "Unassigned Motion";
    m_SelectedMotion = -1;
}

int CQVSkinObject::DeleteMotion() {
    // Releases the library item if nothing else uses it, erases the entry and clears the
    // selection. With nothing selected it answers 0.
    if (SelectedMotion() == nullptr) return 0;
    const auto place = m_Motions.begin() + m_SelectedMotion;
    LibraryItem_DeleteIfUnused(place->item);
    m_Motions.erase(place);
    m_SelectedMotion = -1;
    return 1;
}

bool CQVSkinObject::SetMotionItem(const CQVLibraryItem* item) {
    // Works on the current layer's motion: the old item is released if unused, the new one
    // acquired by the given item's id, and the name and length taken from it. A failed acquire
    // leaves the motion with the new id and no item.
    SkinMotion* motion = CurrentMotion();
    if (motion == nullptr) return false;
    LibraryItem_DeleteIfUnused(motion->item);
    motion->item = nullptr;
    motion->itemId = static_cast<int32_t>(Library_GetItemId(item));
    motion->item = AcquireMotion(motion->itemId);
    if (motion->item == nullptr) return false;
    motion->name = NameAfterPrefix(motion->item);
    motion->length = Motion_GetLength(motion->item);
    return true;
}

// Replaces the whole list with the motions the library's prefix search finds for m_AutoAssignName,
// named after their items and given the name rules' defaults.
int CQVSkinObject::AutoAssignMotions() {
    for (SkinMotion& motion : m_Motions) LibraryItem_DeleteIfUnused(motion.item);
    m_Motions.clear();
    // The current layer is set to play nothing.
    CurrentLayer().motion = -1;
    const std::vector<uint32_t> ids =
        CQVLibrary::Get().FindItemsByPrefix(m_AutoAssignName.c_str(), kAutoAssignPrefixLength, LIBRARY_MOTION);
    m_Motions.resize(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        SkinMotion& motion = m_Motions[i];
        motion.itemId = static_cast<int32_t>(ids[i]);
        motion.item = AcquireMotion(motion.itemId);
        // A failed acquire stops the loop with 0; the entries after it stay empty, with no item.
        if (motion.item == nullptr) return 0;
        motion.name = NameAfterPrefix(motion.item);
        motion.length = Motion_GetLength(motion.item);
        SkinMotion_ApplyNameRules(&motion);
    }
    return 1;
}

// Motion entries of files older than version 68 (and 67) predate the play
// styles and blend times: the name rules give them theirs.
void CQVSkinObject::MendOldMotions(uint32_t version) {
    // The passes run in this order, so a version 60 "N_Die" ends with blend time 0.1 and play
    // style Loop: the second pass resets what the first set, and the name rules give "Die" its
    // blend time alone. A version 67 "N_Die" gets 0.1 and Once Then Hold.
    if (version < 68) {
        for (SkinMotion& motion : m_Motions) {
            if (!NameHas(motion.name, 2, "Die")) continue;
            motion.blendTime = kDieBlendTime;
            motion.playStyle = SKIN_PLAY_ONCE_THEN_HOLD;
        }
    }
    if (version < 67) {
        for (SkinMotion& motion : m_Motions) {
            motion.priority = 0;
            motion.layer = kSkinNoLayer;
            motion.playStyle = SKIN_PLAY_LOOP;
            motion.blendTime = 0.0f;
            SkinMotion_ApplyNameRules(&motion);
        }
    }
}

void CQVSkinObject::LoadResources() {
    // The flag pairs loads with unloads: a second load, or an unload without a load, does nothing.
    if (m_SkinFlags & SKIN_RESOURCES_LOADED) return;
    for (SkinMotion& motion : m_Motions) Library_LoadItem(motion.item);
    m_SkinFlags |= SKIN_RESOURCES_LOADED;
}

void CQVSkinObject::UnloadResources() {
    if (!(m_SkinFlags & SKIN_RESOURCES_LOADED)) return;
    for (SkinMotion& motion : m_Motions) Library_UnloadItem(motion.item);
    m_SkinFlags &= ~SKIN_RESOURCES_LOADED;
}

// Lengths are read from the items. Each upper layer with a body part is then made current and
// given its mask again, which drops its binding and sets SKIN_UPPER_LAYERS, and layer 0 is made
// current at the end.
void CQVSkinObject::Precalculate() {
    for (SkinMotion& motion : m_Motions) motion.length = Motion_GetLength(motion.item);
    for (uint32_t i = 1; i < kSkinLayerCount; ++i) {
        if (m_Layers[i].bodyPart == 0) continue;
        Tell(this, MSG_SET_CURRENT_LAYER, i);
        Tell(this, MSG_SET_LAYER_MASK, m_Layers[i].bodyPart);
    }
    Tell(this, MSG_SET_CURRENT_LAYER, 0);
    // A slave finds its master before the resync.
    if (m_Slave) FindMaster();
    HandleMessage(MSG_RESYNC_BONES, nullptr);
}

// ---------------------------------------------------------------------------
// Messages

int CQVSkinObject::HandleMessage(uint32_t id, MessageArgs args) {
    // Sheet rows come first; when no row ends the message the switch runs, and most cases then
    // fall through to CQVObject's handler.
    if (const RowResult row = kSkinObjectMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_INIT_NEW:
        InitCommon();
        break;
    case MSG_INIT_LOAD:
        InitCommon();
        // With no actor system the version is taken as the highest, so nothing is mended.
        MendOldMotions(g_ActorSystem ? g_ActorSystem->GetLoadVersion() : ~0u);
        break;
    case MSG_INIT_COPY:
        InitCopy();
        break;
    case MSG_CREATE:
        // Copying from another skin object clears the loaded flag so LoadResources runs again for
        // the copied motions, and drops the matrices so they are rebuilt for this mesh.
        if (auto* source = dynamic_cast<CQVSkinObject*>(Args_Pointer<CQVActor>(id, args)); source && source != this) {
            CopySkinFields(*source);
            m_SkinFlags &= ~SKIN_RESOURCES_LOADED;
            m_BoneMatrices.reset();
            HandleMessage(MSG_LOAD_RESOURCES, nullptr);
        }
        break;
    case MSG_LOAD_RESOURCES:
        LoadResources();
        break;
    case MSG_UNLOAD_RESOURCES:
        UnloadResources();
        break;
    case MSG_KILL:
        m_Activity |= ACTIVITY_KILLED;
        break;
    case MSG_START:
    case MSG_ACTION_START:
    case MSG_SET_VISIBLE:
        // Re-basing the motion clock keeps the time spent inactive from being stepped in one jump.
        m_MotionUpdateTime = ClockTime() - kRestartLead;
        break;
    case MSG_SET_MESH:
        // Rebuilt for the new mesh on demand.
        m_BoneMatrices.reset();
        break;
    case MSG_PRECALCULATE:
        Precalculate();
        break;
    case MSG_INVALID_ACTORPOINTER: {
        const ActorLink* link = Args_Pointer<ActorLink>(id, args);
        // Only the bone-sync entry whose own link is reported invalid is removed.
        m_BoneSync.remove_if([link](const BoneSyncEntry& entry) { return &entry.link == link; });
        break;
    }
    case MSG_UPDATE:
        StepMotions();
        break;
    case MSG_SET_MOTION: {
        const int started = SetMotion(Args_Text(args));
        // Missing answers 0 and Queued 1 without the base handler; Started goes on to it.
        if (started == static_cast<int>(MotionStart::Missing)) return 0;
        if (started == static_cast<int>(MotionStart::Queued)) return 1;
        break;
    }
    case MSG_BLENDMOTION: {
        // The layer index is read at byte 128, and the name from the bytes before it, cut at the
        // first zero or at the end of the argument block, whichever comes first.
        const uint32_t layer = Args_Get<uint32_t>(args, 128);
        if (layer >= kSkinLayerCount || !args.Holds(0, 1)) break;
        const size_t room = std::min<size_t>(args.Size(), 128);
        const char* text = reinterpret_cast<const char*>(args.Data());
        const std::string name(text, strnlen(text, room));
        const uint32_t previous = m_CurrentLayer;
        m_CurrentLayer = layer;
        HandleMessage(MSG_SET_MOTION, Args_Of(name.c_str()));
        m_CurrentLayer = previous;
        break;
    }
    case MSG_SET_CURRENT_LAYER: {
        const uint32_t layer = Args_Get<uint32_t>(args);
        // A layer out of range is ignored and the current one kept.
        if (layer < kSkinLayerCount) m_CurrentLayer = layer;
        break;
    }
    case MSG_GET_CURRENT_TIME:
        // The row answered the layer's time: the mesh actor is passed over.
        return CQVActor::HandleMessage(id, args);
    case MSG_GET_MOTION_VECTOR:
        // The argument carries the fallback velocity in and the result out.
        Args_Answer(args, MotionVector(Args_Get<Vector3>(args)));
        break;
    case MSG_SET_LAYER_DEST_BONE_LAYER: {
        SkinMotionLayer& layer = CurrentLayer();
        // A new destination bone layer drops the binding, which UpdateBones remakes with it.
        layer.binding.reset();
        layer.flags =
            (layer.flags & ~LAYER_DEST_BONE_LAYER_MASK) | (Args_Get<uint32_t>(args) & LAYER_DEST_BONE_LAYER_MASK);
        break;
    }
    case MSG_SET_LAYER_MASK:
        SetLayerMask(Args_Get<uint32_t>(args));
        break;
    case MSG_SET_LAYER_BLEND_VALUE:
        SetLayerBlendValue(CurrentLayer(), Args_Get<float>(args));
        break;
    case MSG_LERP_LAYER_BLEND_VALUE:
        LerpLayerBlendValue(CurrentLayer(), Args_Get<float>(args), Args_Get<float>(args, 4));
        break;
    case MSG_IS_TRANSITION_PLAYING:
        Args_Answer<uint32_t>(args, (CurrentLayer().flags & LAYER_TRANSITION) ? 1 : 0);
        break;
    case MSG_CALLBACK_MOTION_SET:
        OnMotionEvent(Args_Text(args));
        break;
    case MSG_UPDATE_BONES:
        UpdateBones();
        break;
    case MSG_GET_BONE: {
        const Bone* bone = Skeleton_FindBone(MakeSkeleton(), Args_Pointer<const char>(id, args));
        // The bone pointer, possibly null, is written back into the argument block, and 1 is
        // answered without the base handler.
        Args_Set(args, sizeof(void*), bone);
        return 1;
    }
    case MSG_CREATE_BONESYNC_ACTORS_470:
        return CreateBoneActors(args);
    case MSG_CREATE_BONESYNC_ACTORS_471:
        CreateEventActors();
        return 2;
    case MSG_RESYNC_BONES:
        return ResyncBones(id, args);
    case MSG_SET_MOTIONSTRINGLIST_447: {
        // Every motion with the picked name is started and selected; with duplicates the last one
        // stays selected.
        const std::string name = Args_TextOr(args);
        for (size_t i = 0; i < m_Motions.size(); ++i) {
            if (m_Motions[i].name != name) continue;
            HandleMessage(MSG_SET_MOTION, Args_Of(name.c_str()));
            m_SelectedMotion = static_cast<int32_t>(i);
        }
        break;
    }
    case MSG_SET_MOTIONSTRINGLIST_448:
        // The shared list is refilled from this object's motions and copied out to the caller's
        // vector.
        if (auto* out = Args_Pointer<std::vector<std::string>>(id, args)) {
            std::vector<std::string>& names = SharedMotionNames();
            names.clear();
            for (const SkinMotion& motion : m_Motions) names.push_back(motion.name);
            *out = names;
        }
        break;
    case MSG_ADD_MOTION:
        AddMotion();
        break;
    case MSG_DELETE_MOTION:
        if (!DeleteMotion()) return 0;
        break;
    case MSG_SKIN_DELETE_ALL_MOTIONS:
        // Every layer's index then matches no motion, so each plays nothing until a new one is
        // set.
        m_Motions.clear();
        m_SelectedMotion = -1;
        break;
    case MSG_AUTOASSIGN_MOTIONS:
        if (!AutoAssignMotions()) return 0;
        break;
    default:
        break;
    }
    return CQVObject::HandleMessage(id, args);
}

// ---------------------------------------------------------------------------
// Actor files

int CQVSkinObject::Serialize(CQVActorArchive* archive, uint32_t flags) {
    // After the base record: from version 1 the slave flag, a reserved word, the motion count and
    // one record per motion; from version 42 a reserved word, a layer count and the layer records.
    // Reading and writing run the same calls, in the archive's direction.
    if (!CQVObject::Serialize(archive, flags)) return 0;
    const uint32_t version = archive->version;
    const bool reading = archive->direction == ARCHIVE_READING;
    if (version >= 1) {
        uint32_t reserved = 0;
        archive->SerializeDword(&m_Slave);
        archive->SerializeDword(&reserved);
        // The count is held to the records the rest of the file can hold.
        uint32_t count = static_cast<uint32_t>(m_Motions.size());
        if (!archive->SerializeCount(&count, version >= 37 ? kStoredNamedMotionSize : kStoredMotionSize)) return 0;
        if (reading) {
            m_Motions.clear();
            m_Motions.resize(count);
        }
        for (SkinMotion& motion : m_Motions) {
            archive->SerializeDword(&motion.itemId);
            archive->SerializeDword(&motion.blendTime);
            // The four bytes go through a local array, so on reading they are unpacked after the
            // call.
            uint8_t bytes[4] = {motion.priority, motion.layer, motion.playStyle, motion.spare};
            archive->SerializeBytes(bytes, 4);
            if (version >= 37) archive->SerializeString(motion.name);
            if (!reading) continue;
            motion.priority = bytes[0];
            motion.layer = bytes[1];
            motion.playStyle = bytes[2];
            motion.spare = bytes[3];
            // Items are acquired by id on reading; before version 37 the name comes from the item.
            motion.item = AcquireMotion(motion.itemId);
            if (motion.item != nullptr && version < 37) motion.name = NameAfterPrefix(motion.item);
        }
    }
    if (version >= 42) {
        uint32_t reserved = 0;
        archive->SerializeDword(&reserved);
        // Eleven records are written while upper layers are in use, otherwise only layer 0's.
        uint32_t count = (m_SkinFlags & SKIN_UPPER_LAYERS) ? kSkinLayerCount : 1;
        if (!archive->SerializeCount(&count, 4)) return 0;
        SkinMotionLayer dropped;
        for (uint32_t i = 0; i < count && !archive->HasFailed(); ++i) {
            // Records past the eleventh are read and dropped.
            SkinMotionLayer& layer = i < kSkinLayerCount ? m_Layers[i] : dropped;
            archive->SerializeDword(&layer.bodyPart);
            // A layer with body part 0 is stored as that one word; on reading, its other fields
            // keep their values.
            if (layer.bodyPart == 0) continue;
            archive->SerializeDword(&layer.motion);
            archive->SerializeString(layer.motionName);
            archive->SerializeString(layer.nextMotion);
            archive->SerializeDword(&layer.speed);
            archive->SerializeDword(&layer.time);
            // Of the flags only the transition bit is stored.
            uint32_t transition = (layer.flags & LAYER_TRANSITION) ? 1 : 0;
            archive->SerializeDword(&transition);
            if (reading)
                layer.flags = transition ? (layer.flags | LAYER_TRANSITION) : (layer.flags & ~LAYER_TRANSITION);
        }
        if (reading) {
            // A motion index past the list plays nothing.
            for (SkinMotionLayer& layer : m_Layers) {
                if (MotionOf(layer) == nullptr) layer.motion = -1;
            }
        }
    }
    // Any failed read or write along the way answers 0.
    return archive->HasFailed() ? 0 : 1;
}

void CQVSkinObject::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_SKINOBJECT];
    record.Define("SkinObject", "SkinObject", {CLASS_BASE, CLASS_OBJECT, CLASS_SKINOBJECT});
    kSkinObjectMessages.AddSheet(record);
    // The speed is shown in percent.
    for (PropertyDesc& row : record.properties) {
        // A stored speed of 0.5 is shown as 50.
        if (row.setMessage == MSG_SET_MOTION_SPEED) row.scale = 100.0f;
    }
}
