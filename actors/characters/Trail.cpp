#include "actors/characters/Trail.h"

#include "kernel/actors/ActorSystem.h"

#include <cmath>

namespace {

constexpr float kLoopCut = 100.0f;        // a leader back this near an older point skipped its loop
constexpr size_t kLoopCheckCount = 8;     // a shorter trail has no loop worth cutting
constexpr size_t kLoopSpared = 4;         // the newest points are never taken for a loop's start

}  // namespace

float HorizontalDistance(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

void PositionTrail::Start(const CQVActor* leaderActor, float samplePeriod) {
    points.clear();
    leader = leaderActor ? leaderActor->m_Id : ACTOR_ID_NONE;
    period = samplePeriod;
    timer = 0.0f;
    follow = 1;
}

void PositionTrail::Stop() {
    period = 0.0f;
    timer = 0.0f;
    leader = ACTOR_ID_NONE;
}

void PositionTrail::Record(float dt) {
    if (leader == ACTOR_ID_NONE || maxCount == 0) return;
    timer += dt;
    if (timer <= period) return;
    CQVActor* followed = CQVActorSystem::GetActorById(leader);
    if (followed == nullptr) {
        // The leader is gone: nothing more to record.
        Stop();
        return;
    }
    Push(followed->GetWorldPosition());
    timer -= period;
}

void PositionTrail::Push(const Vector3& p) {
    if (points.empty()) {
        points.push_back(p);
    } else if (Vec3_Length(p - points.back()) > minStep) {
        points.push_back(p);
        if (cutsLoops && points.size() > kLoopCheckCount) {
            const size_t searched = points.size() - kLoopSpared;
            for (size_t i = 0; i < searched; ++i) {
                if (Vec3_Length(points[i] - p) < kLoopCut) {
                    points.resize(i);
                    break;
                }
            }
        }
    }
    if (points.size() > maxCount) points.pop_front();
}

bool PositionTrail::DropReached(const Vector3& at, float reach) {
    if (!points.empty() && HorizontalDistance(points.front(), at) < reach) points.pop_front();
    return !points.empty();
}
