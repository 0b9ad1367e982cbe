#pragma once
// The positions a controller records of the actor it follows, oldest first,
// so that its body walks where the leader went instead of cutting corners
// into walls. While a leader is set a sample is taken each period: one
// nearer the newest point than the minimum step is not kept, a leader back
// near an older point has the loop it went round cut out (it is walked no
// more), and past its bound the trail loses its oldest point. The AI Player,
// the AI Player 2 and the Guard each own one; none of them saves it.

#include "kernel/actors/Actor.h"
#include "kernel/base/Maths.h"

#include <cstdint>
#include <deque>

struct PositionTrail {
    std::deque<Vector3> points;       // oldest first
    float timer = 0.0f;               // time gathered towards the next sample
    float period = 0.0f;
    uint32_t maxCount = 0;            // 0: Record keeps nothing
    uint32_t leader = ACTOR_ID_NONE;  // by id: the leader may go while the trail lives
    uint32_t follow = 0;              // the controller steers along the points
    float minStep = 20.0f;            // a sample nearer the newest point is not kept
    bool cutsLoops = true;

    // Forgets the points and samples the leader every period from now on,
    // for the controller to walk.
    void Start(const CQVActor* leaderActor, float samplePeriod);
    // No more samples; the points stay for the controller to walk.
    void Stop();
    // The sampling step of a frame: the leader's position once a period has
    // gathered; a leader gone stops the trail.
    void Record(float dt);
    // Keeps p as the newest point by the trail's rules, then holds the bound.
    void Push(const Vector3& p);
    // The oldest point goes when `at` is within reach of it on the ground
    // plane; whether points remain.
    bool DropReached(const Vector3& at, float reach);
};

// The distance of a and b on the ground plane (their heights left out).
float HorizontalDistance(const Vector3& a, const Vector3& b);
