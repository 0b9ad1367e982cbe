#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/Collision.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/base/Work.h"

#include <algorithm>
#include <cmath>

#include <vector>

namespace {

struct RayBest {
    float distanceSq;
    Vector3 point;
    Vector3 normal;
    ColObj* object = nullptr;
};

bool Matches(const ColObj& object, const RayFilter& filter) {
    if (!((object.groups & filter.receive) || (filter.groups & object.groupsReceive))) return false;
    return !(filter.exclude & object.groups) && !(object.groupsExclude & filter.groups);
}

// The segment's box, widened by more than the rounding of a hit point: a
// sphere wholly outside it cannot be hit. A crowd's sight rays pass every
// body of every mover, and most lie well away from the segment.
struct Reach {
    Vector3 min, max;
};

Reach ReachOf(const Vector3& from, const Vector3& to) {
    const float length = Vec3_Length(to - from);
    const float far = std::max({std::fabs(from.x), std::fabs(from.y), std::fabs(from.z), std::fabs(to.x),
                                std::fabs(to.y), std::fabs(to.z)});
    const float margin = 1.0f + 1e-3f * (length + far);
    Reach reach;
    Vec3_Minimize(&reach.min, from, to);
    Vec3_Maximize(&reach.max, from, to);
    reach.min = reach.min - Vector3(margin, margin, margin);
    reach.max += Vector3(margin, margin, margin);
    return reach;
}

// Whether the sphere lies wholly outside the reach (a value that is not a
// number never rules it out).
bool BeyondReach(const Reach& reach, const Vector3& centre, float radius) {
    return centre.x - radius > reach.max.x || centre.x + radius < reach.min.x || centre.y - radius > reach.max.y ||
           centre.y + radius < reach.min.y || centre.z - radius > reach.max.z || centre.z + radius < reach.min.z;
}

// One object against the segment: spheres and boxes only. A hit behind the
// start or past the end of the segment is no hit.
void TestObject(ColObj& object, const RayFilter& filter, const Vector3& from, const Vector3& direction,
                const Reach& reach, RayBest* best) {
    if (!(object.flags & COLOBJ_ACTIVE) || !Matches(object, filter)) return;
    Vector3 point, normal;
    switch (ColObj_TestKind(object)) {
    case COLOBJ_SPHERE:
        if (BeyondReach(reach, object.worldMin, object.worldMax.x)) return;
        if (!Ray_IntersectSphere(from, direction, object.worldMin, object.worldMax.x, &point, &normal)) return;
        break;
    case COLOBJ_BOX:
        if (!Ray_IntersectBox(from, direction, object.worldMin, object.worldMax, nullptr, nullptr)) return;
        if (object.owner == nullptr ||
            !Ray_IntersectTransformedBox(from, direction, object.boxMin, object.boxMax, object.owner->GetWorldMatrix(),
                                         object.owner->GetInverseWorldMatrix(), &point, &normal)) {
            return;
        }
        break;
    case COLOBJ_BOX_RECOMPUTE:
        if (!Ray_IntersectBox(from, direction, object.worldMin, object.worldMax, &point, &normal)) return;
        break;
    default:
        return;
    }
    const Vector3 offset = point - from;
    if (Vec3_Dot(offset, direction) < 0.0f) return;
    const float distanceSq = Vec3_LengthSq(offset);
    if (distanceSq >= best->distanceSq) return;
    best->distanceSq = distanceSq;
    best->point = point;
    best->normal = normal;
    best->object = &object;
}

// Each mover read and each collision object looked at is counted in
// *visited: a ray costs what it goes through.
void TestMovers(const std::list<CQVActor*>& movers, const RayFilter& filter, const Vector3& from,
                const Vector3& direction, const Reach& reach, RayBest* best, uint64_t* visited) {
    for (CQVActor* actor : movers) {
        ++*visited;
        if (!(actor->m_Flags & ACTOR_COLLISION_ENABLED)) continue;
        *visited += actor->m_ColObjs.size();
        for (ColObj& object : actor->m_ColObjs) TestObject(object, filter, from, direction, reach, best);
    }
}

void TestGroup(uint32_t group, const RayFilter& filter, const Vector3& from, const Vector3& direction,
               const Reach& reach, RayBest* best, uint64_t* visited) {
    if (group >= DRAWGROUP_LIST_COUNT) return;
    *visited += g_DrawGroupColObjs[group].size();
    for (ColObj* object : g_DrawGroupColObjs[group]) {
        if (object->owner && (object->owner->m_Flags & ACTOR_COLLISION_ENABLED)) {
            TestObject(*object, filter, from, direction, reach, best);
        }
    }
}

// The segment from -> to meets the box (the whole segment may lie inside).
bool SegmentCrossesBox(const Vector3& from, const Vector3& to, const Vector3& min, const Vector3& max) {
    float enter = 0.0f, leave = 1.0f;
    const float start[3] = {from.x, from.y, from.z};
    const float end[3] = {to.x, to.y, to.z};
    const float low[3] = {min.x, min.y, min.z};
    const float high[3] = {max.x, max.y, max.z};
    for (int axis = 0; axis < 3; ++axis) {
        const float d = end[axis] - start[axis];
        if (d == 0.0f) {
            if (start[axis] < low[axis] || start[axis] > high[axis]) return false;
            continue;
        }
        float t0 = (low[axis] - start[axis]) / d, t1 = (high[axis] - start[axis]) / d;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    return true;
}

}  // namespace

uint64_t g_RayCasts = 0;
uint64_t g_RayObjectsVisited = 0;

ColObj* CQVActorSystem::RayCast(const RayFilter& filter, const Vector3& from, const Vector3& to, Vector3* hitPoint,
                                Vector3* hitNormal) {
    ++g_RayCasts;
    Vector3 direction;
    Vec3_Normalize(&direction, to - from);
    RayBest best;
    best.distanceSq = Vec3_LengthSq(to - from);
    best.point = to;
    best.normal = Vector3(0.0f, 0.0f, 0.0f);

    const Reach reach = ReachOf(from, to);
    uint64_t visited = 0;
    TestMovers(g_ActiveMovers, filter, from, direction, reach, &best, &visited);
    TestMovers(g_PassiveMovers, filter, from, direction, reach, &best, &visited);
    const uint32_t start = FindDrawGroupAt(from, DRAWGROUP_FIRST_LEVEL);
    if (start != DRAWGROUP_NONE) {
        TestGroup(start, filter, from, direction, reach, &best, &visited);
        if (best.object == nullptr) {
            // Through the open connectors of the start group, each group once,
            // until one of them holds what the ray hits.
            std::vector<uint32_t> groupsVisited{start};
            const CQVDrawGroupBase* group = DrawGroups_Get(start);
            for (uint32_t connectorId : group ? group->m_Connectors : std::vector<uint32_t>{}) {
                ++visited;
                const auto* connector = dynamic_cast<CQVDrawGroupConnectorBase*>(GetActorById(connectorId));
                if (connector == nullptr || !connector->m_Open) continue;
                // The connector answers its box in world space as a group does.
                Vector3 box[2] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)};
                const_cast<CQVDrawGroupConnectorBase*>(connector)->HandleMessage(MSG_GET_DRAWGROUP_AABOX,
                                                                               Args_Of(box));
                if (!SegmentCrossesBox(from, to, box[0], box[1])) continue;
                for (uint32_t other : connector->m_GroupIds) {
                    ++visited;
                    if (std::find(groupsVisited.begin(), groupsVisited.end(), other) != groupsVisited.end()) continue;
                    groupsVisited.push_back(other);
                    TestGroup(other, filter, from, direction, reach, &best, &visited);
                    if (best.object) break;
                }
                if (best.object) break;
            }
        }
    }
    // Whoever asked (a script's sensor, a guard's sight, a step's check),
    // the ray is work by what it went through, a mover or object among
    // thousands as much as one alone.
    g_RayObjectsVisited += visited;
    Work_Add(WORK_RAY_CAST + visited / WORK_RAY_OBJECTS_PER_UNIT);
    if (hitPoint) *hitPoint = best.point;
    if (hitNormal) *hitNormal = best.normal;
    return best.object;
}
