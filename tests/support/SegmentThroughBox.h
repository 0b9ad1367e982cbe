#pragma once
// Whether a straight segment passes through an axis-aligned box, for tests
// that follow a camera's eye: from the figure's head to the eye, through a
// wall.

#include "kernel/base/Maths.h"

#include <algorithm>
#include <utility>

// The segment from a to b passes through the box from min to max, more than
// a hair within its faces.
inline bool Segment_PassesThroughBox(const Vector3& a, const Vector3& b, const Vector3& min, const Vector3& max,
                                     float hair) {
    float enter = 0.0f, leave = 1.0f;
    const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
    const float low[3] = {min.x + hair, min.y + hair, min.z + hair};
    const float high[3] = {max.x - hair, max.y - hair, max.z - hair};
    for (int axis = 0; axis < 3; ++axis) {
        const float d = to[axis] - from[axis];
        if (d == 0.0f) {
            if (from[axis] <= low[axis] || from[axis] >= high[axis]) return false;
            continue;
        }
        float t0 = (low[axis] - from[axis]) / d, t1 = (high[axis] - from[axis]) / d;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter >= leave) return false;
    }
    return true;
}
