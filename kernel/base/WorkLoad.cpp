/*
 * Measures, per thread, the work done inside the outermost WorkLoad: the constructor notes the
 * count, the destructor keeps the largest span, and nested loads only raise the depth.
 */
#include "kernel/base/WorkLoad.h"

#include "kernel/base/Work.h"

#include <algorithm>

namespace {

using LoadCheck = bool (*)();
thread_local constinit uint32_t t_Loading = 0;
thread_local constinit uint64_t t_LoadStart = 0;
thread_local constinit uint64_t t_Dearest = 0;
thread_local constinit LoadCheck t_Check = nullptr;

}  // namespace

WorkLoad::WorkLoad() : m_Outermost(t_Loading++ == 0) {
    if (m_Outermost) t_LoadStart = g_WorkDone;
}

WorkLoad::~WorkLoad() {
    --t_Loading;
    if (m_Outermost) t_Dearest = std::max(t_Dearest, g_WorkDone - t_LoadStart);
}

// A load under way counts too: 500 units into it, after a dearest of 300, gives 500.
uint64_t Work_DearestLoad() { return t_Loading > 0 ? std::max(t_Dearest, g_WorkDone - t_LoadStart) : t_Dearest; }

void Work_ForgetLoads() { t_Dearest = 0; }

bool Work_LoadStops() { return Work_QuitAsked() || (t_Check != nullptr && t_Check()); }

void Work_SetLoadCheck(bool (*pastItsBound)()) { t_Check = pastItsBound; }
