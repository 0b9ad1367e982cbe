/*
 * Runs a spawn point actor: an editable sheet of properties, a weighted list of template actors to
 * copy, and the code that clones them. A spawn request goes through PlaceSpawned, which gates on
 * the point's interval and maximum count, has SpawnOne draw an entry from this point's list or an
 * extern point's list, then clones the template at the point or one of its children and runs the
 * spawn scripts and notifications. The entries' spawnedCount, m_SpawnCounter and m_LastSpawnTime
 * are shared by these steps, and GiveBack undoes a draw whose clone is refused. A Warp point
 * instead gets a collision box that moves master characters touching it onto the point.
 */
#include "actors/gameplay/SpawnPoint.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Archive.h"
#include "kernel/base/FrameTime.h"
#include "kernel/base/Random.h"
#include "kernel/base/Work.h"

#include <algorithm>
#include <numbers>

namespace {

// Each row ties a set and get message pair to a field or to the selected entry. Then runs a method
// after the field is stored, and StoredBy stores through a setter instead. In the choice strings,
// labels alternate with their values.
constexpr MessageRow kSpawnPointRows[] = {
    SheetRow("Spawn Point Properties", PROP_TITLE),
    FieldRow<&CQVSpawnPoint::m_Type>(MSG_SET_SPAWNPOINT_TYPE, MSG_GET_SPAWNPOINT_TYPE,
                                     "Type:|Placeholder|0|Player Start Position|1|Spawn|2|Warp|3|", PROP_CHOICE)
        .Then<&CQVSpawnPoint::ApplyType>(),
    BoolRow<&CQVSpawnPoint::m_UseSpawnBox>(MSG_SET_USE_SPAWN_BOX, MSG_GET_USE_SPAWN_BOX, "Use Spawn Box:", PROP_CHECK),
    SheetRow("Set Box Width, Height and Depth.", PROP_SEPARATOR),
    FieldRow<&CQVSpawnPoint::m_SpawnBox>(MSG_SET_SPAWN_BOX, MSG_GET_SPAWN_BOX, "Value:", PROP_VECTOR),
    BoolRow<&CQVSpawnPoint::m_SpawnOnStartGame>(MSG_SET_SPAWN_ON_START_GAME, MSG_GET_SPAWN_ON_START_GAME,
                                                "Spawn On Start Game:", PROP_CHECK),
    FieldRow<&CQVSpawnPoint::m_MinInterval>(MSG_SET_MIN_SPAWN_TIME, MSG_GET_MIN_SPAWN_TIME,
                                            "Min Spawn Time Interval:", PROP_TIME),
    SheetRow("Max total objects to spawn.", PROP_SEPARATOR),
    FieldRow<&CQVSpawnPoint::m_MaxCount>(MSG_SET_SPAWN_MAX_COUNT, MSG_GET_SPAWN_MAX_COUNT, "Count:", PROP_UINT),
    SheetRow("Set Non Spawn Procent", PROP_SEPARATOR),
    FieldRow<&CQVSpawnPoint::m_NonSpawnPercent>(MSG_SET_NON_SPAWN_PERCENT, MSG_GET_NON_SPAWN_PERCENT, "Procent:",
                                                PROP_UINT)
        .StoredBy<&CQVSpawnPoint::SetNonSpawnPercent>(),
    SheetRow("Spawn Objects Properties", PROP_TITLE),
    SheetRow("Add Game Objects To Spawn.", PROP_SEPARATOR),
    SheetRow("Add:", PROP_ACTOR, MSG_SPAWN_ADD_ENTRY, MSG_SPAWN_GET_ENTRY),
    SheetRow("Select:", PROP_PICKER, MSG_SPAWN_SELECT_ENTRY, MSG_SPAWN_ENTRY_NAMES),
    SheetRow("Delete Selected:|Delete|", PROP_BUTTON, MSG_SPAWN_DELETE_ENTRY),
    SheetRow("Set Random Weight, Max Count.", PROP_SEPARATOR),
    FieldRow<&CQVSpawnPoint::SelectedEntry, &SpawnEntry::weight>(MSG_SET_SPAWN_ENTRY_WEIGHT,
                                                                 MSG_GET_SPAWN_ENTRY_WEIGHT, "Weight:", PROP_UINT)
        .StoredBy<&CQVSpawnPoint::SetSelectedWeight>(),
    FieldRow<&CQVSpawnPoint::SelectedEntry, &SpawnEntry::maxCount>(MSG_SET_SPAWN_ENTRY_MAX_COUNT,
                                                                   MSG_GET_SPAWN_ENTRY_MAX_COUNT, "Count:", PROP_UINT),
    FieldRow<&CQVSpawnPoint::SelectedEntry, &SpawnEntry::type>(MSG_SET_SPAWN_ENTRY_TYPE, MSG_GET_SPAWN_ENTRY_TYPE,
                                                               "Type:|Spawn|0|Only Set Position|1|", PROP_CHOICE),
    SheetRow("Use Of Extern Spawn Point Objects", PROP_TITLE),
    BoolRow<&CQVSpawnPoint::m_UseExtern>(MSG_SET_USE_EXTERN_SPAWN_OBJECT, MSG_GET_USE_EXTERN_SPAWN_OBJECT,
                                         "Use Extern Spawn Objects:", PROP_CHECK)
        .Then<&CQVSpawnPoint::ForgetExternUnlessUsed>(),
    SheetRow("Select Extern Spawn Point", PROP_SEPARATOR),
    ReferenceRow<&CQVSpawnPoint::m_ExternPath>(MSG_SET_EXTERN_SPAWN_ACTOR, MSG_GET_EXTERN_SPAWN_ACTOR, "Pick:",
                                               PROP_ACTOR),
    FieldRow<&CQVSpawnPoint::m_SpawnCounter>(MSG_SET_SPAWN_COUNTER, MSG_GET_SPAWN_COUNTER),
};

// Besides the rows, CopiedFields names m_LastSpawnTime, the entries, the selection and m_Reserved
// for Copy, which MSG_CREATE uses.
constexpr MessageTable kSpawnPointMessages{
    kSpawnPointRows, CopiedFields<&CQVSpawnPoint::m_LastSpawnTime, &CQVSpawnPoint::m_Entries,
                                  &CQVSpawnPoint::m_Selected, &CQVSpawnPoint::m_Reserved>()};

// The highest entry weight; both the sheet setter and loading clamp to it.
constexpr uint32_t kMaxWeight = 100;
constexpr float kCharacterLift = 40.0f; // a character stands this far above the marker
// Half the edge of the Warp collision cube, so the cube is 200 units a side.
constexpr float kWarpHalfSize = 100.0f;
// Tested on the partner's flags in MSG_COLLISION_EVENT.
constexpr uint32_t COLOBJ_CHARACTER_BODY = 0x20; // the subtype bit of a character's body

// An actor reference in a block: the actor, then its name.
constexpr size_t kReferenceName = sizeof(CQVActor*);

// The answer puts a null actor pointer first and writes the name after it, so the sheet gets only
// the path.
void AnswerReference(MessageArgs args, const std::string& name) {
    Args_Set<uintptr_t>(args, 0, 0);
    Args_AnswerText(args, kReferenceName, name);
}

// The block is passed by the address of this parameter, so it lives only for the duration of this
// call.
void SendRecursive(CQVActor* actor, uint32_t message, MessageArgs block) {
    RecursiveCommandArgs command{message, &block};
    actor->HandleMessage(MSG_RECURSIVE_COMMAND, Args_Of(&command));
}

// The fewest bytes one stored entry takes at a file version.
uint32_t StoredEntryMinSize(uint32_t version) {
    // For example, version 33 gives 12 + 4 + 4 + 4 = 24 bytes, and version 59 or later gives 28.
    uint32_t size = 12;  // legacy name length, legacy word, weight
    if (version >= 23) size += 4;
    if (version >= 24) size += 4;
    if (version >= 33) size += 4;
    if (version >= 59) size += 4;
    return size;
}

}  // namespace

CQVSpawnPoint::CQVSpawnPoint() { m_ClassType = CLASS_SPAWN_POINT; }

// Does nothing when no entry is selected; 0 becomes 1 and 250 becomes 100.
void CQVSpawnPoint::SetSelectedWeight(uint32_t weight) {
    if (SpawnEntry* entry = SelectedEntry()) entry->weight = std::clamp(weight, 1u, kMaxWeight);
}

// Above 100 is stored as 100, which makes every draw give up.
void CQVSpawnPoint::SetNonSpawnPercent(uint32_t percent) { m_NonSpawnPercent = std::min(percent, 100u); }

// Rebuilds the collision objects from m_Type while the actor is out of its draw group: any type
// but Warp ends with none, and Warp gets one box that sends and receives.
void CQVSpawnPoint::ApplyType() {
    DrawGroupLeave leave(this);
    if (m_Type != SPAWN_POINT_WARP) {
        m_ColObjs.clear();
        return;
    }
    ColObj box;
    box.name = "Player Col";
    box.type = COLOBJ_BOX;
    box.fill = 7;
    box.physique = 0;
    box.boxMin = Vector3(-kWarpHalfSize, -kWarpHalfSize, -kWarpHalfSize);
    box.boxMax = Vector3(kWarpHalfSize, kWarpHalfSize, kWarpHalfSize);
    box.groups = 1;
    box.groupsReceive = 1;
    box.groupsExclude = 0;
    box.hitEffectGroup = 0;
    box.flags = COLOBJ_ACTIVE | COLOBJ_SENDS | COLOBJ_RECEIVES;
    box.owner = this;
    m_ColObjs.push_back(box);
}

// Turning extern use off drops the picked path.
void CQVSpawnPoint::ForgetExternUnlessUsed() {
    if (!m_UseExtern) m_ExternPath.clear();
}

// Returns an empty draw when the interval has not passed, the point is at its maximum count or the
// list is empty. For example, with weights 3 and 1 where the second entry is at its max count,
// only the first holds tickets. With a non-spawn percent of 25, residues 0 to 24 of 100 give up
// after the draw, and the counts stay untouched.
SpawnDraw CQVSpawnPoint::SpawnOne() {
    RefreshClock(this);
    if (m_Clock->time < m_LastSpawnTime + m_MinInterval || m_SpawnCounter >= m_MaxCount || m_Entries.empty()) {
        return {};
    }
    uint32_t index = 0;
    if (m_Entries.size() == 1 && m_NonSpawnPercent == 0) {
        // One entry and no chance to give up: no draw.
        if (m_Entries[0].spawnedCount >= m_Entries[0].maxCount) return {};
    } else {
        // Each entry that may still spawn holds its weight in tickets. A
        // level may give a point a long list, gone through at every spawn.
        Work_Add(m_Entries.size() / WORK_DRAW_ENTRIES_PER_UNIT);
        RandomBag tickets;
        for (uint32_t i = 0; i < m_Entries.size(); ++i) {
            if (m_Entries[i].spawnedCount < m_Entries[i].maxCount) tickets.Add(i, m_Entries[i].weight);
        }
        if (tickets.Empty()) return {};
        index = tickets.Draw();
        if (m_NonSpawnPercent > 0 && static_cast<uint32_t>(Random_Next()) % 100 < m_NonSpawnPercent) return {};
    }
    // The entry counts the attempt even when its path finds nothing.
    ++m_Entries[index].spawnedCount;
    CQVActor* chosen = CQVActorSystem::FindActorByPath(m_Entries[index].name.c_str(), nullptr);
    // Only a template that was found raises the point's total.
    if (chosen) ++m_SpawnCounter;
    return {chosen, index};
}

// Undoes SpawnOne's two counts, and neither goes below zero. An entry index out of range lowers
// only the total.
void CQVSpawnPoint::GiveBack(uint32_t entry) {
    if (m_SpawnCounter > 0) --m_SpawnCounter;
    if (entry < m_Entries.size() && m_Entries[entry].spawnedCount > 0) --m_Entries[entry].spawnedCount;
}

// The template's name first picks this point or a matching listed child. Otherwise the choice is
// random over the children plus the point itself: with 3 children, r = 3 picks the point, as does
// a null child.
CQVActor* CQVSpawnPoint::PlacementReference(const CQVActor* chosen) {
    if (m_Children.empty() || m_Name == chosen->m_Name) return this;
    if (CQVActor* named = FindListedChild(chosen->m_Name)) return named;
    const size_t r = static_cast<size_t>(Random_Next()) % (m_Children.size() + 1);
    return r < m_Children.size() && m_Children[r] ? m_Children[r] : this;
}

// The point's own interval and maximum gate the spawn even when the draw uses an extern point's
// list and counters.
CQVActor* CQVSpawnPoint::PlaceSpawned() {
    RefreshClock(this);
    if (m_Clock->time < m_LastSpawnTime + m_MinInterval || m_SpawnCounter >= m_MaxCount) return nullptr;
    // The Spawn Point whose list and counters the draw used.
    CQVSpawnPoint* drawer = this;
    if (m_UseExtern) {
        CQVActor* source = CQVActorSystem::FindActorByPath(m_ExternPath.c_str(), nullptr);
        // A path that leads to nothing, or to an actor other than a Spawn Point, spawns nothing.
        if (source == nullptr || source->m_ClassType != CLASS_SPAWN_POINT) return nullptr;
        drawer = static_cast<CQVSpawnPoint*>(source);
    }
    const SpawnDraw draw = drawer->SpawnOne();
    // A point that uses an extern list applies its own non-spawn percent after the source point's
    // draw.
    if (m_UseExtern && m_NonSpawnPercent > 0 && static_cast<uint32_t>(Random_Next()) % 100 < m_NonSpawnPercent) {
        return nullptr;
    }
    CQVActor* chosen = draw.chosen;
    if (chosen == nullptr || g_ActorSystem == nullptr) return nullptr;
    // A copy that is refused, as one the world has no room or depth for or
    // one that would lie inside its template, is no spawn: the counters it
    // took are given back. The draw's Spawn Point is looked up again, as
    // the clone's handlers may have deleted it.
    const uint32_t drawerId = drawer->m_Id;
    // The id and birth stamp together tell whether the same actor still holds the id.
    const uint64_t drawerBorn = drawer->m_Born;
    const auto refused = [&] {
        CQVActor* again = CQVActorSystem::GetActorById(drawerId);
        if (again == drawer && again->m_Born == drawerBorn) drawer->GiveBack(draw.entry);
        return nullptr;
    };
    CQVActor* reference = PlacementReference(chosen);
    Vector3 offset(0.0f, 0.0f, 0.0f);
    if (m_UseSpawnBox) {
        // Each axis is offset by a random factor times half the box size along that axis.
        offset.x = Random_SignedUnit() * m_SpawnBox.x * 0.5f;
        offset.y = Random_SignedUnit() * m_SpawnBox.y * 0.5f;
        offset.z = Random_SignedUnit() * m_SpawnBox.z * 0.5f;
    }

    CQVActor* clone = nullptr;
    if (chosen->m_ClassType == CLASS_CHARACTER) {
        // Characters are cloned under the scenery actor, not under the reference, so their
        // position is set in world coordinates.
        clone = g_ActorSystem->CloneActor(chosen, CQVActorSystem::GetActorById(ACTOR_ID_SCENERY), 1);
        if (clone == nullptr) return refused();
        SendRecursive(clone, MSG_LOAD_RESOURCES, nullptr);
        // A character stands above the marker and faces back along its z axis.
        const Matrix& world = reference->GetWorldMatrix();
        Vector3 position = reference->GetWorldPosition() + Vector3(0.0f, kCharacterLift, 0.0f);
        if (m_UseSpawnBox) {
            Vector3 turned;
            // The offset is turned by the reference's rotation only, so the box's axes follow the
            // marker.
            Vec3_TransformNormal(&turned, offset, world);
            position = position + turned;
        }
        clone->SendValue(MSG_SET_POSITION, position);
        const Vector3 axisZ(world.m[2][0], world.m[2][1], world.m[2][2]);
        // Adding pi to the heading of the z axis faces the character the opposite way.
        clone->SendValue(MSG_SET_ROT_Y_3D0, Vec3_GetHeading(axisZ) + std::numbers::pi_v<float>);
    } else {
        // Other actors are cloned under the reference, and their offset is then added to their
        // position. The transform is rebuilt so the world matrix holds that position before the
        // scripts run.
        clone = g_ActorSystem->CloneActor(chosen, reference, 1);
        if (clone == nullptr) return refused();
        SendRecursive(clone, MSG_LOAD_RESOURCES, nullptr);
        if (m_UseSpawnBox) clone->SendValue(MSG_POSITION_ADD, offset);
        clone->InvalidateTransform();
        clone->UpdateWorldMatrix();
    }

    // The scripts may delete the clone: it is looked up again after them.
    const uint32_t cloneId = clone->m_Id;
    // Each later step looks the clone up again and is skipped once the clone is gone.
    clone->HandleMessage(MSG_INVALIDATE_OLDPOSITION, nullptr);
    RunScriptsBoundTo(MSG_ON_SPAWN_ACTOR, clone);
    if ((clone = CQVActorSystem::GetActorById(cloneId))) clone->HandleMessage(MSG_ON_SPAWNED, nullptr);
    if ((clone = CQVActorSystem::GetActorById(cloneId))) SendRecursive(clone, MSG_SPAWN_NOTIFY, Args_Of(&m_Id));
    if ((clone = CQVActorSystem::GetActorById(cloneId))) SendRecursive(clone, MSG_LOAD_RESOURCES, nullptr);

    // The time is read again after the scripts, and the spawn is stamped at that time.
    RefreshClock(this);
    m_LastSpawnTime = m_Clock->time;
    // With an extern list, SpawnOne raised the source point's total, so this point's total is
    // raised here to enforce its own maximum.
    if (m_UseExtern) ++m_SpawnCounter;
    // Null when a script or handler deleted the clone.
    return CQVActorSystem::GetActorById(cloneId);
}

// Zeroes the character's movement, puts it at this point and sets its movements by name; the two
// float pairs are passed as they stand.
void CQVSpawnPoint::Warp(CQVActor* character) {
    character->SendValue(MSG_SET_DELTA_POSITION, Vector3(0.0f, 0.0f, 0.0f));
    character->HandleMessage(MSG_INVALIDATE_OLDPOSITION, nullptr);
    character->SendValue(MSG_SET_POSITION, GetWorldPosition());
    character->HandleMessage(MSG_SET_MOVEMENT_34D, Args_Of("Gethit0"));
    character->HandleMessage(MSG_SET_NEXT_MOVEMENT, Args_Of("Neutral"));
    const float gamma[2] = {300.0f, 1.0f};
    character->HandleMessage(MSG_CHANGE_CPGAMMARADD, Args_Of(gamma));
    const float health[2] = {-10.0f, 0.0f};
    character->HandleMessage(MSG_CHANGE_CPHEALTH, Args_Of(health));
}

// The table answers its own messages first, and a row that ends the message returns the row's
// result. Every other message goes through the switch and then always reaches the base class.
int CQVSpawnPoint::HandleMessage(uint32_t id, MessageArgs args) {
    if (const RowResult row = kSpawnPointMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_SPAWN_SELECT_ENTRY: {
        const std::string name = Args_TextOr(args);
        // With duplicate names the first entry wins, and an unknown name leaves the selection
        // unchanged.
        for (size_t i = 0; i < m_Entries.size(); ++i) {
            if (m_Entries[i].name == name) {
                m_Selected = static_cast<uint32_t>(i);
                break;
            }
        }
        break;
    }
    case MSG_SPAWN_ENTRY_NAMES:
        if (auto* names = Args_Pointer<std::vector<std::string>>(id, args)) {
            names->clear();
            for (const SpawnEntry& entry : m_Entries) names->push_back(entry.name);
        }
        break;
    case MSG_SPAWN_ADD_ENTRY: {
        // The new entry keeps its default fields, takes the name found after the reference's actor
        // pointer, and becomes the selected entry.
        SpawnEntry& entry = m_Entries.emplace_back();
        entry.name = Args_TextOr(args, kReferenceName);
        m_Selected = static_cast<uint32_t>(m_Entries.size() - 1);
        break;
    }
    case MSG_SPAWN_GET_ENTRY:
        if (const SpawnEntry* entry = SelectedEntry()) AnswerReference(args, entry->name);
        break;
    case MSG_SPAWN_DELETE_ENTRY:
        // m_Selected keeps its index, so the entry that followed becomes the selected one.
        if (SelectedEntry()) m_Entries.erase(m_Entries.begin() + m_Selected);
        break;
    case MSG_SPAWN:
    case MSG_ACTION_START:
        PlaceSpawned();
        break;
    case MSG_START_GAME:
        // Sending MSG_SPAWN makes the start of the game take the same path as any other spawn
        // request.
        if (m_Type == SPAWN_POINT_SPAWN && m_SpawnOnStartGame) HandleMessage(MSG_SPAWN, nullptr);
        break;
    case MSG_PRECALCULATE:
        // The first request after the level starts spawns at once.
        RefreshClock(this);
        // For example, with an interval of 5 at time 100 this stores 95, and 100 < 95 + 5 is
        // false, so the spawn goes ahead.
        m_LastSpawnTime = m_Clock->time - m_MinInterval;
        break;
    case MSG_CREATE: {
        // Copies only from another Spawn Point.
        const CQVActor* source = Args_Pointer<CQVActor>(id, args);
        if (source && source->m_ClassType == CLASS_SPAWN_POINT) kSpawnPointMessages.Copy(*this, *source);
        break;
    }
    case MSG_COLLISION_EVENT: {
        const ColObj* partner = Args_Pointer<ColObj>(id, args);
        CQVActor* character = partner ? partner->owner : nullptr;
        // Warps only a master character, and only when the collision object that touched the box
        // is that character's body.
        if (m_Type == SPAWN_POINT_WARP && character && character->m_ClassType == CLASS_CHARACTER &&
            (character->m_Flags & ACTOR_MASTER) && (partner->flags & COLOBJ_CHARACTER_BODY)) {
            Warp(character);
        }
        break;
    }
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

// The count comes first. When reading, the list is rebuilt with default entries, so fields that an
// older version lacks keep their defaults.
int CQVSpawnPoint::SerializeEntries(CQVActorArchive* archive) {
    const uint32_t version = archive->version;
    const bool reading = archive->direction == ARCHIVE_READING;
    uint32_t count = static_cast<uint32_t>(m_Entries.size());
    // The minimum entry size for the file's version goes with the count.
    if (!archive->SerializeCount(&count, StoredEntryMinSize(version))) return 0;
    if (reading) {
        m_Entries.clear();
        m_Entries.resize(count);
    }
    for (SpawnEntry& entry : m_Entries) {
        archive->SerializeString(entry.legacyName);
        archive->SerializeDword(&entry.legacyWord);
        archive->SerializeDword(&entry.weight);
        if (version >= 23) archive->SerializeDword(&entry.maxCount);
        if (version >= 24) archive->SerializeDword(&entry.type);
        if (version >= 33) archive->SerializeDword(&entry.spawnedCount);
        if (version >= 59) archive->SerializeString(entry.name);
        // A weight beyond the sheet's range would outweigh every other entry.
        if (reading) entry.weight = std::min(entry.weight, kMaxWeight);
        // Stops at the first failed entry.
        if (archive->HasFailed()) return 0;
    }
    return 1;
}

// Fields are read and written in this exact order, which is not the order of their versions:
// m_MaxCount follows the extern path. Reordering the fields would break existing files.
int CQVSpawnPoint::Serialize(CQVActorArchive* archive, uint32_t flags) {
    if (!CQVActor::Serialize(archive, flags)) return 0;
    const uint32_t version = archive->version;
    const bool reading = archive->direction == ARCHIVE_READING;
    if (version >= 1) {
        archive->SerializeDword(&m_Type);
        archive->SerializeDword(&m_UseSpawnBox);
        archive->SerializeDwords(&m_SpawnBox, 3);
    }
    if (version >= 8) {
        if (!SerializeEntries(archive)) return 0;
        archive->SerializeDword(&m_NonSpawnPercent);
        // Two reserved words are written as zeros and discarded when read.
        uint32_t reserved[2] = {0, 0};
        archive->SerializeDwords(reserved, 2);
    }
    if (version >= 19) {
        archive->SerializeDword(&m_SpawnOnStartGame);
    } else if (reading) {
        // Files older than version 19 always spawn when the game starts.
        m_SpawnOnStartGame = 1;
    }
    if (version >= 20) archive->SerializeDword(&m_MinInterval);
    if (version >= 23) archive->SerializeDword(&m_Reserved);
    if (version >= 34) archive->SerializeDword(&m_UseExtern);
    if (version >= 59) archive->SerializeString(m_ExternPath);
    if (version >= 33) archive->SerializeDword(&m_MaxCount);
    if (version >= 32) archive->SerializeDword(&m_LastSpawnTime);
    if (version >= 33) archive->SerializeDword(&m_SpawnCounter);
    return archive->HasFailed() ? 0 : 1;
}

// Defines the class with its parents and adds the table's rows to the property sheet.
void CQVSpawnPoint::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_SPAWN_POINT];
    record.Define("Spawn Point", "Spawn Point", {CLASS_BASE, CLASS_SPAWN_POINT});
    kSpawnPointMessages.AddSheet(record);
}
