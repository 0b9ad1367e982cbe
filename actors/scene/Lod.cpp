/*
 * Runs a level-of-detail actor. Each level links to a child actor named "Lev_N". The update
 * measures the distance from the actor's world position to the camera, picks the first level whose
 * distance exceeds it, stops the old level's child and starts the new one. It does this once the
 * check timer passes a second, or on every update while no level is in use. SetLevelCount builds
 * the levels by finding or creating their children, and MSG_PRECALCULATE relinks them by name. The
 * message table routes the sheet's rows before the switch sees a message.
 */
#include "actors/scene/Lod.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"
#include "kernel/base/Archive.h"
#include "kernel/base/FrameTime.h"
#include "services/render/Render.h"

#include <cstdio>
#include <string>

namespace {

// Seconds between two choices of level.
constexpr float kLodCheckPeriod = 1.0f;
// A check timer that makes the next update choose at once.
constexpr float kLodChooseNow = 1000.0f;

// Each row ties a sheet control to a set and a get message. The count row goes through
// SetLevelCount. The distance and fade rows reach the level SelectedLevel returns, so they act on
// whichever level MSG_LOD_SELECT_LEVEL last picked.
constexpr MessageRow kLodRows[] = {
    SheetRow("Lod Properties", PROP_TITLE),
    MemberRow<&CQVLod::LevelCount, &CQVLod::SetLevelCount>(MSG_SET_LOD_LEVEL_COUNT, MSG_GET_LOD_LEVEL_COUNT,
                                                           "Create:|1 Level|1|2 Levels|2|3 Levels|3|4 Levels|4|",
                                                           PROP_CHOICE),
    SheetRow("Level:", PROP_PICKER, MSG_LOD_SELECT_LEVEL, MSG_LOD_LEVEL_NAMES),
    FieldRow<&CQVLod::SelectedLevel, &LodLevel::distance>(MSG_SET_LOD_LEVEL_DISTANCE, MSG_GET_LOD_LEVEL_DISTANCE,
                                                          "Distance:", PROP_REAL),
    FieldRow<&CQVLod::SelectedLevel, &LodLevel::fade>(MSG_SET_LOD_LEVEL_FADE, MSG_GET_LOD_LEVEL_FADE, "Fade:",
                                                      PROP_REAL),
};

// These are the fields kLodMessages.Copy carries over on MSG_CREATE, after the levels have been
// copied by hand.
constexpr MessageTable kLodMessages{kLodRows, CopiedFields<&CQVLod::m_Selected, &CQVLod::m_Current>()};

// Child names are 1-based: level index 0 looks for "Lev_1".
std::string LevelChildName(uint32_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "Lev_%u", number);
    return name;
}

// Picker labels are also 1-based ("Level 1"). MSG_LOD_SELECT_LEVEL compares the picked text
// against them to recover the index.
std::string LevelLabel(uint32_t number) {
    char label[32];
    std::snprintf(label, sizeof label, "Level %u", number);
    return label;
}

// The picker's texts, one list for the program's run.
std::vector<std::string>& SharedLevelNames() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

CQVLod::CQVLod() { m_ClassType = CLASS_LOD; }

CQVLod::~CQVLod() = default;

LodLevel* CQVLod::SelectedLevel() {
    // Null for -1 and for any index at or past the level count, so the rows have nothing to edit
    // after the levels shrink.
    return m_Selected >= 0 && m_Selected < static_cast<int32_t>(m_Levels.size()) ? &m_Levels[m_Selected] : nullptr;
}

// Example: going from 3 levels to 1 with level 2 in use sends MSG_ACTION_STOP to that child and
// sets m_Current to -1, so the next update chooses again.
bool CQVLod::SetLevelCount(uint32_t count) {
    if (count > kLodMaxLevels) return false;
    // A level in use that is dropped stops its child first: nothing would stop it later.
    if (m_Current >= static_cast<int32_t>(count)) {
        CQVActor* child =
            m_Current < static_cast<int32_t>(m_Levels.size()) ? m_Levels[m_Current].child.target : nullptr;
        if (child) child->HandleMessage(MSG_ACTION_STOP, nullptr);
        m_Current = -1;
    }
    m_Levels.resize(count);
    // Indices past the end would address levels that are gone.
    if (m_Selected >= static_cast<int32_t>(count)) m_Selected = -1;
    // With no levels there is nothing to link, and the selection stays -1.
    if (count == 0) return true;
    m_Selected = 0;
    for (uint32_t i = 0; i < count; ++i) {
        LodLevel& level = m_Levels[i];
        const uint32_t number = i + 1;
        const std::string name = LevelChildName(number);
        // A child already in the tree is reused, and the level's distance and fade are left as
        // they are.
        if (CQVActor* found = FindDescendantByName(this, name.c_str())) {
            level.child.SetOwner(this);
            level.child.SetTarget(found);
            continue;
        }
        CQVActor* made =
            g_ActorSystem ? g_ActorSystem->CreateActor(CLASS_BASE, name.c_str(), nullptr, this, ACTOR_ID_ANY, 1, 0)
                          : nullptr;
        level.child.SetOwner(this);
        level.child.SetTarget(made);
        // New levels get evenly spaced distances: three levels give 0, 1000 and 2000. A level at 0
        // is never chosen for a non-negative distance, since ChooseLevel needs a distance greater
        // than d.
        level.distance = static_cast<float>(i) * 1000.0f;
        level.fade = 1.0f;
    }
    return true;
}

// Example with distances 0, 1000 and 2000: d = 500 gives level 1, while d = 2500 gives -1 and no
// child runs.
int32_t CQVLod::ChooseLevel(float d) const {
    for (size_t i = 0; i < m_Levels.size(); ++i) {
        if (m_Levels[i].distance > d) return static_cast<int32_t>(i);
    }
    return -1;
}

void CQVLod::Update() {
    if (!IsOperational()) return;
    // While no level is in use, the timer is forced past the period, so a choice is made on every
    // update until a level matches.
    if (m_Current == -1) m_CheckTimer = kLodChooseNow;
    ActorClock* clock = m_Clock;
    // Brings the clock up to this frame unless it is manual or already stamped with this frame, so
    // dt is current.
    if (!(clock->flags & CLOCK_MANUAL) && clock->frameStamp != g_FrameNumber) UpdateClock(clock);
    m_CheckTimer += clock->dt;
    if (m_CheckTimer > kLodCheckPeriod) {
        const Vector3 camera = *CQVRender::Get().GetCameraPosition();
        const float d = Vec3_Length(GetWorldPosition() - camera);
        const int32_t chosen = ChooseLevel(d);
        // The old child is stopped before the new one is started. A choice of -1 only stops.
        if (chosen != m_Current) {
            if (m_Current >= 0 && m_Current < static_cast<int32_t>(m_Levels.size())) {
                if (CQVActor* child = m_Levels[m_Current].child.target) child->HandleMessage(MSG_ACTION_STOP, nullptr);
            }
            if (chosen >= 0) {
                if (CQVActor* child = m_Levels[chosen].child.target) child->HandleMessage(MSG_ACTION_START, nullptr);
            }
            m_Current = chosen;
        }
        // Reset only after a check, so the next check comes a full period later.
        m_CheckTimer = 0.0f;
    }
    CQVActor::Update();
}

int CQVLod::HandleMessage(uint32_t id, MessageArgs args) {
    // The table answers row messages first; only messages it does not end reach the switch.
    if (const RowResult row = kLodMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_PRECALCULATE:
        for (uint32_t i = 0; i < m_Levels.size(); ++i) {
            // Relinks each level to its "Lev_N" descendant by name. A level with no such child
            // keeps its old link.
            if (CQVActor* found = FindDescendantByName(this, LevelChildName(i + 1).c_str())) {
                m_Levels[i].child.SetOwner(this);
                m_Levels[i].child.SetTarget(found);
            }
        }
        break;
    case MSG_CREATE:
        // Copies each level's distance and fade, and points each link at the source level's child
        // target, with this actor as the link's owner.
        if (auto* source = dynamic_cast<CQVLod*>(Args_Pointer<CQVActor>(id, args))) {
            m_Levels.clear();
            m_Levels.resize(source->m_Levels.size());
            for (size_t i = 0; i < m_Levels.size(); ++i) {
                m_Levels[i].distance = source->m_Levels[i].distance;
                m_Levels[i].fade = source->m_Levels[i].fade;
                m_Levels[i].child.SetOwner(this);
                m_Levels[i].child.SetTarget(source->m_Levels[i].child.target);
            }
            kLodMessages.Copy(*this, *source);
        }
        break;
    case MSG_ON_DRAW_START:
        // Choose at once on the next update. The level in use is kept, so
        // that a switch stops its child: forgetting it would leave two
        // levels shown.
        m_CheckTimer = kLodChooseNow;
        break;
    case MSG_LOD_SELECT_LEVEL: {
        const char* text = Args_TextOr(args);
        // Text that matches no label leaves nothing selected.
        m_Selected = -1;
        for (uint32_t i = 0; i < m_Levels.size(); ++i) {
            if (LevelLabel(i + 1) == text) {
                m_Selected = static_cast<int32_t>(i);
                break;
            }
        }
        return 4;
    }
    case MSG_LOD_LEVEL_NAMES:
        if (auto* out = Args_Pointer<std::vector<std::string>>(id, args)) {
            // The labels are rebuilt in the shared list on each request, then copied into the
            // caller's vector.
            std::vector<std::string>& names = SharedLevelNames();
            names.clear();
            for (uint32_t i = 0; i < m_Levels.size(); ++i) names.push_back(LevelLabel(i + 1));
            *out = names;
        }
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

int CQVLod::Serialize(CQVActorArchive* archive, uint32_t flags) {
    // The base actor's data comes first, and a failure there ends the read or write.
    if (!CQVActor::Serialize(archive, flags)) return 0;
    if (archive->version < 1) return 1;
    uint32_t reserved[2] = {0, 0};
    // Two reserved words are written as zero, and on reading they land in a local that is dropped.
    archive->SerializeDwords(reserved, 2);
    // Each stored level takes four words; a count past the levels offered
    // marks a damaged record.
    uint32_t count = static_cast<uint32_t>(m_Levels.size());
    if (!archive->SerializeCount(&count, 16) || count > kLodMaxLevels) return 0;
    // On reading, the levels are resized to the stored count before the loop fills them.
    if (archive->direction == ARCHIVE_READING) m_Levels.resize(count);
    for (LodLevel& level : m_Levels) {
        archive->SerializeDword(&level.distance);
        archive->SerializeDword(&level.fade);
        // The last two words of each level record are written as zero and read into a throwaway
        // buffer.
        uint32_t words[2] = {0, 0};
        archive->SerializeDwords(words, 2);
    }
    return archive->HasFailed() ? 0 : 1;
}

void CQVLod::RegisterProperties() {
    // Registers the class with the class list {CLASS_BASE, CLASS_LOD} and adds the table's rows as
    // its property sheet.
    ClassRecord& record = g_ClassRecords[CLASS_LOD];
    record.Define("Lod", "", {CLASS_BASE, CLASS_LOD});
    kLodMessages.AddSheet(record);
}
