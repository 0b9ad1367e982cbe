#pragma once
// A platform loop's progress (platform/Progress.h) counted as the calling
// thread's work as it goes. The loop keeps its own measures (pixels, scans,
// glyphs); while a WorkProgress stands, each report prices what those
// measures went through since it began, adds the part not yet counted and
// answers whether to go on: no, once the load is to stop (WorkLoad.h). Its
// end counts the rest and puts back the progress it stood in for.

#include "kernel/base/Work.h"
#include "kernel/base/WorkLoad.h"
#include "platform/Progress.h"

#include <cstdint>

template <typename Measure, Measure (*Done)(), uint64_t (*Price)(const Measure& from, const Measure& to)>
class WorkProgress final : public PlatformProgress {
public:
    WorkProgress() { m_Outer = Platform_SetProgress(this); }
    ~WorkProgress() {
        Report();
        Platform_SetProgress(m_Outer);
    }
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    bool Report() override {
        const uint64_t units = Price(m_Start, Done());
        Work_Add(units - m_Counted);
        m_Counted = units;
        return !Work_LoadStops();
    }

private:
    const Measure m_Start = Done();
    uint64_t m_Counted = 0;
    PlatformProgress* m_Outer = nullptr;
};
