/*
 * Draws a library mesh and plays its frame animation. Each sub-mesh shape gets an entry holding
 * its material, Z offset and render item. Each update advances the time by the chosen style, makes
 * any missing render items and queues every item with the current frame and alpha. SetMesh and
 * OnInitLoad size the entries to the mesh, take each material from the mesh or the stored id
 * (falling back to kObjectFallbackMaterial), and rebuild the collision objects generated from the
 * mesh's shapes. Changing the mesh, a material or a Z offset releases the render items, so they
 * are made again later.
 */
#include "actors/scene/Object.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Archive.h"
#include "kernel/base/FrameTime.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "services/mesh/MeshAccess.h"
#include "services/mesh/MeshService.h"
#include "services/render/Lights.h"
#include "services/render/Material.h"
#include "services/render/Render.h"
#include "services/render/RenderQueue.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The animation runs in seconds; every mesh reports 30 frames a second.
constexpr float kFrameRate = 30.0f;
// One frame in seconds. In LengthOf, a mesh of 31 frames lasts 30 × 1/30 = 1 second.
constexpr float kFrameTime = 1.0f / 30.0f;
// Just below the end: the stored time stays below the length.
constexpr float kEndEpsilon = 1e-9f;
// Used instead of kEndEpsilon when a back-and-forth style turns at the end.
constexpr float kTurnEpsilon = 2e-9f;

// Rows that change what is drawn run a follow-up: a Z offset releases the render items, a style
// change resets the animation, and a set time is held below the length.
constexpr MessageRow kObjectRows[] = {
    SheetRow("Mesh Object Properties", PROP_TITLE),
    FieldRow<&CQVObject::m_Mesh>(MSG_SET_MESH, MSG_GET_MESH, "Mesh:", PROP_MESH).StoredBy<&CQVObject::SetMesh>(),
    SheetRow("Sub Mesh Material", PROP_SEPARATOR),
    SheetRow("Material:", PROP_MATERIAL, MSG_SET_MATERIAL_1C0, MSG_GET_MATERIAL),
    FieldRow<&CQVObject::ActiveEntry, &SubMeshEntry::zOffset>(MSG_SET_ZOFFSET, MSG_GET_ZOFFSET, "Z-Offset:|cm|",
                                                              PROP_REAL)
        .Then<&CQVObject::ReleaseRenderItems>(),
    FlagRow<&CQVObject::m_Activity>(MSG_SET_VISIBLE, MSG_GET_VISIBLE_1C9, ACTIVITY_ENABLED, "Visible:", PROP_CHECK),
    FlagRow<&CQVObject::m_ObjectFlags>(MSG_SET_SYNC_COLLISION, MSG_GET_SYNC_COLLISION, OBJECT_SYNC_COLLISION,
                                       "MeshSync Collision:", PROP_CHECK),
    FlagRow<&CQVObject::m_ObjectFlags>(MSG_SET_SYNC_MATERIAL, MSG_GET_SYNC_MATERIAL, OBJECT_SYNC_MATERIAL,
                                       "MeshSync Material:", PROP_CHECK),
    SheetRow("Animated Mesh Object Properties", PROP_TITLE),
    SheetRow("Animation Style", PROP_SEPARATOR),
    FieldRow<&CQVObject::m_Style>(MSG_SET_MESH_ANIMATION_STYLE_1C4, MSG_SET_MESH_ANIMATION_STYLE_1C5,
                                  "Style:|Forward Once|0|Backward Once|1|Forward->Backward Once|2|Forward Loop|3|"
                                  "Backward Loop|4|Forward<->Backward Loop|5|",
                                  PROP_CHOICE)
        .Then<&CQVObject::ResetAnimation>(),
    FieldRow<&CQVObject::m_Speed>(MSG_SET_ANIMATION_SPEED, MSG_GET_ANIMATION_SPEED, "Speed:|%|", PROP_REAL),
    SheetRow("Initial Animation State", PROP_SEPARATOR),
    FlagRow<&CQVObject::m_ObjectFlags>(MSG_SET_INITIAL_MESH_ANIMATION_PLAYING_1C6,
                                       MSG_SET_INITIAL_MESH_ANIMATION_PLAYING_1C7, OBJECT_INITIAL_PLAYING,
                                       "Playing:", PROP_CHECK),
    SheetRow("Play Animation|Play|", PROP_BUTTON, MSG_ANIMATION_PLAY),
    SheetRow("Stop Animation|Stop|", PROP_BUTTON, MSG_ANIMATION_STOP),
    SheetRow("Reset Animation|Reset|", PROP_BUTTON, MSG_ANIMATION_RESET),
    // The time stays below the length.
    FieldRow<&CQVObject::m_Time>(MSG_SET_CURRENT_TIME, MSG_GET_CURRENT_TIME).Then<&CQVObject::KeepTimeInside>(),
    MemberRow<&CQVObject::NormalizedTime, &CQVObject::SetNormalizedTime>(MSG_SET_CURRENT_NORMALIZED_TIME,
                                                                         MSG_GET_CURRENT_NORMALIZED_TIME)
        .Returns(1),
    FieldRow<&CQVObject::m_Length>(0, MSG_GET_TOTAL_TIME),
    MemberRow<&CQVObject::SubsetCount>(0, MSG_GET_SUBSET_COUNT),
    // An index past the entries would leave the Z-offset rows pointing at no entry: it is refused.
    FieldRow<&CQVObject::m_ActiveSubset>(MSG_SET_ACTIVE_SUBSET, MSG_GET_ACTIVE_SUBSET)
        .StoredBy<&CQVObject::SetActiveSubset>(),
};

// OnCreate copies the entries and the flags by hand.
constexpr MessageTable kObjectMessages{
    kObjectRows, CopiedFields<&CQVObject::m_MeshId, &CQVObject::m_Direction, &CQVObject::m_Alpha,
                              &CQVObject::m_WorldScale>()};

// Both acquire helpers look a library item up by id and kind; callers treat a null result as not
// found.
CQVMeshItem* AcquireMesh(uint32_t id) {
    return static_cast<CQVMeshItem*>(CQVLibrary::Get().AcquireItem(id, LIBRARY_MESH, 0, 0));
}

CQVMaterialItem* AcquireMaterial(uint32_t id) {
    return static_cast<CQVMaterialItem*>(CQVLibrary::Get().AcquireItem(id, LIBRARY_MATERIAL, 0, 0));
}

// A mesh without frames (none, or a record that stores no count) has no
// animation: length 0, never below.
float LengthOf(CQVMeshItem* mesh) {
    const uint32_t frames = Mesh_GetFrameCount(mesh);
    // A mesh of n frames spans n − 1 frame steps: 2 frames give 1/30 second, and 1 frame gives 0.
    return frames > 1 ? static_cast<float>(frames - 1) * kFrameTime : 0.0f;
}

// A stored Bool word.
void SerializeFlag(CQVActorArchive* archive, uint32_t& word, uint32_t mask) {
    // The bit is stored as a whole word, 0 or 1. On reading, any non-zero word sets the bit and
    // zero clears it; other bits are untouched.
    uint32_t value = (word & mask) ? 1 : 0;
    archive->SerializeDword(&value);
    if (archive->direction == ARCHIVE_READING) word = value ? (word | mask) : (word & ~mask);
}

}  // namespace

// ---------------------------------------------------------------------------
// SubMeshEntry

SubMeshEntry::SubMeshEntry(SubMeshEntry&& other) noexcept
    : material(std::exchange(other.material, nullptr)),
      materialId(other.materialId),
      zOffset(other.zOffset),
      renderItem(std::exchange(other.renderItem, nullptr)) {}

// Releases this entry's material and render item before taking the other's, and leaves the other
// holding neither, so each item is released by whichever entry ends up with it.
SubMeshEntry& SubMeshEntry::operator=(SubMeshEntry&& other) noexcept {
    if (this != &other) {
        ReleaseMaterial();
        ReleaseRenderItem();
        material = std::exchange(other.material, nullptr);
        materialId = other.materialId;
        zOffset = other.zOffset;
        renderItem = std::exchange(other.renderItem, nullptr);
    }
    return *this;
}

// Destruction releases both, so clearing or shrinking m_Entries frees their materials and render
// items.
SubMeshEntry::~SubMeshEntry() {
    ReleaseMaterial();
    ReleaseRenderItem();
}

void SubMeshEntry::ReleaseMaterial() {
    // The material goes back to the library, which deletes it only when unused.
    if (material != nullptr) LibraryItem_DeleteIfUnused(material);
    material = nullptr;
}

void SubMeshEntry::ReleaseRenderItem() {
    if (renderItem != nullptr) {
        CQVRender::Get().DestroyRenderItem(renderItem);
    }
    renderItem = nullptr;
}

// ---------------------------------------------------------------------------
// CQVObject

CQVObject::CQVObject() {
    m_ClassType = CLASS_OBJECT;
    // A new object starts visible: the enabled bit is the Visible row's flag.
    m_Activity |= ACTIVITY_ENABLED;
}

CQVObject::~CQVObject() {
    // The render items hold the world matrix by reference: they go first.
    m_Entries.clear();
    // The mesh goes back to the mesh service only after the entries are gone.
    if (m_Mesh) CQVMeshService::Get().ReleaseMesh(m_Mesh);
    m_Mesh = nullptr;
}

// Forward-starting styles, the back-and-forth ones included, begin at time 0 going forward.
// Backward styles begin at the end going backward. Any other style value leaves time and direction
// as they are.
void CQVObject::ResetAnimation() {
    switch (m_Style) {
    case OBJECT_STYLE_FORWARD_ONCE:
    case OBJECT_STYLE_PING_PONG_ONCE:
    case OBJECT_STYLE_FORWARD_LOOP:
    case OBJECT_STYLE_PING_PONG_LOOP:
        m_Direction = 0;
        m_Time = 0.0f;
        break;
    case OBJECT_STYLE_BACKWARD_ONCE:
    case OBJECT_STYLE_BACKWARD_LOOP:
        m_Direction = 1;
        m_Time = m_Length - kEndEpsilon;
        break;
    default:
        break;
    }
}

void CQVObject::AdvanceAnimation(float dt) {
    // Nothing moves unless the length is greater than zero and the animation is playing; a NaN
    // length also fails the test.
    if (!(m_Length > 0.0f) || !(m_ObjectFlags & OBJECT_PLAYING)) return;
    // Direction 0 runs forward, and any other value runs backward, by the clock's delta times
    // m_Speed.
    if (m_Direction == 0) {
        m_Time += dt * m_Speed;
    } else {
        m_Time -= dt * m_Speed;
    }
    // Example for a forward loop of length 1: time 0.9 plus a step of 0.3 gives 1.2, which wraps
    // to 0.2 and sends the loop message.
    if (m_Time >= m_Length) {
        switch (m_Style) {
        case OBJECT_STYLE_FORWARD_ONCE:
            m_Time = m_Length - kEndEpsilon;
            m_ObjectFlags &= ~OBJECT_PLAYING;
            // The end and loop messages go through this actor's own HandleMessage, so they also
            // reach the base actor.
            HandleMessage(MSG_ON_MESH_ANIMATION_END, nullptr);
            break;
        case OBJECT_STYLE_PING_PONG_ONCE:
        case OBJECT_STYLE_PING_PONG_LOOP:
            // Back-and-forth styles turn at the end and run backward from just below it; only a
            // later pass through the start ends or loops them.
            m_Direction = 1;
            m_Time = m_Length - kTurnEpsilon;
            break;
        case OBJECT_STYLE_FORWARD_LOOP:
            m_Time -= m_Length;
            // A frame longer than two loops lands at the start.
            if (m_Time >= m_Length) m_Time = 0.0f;
            HandleMessage(MSG_ON_MESH_ANIMATION_LOOP, nullptr);
            break;
        default:
            break;
        }
    } else if (m_Time < 0.0f) {
        switch (m_Style) {
        case OBJECT_STYLE_BACKWARD_ONCE:
            m_Time = 0.0f;
            m_ObjectFlags &= ~OBJECT_PLAYING;
            HandleMessage(MSG_ON_MESH_ANIMATION_END, nullptr);
            break;
        case OBJECT_STYLE_PING_PONG_ONCE:
            // A once-only back-and-forth ends at the start, facing forward again, and stops
            // playing.
            m_ObjectFlags &= ~OBJECT_PLAYING;
            m_Direction = 0;
            m_Time = 0.0f;
            HandleMessage(MSG_ON_MESH_ANIMATION_END, nullptr);
            break;
        case OBJECT_STYLE_BACKWARD_LOOP:
            // A backward loop jumps from the start back to the end.
            m_Time = m_Length - kEndEpsilon;
            HandleMessage(MSG_ON_MESH_ANIMATION_LOOP, nullptr);
            break;
        case OBJECT_STYLE_PING_PONG_LOOP:
            m_Direction = 0;
            m_Time = kEndEpsilon;
            HandleMessage(MSG_ON_MESH_ANIMATION_LOOP, nullptr);
            break;
        default:
            break;
        }
    }
}

void CQVObject::Update() {
    // Only an actor that is both operational and visible advances, builds render items and queues
    // them; the base update runs either way.
    if ((m_Activity & (ACTIVITY_OPERATIONAL | ACTIVITY_ENABLED)) == (ACTIVITY_OPERATIONAL | ACTIVITY_ENABLED)) {
        ActorClock* clock = m_Clock;
        if (!(clock->flags & CLOCK_MANUAL) && clock->frameStamp != g_FrameNumber) UpdateClock(clock);
        AdvanceAnimation(clock->dt);
        if (!(m_Flags & ACTOR_WORLD_VALID)) UpdateWorldMatrix();
        // Render items are made lazily. Only the first entry is checked; when it has none, as
        // after ReleaseRenderItems, every missing item is created.
        if (m_Mesh && !m_Entries.empty() && m_Entries[0].renderItem == nullptr) UpdateRenderItems();
        // The renderer gets a frame number: a time of 0.5 seconds is frame 15.
        const float frame = kFrameRate * m_Time;
        // An entry whose render item could not be made is not drawn.
        for (SubMeshEntry& entry : m_Entries) {
            if (entry.renderItem != nullptr) CQVRender::Get().QueueRenderItem(entry.renderItem, frame, m_Alpha);
        }
    }
    CQVActor::Update();
}

void CQVObject::UpdateRenderItems() {
    for (uint32_t i = 0; i < m_Entries.size(); ++i) {
        SubMeshEntry& entry = m_Entries[i];
        if (entry.renderItem == nullptr)
            entry.renderItem =
                CQVRender::Get().CreateRenderItem(m_Mesh, i, entry.material, &m_World, m_Id, entry.zOffset);
    }
    if (!(m_Flags & ACTOR_WORLD_VALID)) UpdateWorldMatrix();
    // Unless the scale is fixed, the world scale is the longest of the world matrix's three basis
    // columns. A matrix scaling x by 2 and y and z by 1 gives 2, and each render item's radius is
    // scaled by it.
    if (!(m_Flags & ACTOR_WORLD_SCALE_FIXED)) {
        float largest = 0.0f;
        for (int column = 0; column < 3; ++column) {
            const float length = std::sqrt(m_World.m[0][column] * m_World.m[0][column] +
                                           m_World.m[1][column] * m_World.m[1][column] +
                                           m_World.m[2][column] * m_World.m[2][column]);
            largest = std::max(largest, length);
        }
        m_WorldScale = largest;
    }
    for (SubMeshEntry& entry : m_Entries) RenderItem_SetRadiusScale(entry.renderItem, m_WorldScale);
}

void CQVObject::ReleaseRenderItems() {
    for (SubMeshEntry& entry : m_Entries) entry.ReleaseRenderItem();
}

void CQVObject::AcquireEntryMaterial(uint32_t i, bool useMeshMaterial) {
    // Out-of-range indices are ignored. With useMeshMaterial the id comes from the mesh's shape
    // parameter; otherwise the stored id is kept.
    if (i >= m_Entries.size()) return;
    SubMeshEntry& entry = m_Entries[i];
    if (useMeshMaterial) entry.materialId = Mesh_GetShapeParam(m_Mesh, i);
    CQVMaterialItem* material = AcquireMaterial(entry.materialId);
    // An id with no material falls back to kObjectFallbackMaterial, and the entry's id is changed
    // to match.
    if (material == nullptr) {
        entry.materialId = kObjectFallbackMaterial;
        material = AcquireMaterial(kObjectFallbackMaterial);
    }
    // The old material is released only when a different one replaces it.
    if (material != entry.material) entry.ReleaseMaterial();
    entry.material = material;
}

void CQVObject::RemoveMeshColObjs() {
    // Only generated objects are removed; collision objects without COLOBJ_GENERATED stay.
    std::erase_if(m_ColObjs, [](const ColObj& object) { return (object.flags & COLOBJ_GENERATED) != 0; });
}

void CQVObject::BuildMeshColObjs() {
    // Does nothing unless MeshSync Collision is on.
    if (!(m_ObjectFlags & OBJECT_SYNC_COLLISION)) return;
    for (uint32_t i = 0; i < m_Entries.size(); ++i) {
        const uint32_t type = Mesh_GetShapeType(m_Mesh, i);
        // Shapes whose type is outside the collision range, and ray points, get no object.
        if (type < COLOBJ_SPHERE || type > COLOBJ_MESH_LAST || type == COLOBJ_RAY_POINT) continue;
        const CQVMaterialItem* material = m_Entries[i].material;
        ColObj object;
        object.name.clear();
        object.flags = COLOBJ_ACTIVE | COLOBJ_BLOCKS;
        object.groups = 1;
        object.groupsReceive = 1;
        object.groupsExclude = 0;
        object.reserved1 = 0;
        object.reserved2 = 0;
        object.type = type;
        object.physique = Material_GetCollisionMaterial(material);
        object.fill = 7;
        object.meshItem = m_MeshId;
        // A sphere stores its centre in boxMin and its radius three times in boxMax, and names no
        // sub-mesh.
        if (type == COLOBJ_SPHERE) {
            Sphere sphere{};
            Mesh_GetShapeSphere(m_Mesh, i, &sphere);
            object.boxMin = sphere.centre;
            object.boxMax = Vector3(sphere.radius, sphere.radius, sphere.radius);
            object.meshSubset = COLOBJ_NO_MESH;
        } else if (type == COLOBJ_BOX || type == COLOBJ_BOX_RECOMPUTE) {
            Box box{};
            Mesh_GetShapeBox(m_Mesh, i, &box);
            object.boxMin = box.min;
            object.boxMax = box.max;
            object.meshSubset = i;
        } else {
            object.boxMin = Vector3(0.0f, 0.0f, 0.0f);
            object.boxMax = Vector3(0.0f, 0.0f, 0.0f);
            object.meshSubset = i;
        }
        m_ColObjs.push_back(std::move(object));
        // The hit effect group, the generated mark, the owner and the derived groups are set on
        // the copy in the list.
        ColObj& stored = m_ColObjs.back();
        stored.hitEffectGroup = Material_GetCollisionFlags(material);
        stored.flags |= COLOBJ_GENERATED;
        stored.owner = this;
        stored.UpdateDerivedGroups(m_ClassType);
    }
}

// Releases the render items and the old mesh, then acquires the new mesh again by its library id.
// A null mesh leaves no mesh and a length of 0, and returns false with the entries untouched.
bool CQVObject::SetMesh(CQVMeshItem* mesh) {
    ReleaseRenderItems();
    if (m_Mesh) CQVMeshService::Get().ReleaseMesh(m_Mesh);
    m_Mesh = nullptr;
    m_MeshId = Library_GetItemId(mesh);
    m_Mesh = mesh ? AcquireMesh(m_MeshId) : nullptr;
    m_Length = LengthOf(m_Mesh);
    if (m_Mesh == nullptr) return false;

    for (SubMeshEntry& entry : m_Entries) entry.ReleaseMaterial();
    // The entries follow the mesh's shape count, and every entry's material is fetched again from
    // the mesh below.
    m_Entries.resize(Mesh_GetShapeCount(m_Mesh));

    // The draw group's collision list points into the collision objects,
    // which are about to change: the actor leaves it and comes back after.
    const bool listed = (m_Flags & ACTOR_IN_DRAWGROUP) != 0;
    if (g_ActorSystem) g_ActorSystem->RemoveFromDrawGroup(this, 0);
    for (uint32_t i = 0; i < m_Entries.size(); ++i) AcquireEntryMaterial(i, true);
    RemoveMeshColObjs();
    HandleMessage(MSG_OBJECT_BUILD_MESH_COLLISION, nullptr);
    if (listed && g_ActorSystem) g_ActorSystem->AddToDrawGroup(this, 0);

    // The active subset returns to 0 because the old index may not exist in the new mesh.
    m_ActiveSubset = 0;
    ReleaseRenderItems();
    return true;
}

SubMeshEntry* CQVObject::ActiveEntry() {
    // Null when the active subset is past the entries, for example after a mesh with fewer shapes.
    return m_ActiveSubset < m_Entries.size() ? &m_Entries[m_ActiveSubset] : nullptr;
}

bool CQVObject::SetActiveSubset(uint32_t index) {
    // A refused index returns false and leaves the active subset unchanged.
    if (index >= m_Entries.size()) return false;
    m_ActiveSubset = index;
    return true;
}

void CQVObject::KeepTimeInside() {
    // Only the upper end is checked; a time below 0 is left as it is.
    if (m_Time >= m_Length) m_Time = m_Length - kEndEpsilon;
}

// A mesh without frames is at its start.
float CQVObject::NormalizedTime() const { return m_Length > 0.0f ? m_Time / m_Length : 0.0f; }

void CQVObject::SetNormalizedTime(float t) {
    // Example: with length 2, t = 0.25 gives a time of 0.5. t = 1 lands on the end, which
    // KeepTimeInside then pulls back.
    m_Time = m_Length * t;
    KeepTimeInside();
}

int CQVObject::HandleMessage(uint32_t id, MessageArgs args) {
    CQVLibrary& library = CQVLibrary::Get();
    if (const RowResult row = kObjectMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_START:
    case MSG_ACTION_START: {
        uint32_t on = 1;
        // Start shows the object through the Visible row, so the table's handling of that message
        // applies.
        HandleMessage(MSG_SET_VISIBLE, Args_Of(&on));
        ActorClock* clock = m_Clock;
        if (!(clock->flags & CLOCK_MANUAL) && clock->frameStamp != g_FrameNumber) UpdateClock(clock);
        // Restarted only when it was drawn in the frame before.
        if (clock->previousTime == m_LastUpdateTime) {
            HandleMessage(MSG_ANIMATION_RESET, nullptr);
            HandleMessage(MSG_ANIMATION_PLAY, nullptr);
        }
        break;
    }
    case MSG_STOP:
    case MSG_ACTION_STOP_POST:
    case MSG_KILL_POST:
        // Stop hides the object only when it is visible.
        if (IsVisible()) {
            uint32_t off = 0;
            HandleMessage(MSG_SET_VISIBLE, Args_Of(&off));
        }
        break;
    case MSG_INIT_LOAD:
        OnInitLoad();
        break;
    case MSG_SET_RESOURCE: {
        const char* name = Args_Text(args);
        // Sets the mesh by library name. A missing or unknown name returns 0 before the base actor
        // sees the message.
        CQVLibraryItem* item = (name) ? library.FindItem(name, LIBRARY_MESH) : nullptr;
        if (item == nullptr) return 0;
        CQVMeshItem* mesh = static_cast<CQVMeshItem*>(item);
        HandleMessage(MSG_SET_MESH, Args_Of(&mesh));
        return 1;
    }
    case MSG_CALCULATE_AABOX: {
        // Grows the box passed in by each sub-mesh's bounds, transformed into world space, then
        // writes it back, so callers can collect one box over several actors.
        Box box = Args_Get<Box>(args);
        if (!(m_Flags & ACTOR_WORLD_VALID)) UpdateWorldMatrix();
        for (uint32_t i = 0; i < m_Entries.size(); ++i) {
            const Box bounds = Mesh_ComputeBounds(m_Mesh, i, nullptr);
            Vector3 min, max;
            Box_Transform(&min, &max, bounds.min, bounds.max, m_World);
            box.min = Vector3(std::min(box.min.x, min.x), std::min(box.min.y, min.y), std::min(box.min.z, min.z));
            box.max = Vector3(std::max(box.max.x, max.x), std::max(box.max.y, max.y), std::max(box.max.z, max.z));
        }
        Args_Set(args, 0, box);
        break;
    }
    case MSG_PRECALCULATE:
        // The length is recomputed from the current mesh.
        m_Length = LengthOf(m_Mesh);
        break;
    case MSG_START_GAME:
        // Game start plays the animation only when Initial Playing is set.
        if (m_ObjectFlags & OBJECT_INITIAL_PLAYING) HandleMessage(MSG_ANIMATION_PLAY, nullptr);
        break;
    case MSG_CREATE: {
        const int made = OnCreate(Args_Pointer<CQVActor>(id, args));
        // A failed creation returns 0, and the base actor never sees MSG_CREATE.
        if (!made) return 0;
        break;
    }
    case MSG_CALC_ACTION_TIME_CB: {
        // A stopped animation (speed 0) never ends and adds no time.
        if (m_Speed != 0.0f) {
            // The action lasts at least one pass at this speed: length 2 at speed 0.5 gives 4
            // seconds, which replaces a smaller value in the argument.
            const float own = m_Length / m_Speed;
            if (own > Args_Get<float>(args)) Args_Set(args, 0, own);
        }
        break;
    }
    case MSG_ACTION_START_VALUE:
    case MSG_ACTION_STOP_VALUE:
    case MSG_KILL_VALUE:
        // The value messages set the alpha passed with each queued render item.
        m_Alpha = Args_Get<float>(args);
        break;
    case MSG_ACTION_STOP:
    case MSG_KILL:
        // Collision is switched off only when there are collision objects and collision is on.
        if (!m_ColObjs.empty() && (m_Flags & ACTOR_COLLISION_ENABLED)) {
            uint32_t off = 0;
            HandleMessage(MSG_SET_COLLISION_ENABLE, Args_Of(&off));
        }
        break;
    case MSG_LOAD_RESOURCES:
        // OBJECT_LOADED keeps the mesh and materials from being loaded twice; unloading clears it.
        if (!(m_ObjectFlags & OBJECT_LOADED)) {
            if (m_Mesh) Library_LoadItem(m_Mesh);
            for (SubMeshEntry& entry : m_Entries) {
                if (entry.material) Library_LoadItem(entry.material);
            }
            m_ObjectFlags |= OBJECT_LOADED;
        }
        // A mesh object makes its render items with its resources, not at
        // its first draw: the load prepares the draws of the items there
        // are, so the level's first frames build nothing in the driver. (The
        // classes built on it make theirs, and what goes with them, when
        // first drawn.)
        if (m_ClassType == CLASS_OBJECT && m_Mesh && !m_Entries.empty() && m_Entries[0].renderItem == nullptr)
            UpdateRenderItems();
        break;
    case MSG_UNLOAD_RESOURCES:
        if (m_ObjectFlags & OBJECT_LOADED) {
            if (m_Mesh) Library_UnloadItem(m_Mesh);
            for (SubMeshEntry& entry : m_Entries) {
                if (entry.material) Library_UnloadItem(entry.material);
            }
            m_ObjectFlags &= ~OBJECT_LOADED;
        }
        break;
    case MSG_ANIMATION_PLAY:
        m_ObjectFlags |= OBJECT_PLAYING;
        break;
    case MSG_ANIMATION_STOP:
        m_ObjectFlags &= ~OBJECT_PLAYING;
        break;
    case MSG_ANIMATION_RESET:
        ResetAnimation();
        break;
    case MSG_SET_MATERIAL_1BF: {
        // Applies one material, by name, to every entry and releases the render items so they are
        // rebuilt with it. An unknown name changes nothing.
        const char* name = Args_Text(args);
        CQVLibraryItem* item = (name) ? library.FindItem(name, LIBRARY_MATERIAL) : nullptr;
        if (item == nullptr) break;
        ReleaseRenderItems();
        for (SubMeshEntry& entry : m_Entries) {
            if (entry.material != item) entry.ReleaseMaterial();
            entry.material = static_cast<CQVMaterialItem*>(item);
            entry.materialId = Library_GetItemId(item);
        }
        break;
    }
    case MSG_SET_MATERIAL_1C0: {
        // The entry index follows the item pointer in the arguments, at offset sizeof(void*). An
        // index past the entries, or an item with no material, returns 0.
        const uint32_t index = Args_Get<uint32_t>(args, sizeof(void*));
        if (index >= m_Entries.size()) return 0;
        SubMeshEntry& entry = m_Entries[index];
        CQVLibraryItem* item = Args_Pointer<CQVLibraryItem>(id, args);
        entry.ReleaseMaterial();
        entry.ReleaseRenderItem();
        entry.materialId = Library_GetItemId(item);
        entry.material = AcquireMaterial(entry.materialId);
        if (entry.material == nullptr) return 0;
        ReleaseRenderItems();
        break;
    }
    case MSG_GET_MATERIAL: {
        const uint32_t index = Args_Get<uint32_t>(args, sizeof(void*));
        // The pointer is written only when the index is valid and the arguments have room for it.
        if (index < m_Entries.size() && args.Holds(0, sizeof(void*))) Args_Set(args, 0, m_Entries[index].material);
        break;
    }
    case MSG_OBJECT_BUILD_MESH_COLLISION:
        BuildMeshColObjs();
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

void CQVObject::OnInitLoad() {
    const uint32_t version = g_ActorSystem ? g_ActorSystem->GetLoadVersion() : 1;
    // Files before 14 get speed 30 and visibility. The step at 47 then scales that speed by 1/30,
    // giving 1.
    if (version < 14) {
        m_Speed = 30.0f;
        m_Activity |= ACTIVITY_ENABLED;
    }
    if (version < 44) {
        // Files before 44 turn MeshSync Collision on and drop their stored collision objects; the
        // build at the end generates new ones.
        m_ObjectFlags |= OBJECT_SYNC_COLLISION;
        m_ColObjs.clear();
    }
    if (version < 47) m_Speed *= kFrameTime;

    if (m_Mesh) CQVMeshService::Get().ReleaseMesh(m_Mesh);
    // The mesh is acquired again by the loaded id, or the fallback mesh is used when that id finds
    // nothing.
    m_Mesh = AcquireMesh(m_MeshId);
    if (m_Mesh == nullptr) {
        m_MeshId = kObjectFallbackMesh;
        m_Mesh = AcquireMesh(kObjectFallbackMesh);
    }
    m_Length = LengthOf(m_Mesh);
    // A shape count that differs from the stored entries rebuilds the entries through SetMesh.
    if (m_Mesh && Mesh_GetShapeCount(m_Mesh) != m_Entries.size()) {
        CQVMeshItem* mesh = m_Mesh;
        HandleMessage(MSG_SET_MESH, Args_Of(&mesh));
    }
    if (version < 58) {
        for (uint32_t i = 0; i < m_Entries.size(); ++i) {
            // Files before 58 turn MeshSync Material off when any stored material differs from the
            // mesh's own.
            if (m_Entries[i].materialId != Mesh_GetShapeParam(m_Mesh, i)) m_ObjectFlags &= ~OBJECT_SYNC_MATERIAL;
        }
    }
    const bool sync = (m_ObjectFlags & OBJECT_SYNC_MATERIAL) != 0;
    // With sync on, each entry takes the mesh's material; otherwise it takes its stored id.
    for (uint32_t i = 0; i < m_Entries.size(); ++i) AcquireEntryMaterial(i, sync);
    HandleMessage(MSG_OBJECT_BUILD_MESH_COLLISION, nullptr);
}

int CQVObject::OnCreate(CQVActor* source) {
    if (m_Mesh) CQVMeshService::Get().ReleaseMesh(m_Mesh);
    m_Mesh = nullptr;
    // There are three cases. An object source is copied. Any other non-null source returns 1 with
    // nothing set up. No source gives the fallback mesh and one entry with the fallback material.
    if (auto* from = dynamic_cast<CQVObject*>(source)) {
        m_Mesh = AcquireMesh(from->m_MeshId);
        m_Entries.clear();
        m_Entries.resize(from->m_Entries.size());
        for (size_t i = 0; i < m_Entries.size(); ++i) {
            // The render items stay the source's; this copy makes its own.
            m_Entries[i].material = from->m_Entries[i].material;
            m_Entries[i].materialId = from->m_Entries[i].materialId;
            m_Entries[i].zOffset = from->m_Entries[i].zOffset;
        }
        kObjectMessages.Copy(*this, *from);
        // The copy starts unloaded, so the load message below loads its resources and makes its
        // render items.
        m_ObjectFlags = from->m_ObjectFlags & ~OBJECT_LOADED;
        HandleMessage(MSG_LOAD_RESOURCES, nullptr);
        return 1;
    }
    if (source != nullptr) return 1;
    m_MeshId = kObjectFallbackMesh;
    m_Mesh = AcquireMesh(kObjectFallbackMesh);
    m_Length = LengthOf(m_Mesh);
    m_Entries.clear();
    m_Entries.resize(1);
    m_Entries[0].materialId = kObjectFallbackMaterial;
    m_Entries[0].material = AcquireMaterial(kObjectFallbackMaterial);
    // Creation fails with 0 when the fallback mesh or material cannot be acquired.
    return m_Mesh != nullptr && m_Entries[0].material != nullptr ? 1 : 0;
}

int CQVObject::Serialize(CQVActorArchive* archive, uint32_t flags) {
    if (!CQVActor::Serialize(archive, flags)) return 0;
    const uint32_t version = archive->version;
    const bool reading = archive->direction == ARCHIVE_READING;
    // Record order: mesh id, mesh name from 58, entry count and entries, animation settings from
    // 5, time and direction from 47, and MeshSync Material from 58.
    if (version >= 1) archive->SerializeDword(&m_MeshId);
    if (version >= 58) {
        std::string note;
        if (!reading) note = Library_GetItemName(m_Mesh) ? Library_GetItemName(m_Mesh) : "";
        // The mesh's name is written; on reading it goes into a local and is dropped.
        archive->SerializeString(note);
    }
    if (version >= 1) {
        // The count is the number of records that follow, whatever the mesh
        // holds now; a read count is held to what the file can hold.
        uint32_t count = static_cast<uint32_t>(m_Entries.size());
        // The 8 passed with the count matches the two words of each entry.
        if (!archive->SerializeCount(&count, 8) || count > kObjectMaxEntries) return 0;
        if (reading) m_Entries.resize(count);
        for (SubMeshEntry& entry : m_Entries) {
            archive->SerializeDword(&entry.materialId);
            archive->SerializeDword(&entry.zOffset);
        }
    }
    if (version >= 5) {
        archive->SerializeDword(&m_Style);
        SerializeFlag(archive, m_ObjectFlags, OBJECT_INITIAL_PLAYING);
        archive->SerializeDword(&m_Speed);
        // The visible bit is stored only in files before 64.
        if (version < 64) SerializeFlag(archive, m_Activity, ACTIVITY_ENABLED);
        SerializeFlag(archive, m_ObjectFlags, OBJECT_SYNC_COLLISION);
        SerializeFlag(archive, m_ObjectFlags, OBJECT_PLAYING);
    }
    if (version >= 47) {
        archive->SerializeDword(&m_Time);
        archive->SerializeDword(&m_Direction);
    }
    if (version >= 58) SerializeFlag(archive, m_ObjectFlags, OBJECT_SYNC_MATERIAL);
    return archive->HasFailed() ? 0 : 1;
}

void CQVObject::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_OBJECT];
    record.Define("Object", "Object", {CLASS_BASE, CLASS_OBJECT});
    kObjectMessages.AddSheet(record);
    // The speed is shown in percent.
    for (PropertyDesc& row : record.properties) {
        // A speed of 1.0 shows as 100.
        if (row.setMessage == MSG_SET_ANIMATION_SPEED) row.scale = 100.0f;
    }
}
