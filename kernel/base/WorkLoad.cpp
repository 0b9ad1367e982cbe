#include "kernel/base/WorkLoad.h"

#include "kernel/base/Work.h"

#include <algorithm>

namespace {

thread_local constinit uint32_t t_Loading = 0;
thread_local constinit uint64_t t_Dearest = 0;

}  // namespace

WorkLoad::WorkLoad() : m_Start(g_WorkDone), m_Outermost(t_Loading++ == 0) {}

WorkLoad::~WorkLoad() {
    --t_Loading;
    if (m_Outermost) t_Dearest = std::max(t_Dearest, g_WorkDone - m_Start);
}

uint64_t Work_DearestLoad() { return t_Dearest; }

void Work_ForgetLoads() { t_Dearest = 0; }
