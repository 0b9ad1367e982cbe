#pragma once
// A listener to a decode's or an encode's progress that counts its reports
// and answers stop at the one asked for, so a test can end the work at any
// point inside it.

#include "platform/Progress.h"

class StopAt final : public PlatformProgress {
public:
    explicit StopAt(int at) : m_At(at) { m_Outer = Platform_SetProgress(this); }
    ~StopAt() { Platform_SetProgress(m_Outer); }
    StopAt(const StopAt&) = delete;
    StopAt& operator=(const StopAt&) = delete;
    bool Report() override { return ++reports != m_At; }
    int reports = 0;

private:
    int m_At;
    PlatformProgress* m_Outer;
};
