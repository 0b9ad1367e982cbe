/*
 * Each thread's progress hook lives in a thread-local pointer, and every report forwards to it,
 * answering true to go on when none is installed.
 */
#include "platform/Progress.h"

namespace {

thread_local constinit PlatformProgress* t_Progress = nullptr;

}  // namespace

// Returning the replaced hook lets nested installers put back the outer one when they end.
PlatformProgress* Platform_SetProgress(PlatformProgress* progress) {
    PlatformProgress* previous = t_Progress;
    t_Progress = progress;
    return previous;
}

bool Platform_Progress() { return t_Progress == nullptr || t_Progress->Report(); }

bool Platform_ProgressStep(const char* name) { return t_Progress == nullptr || t_Progress->Step(name); }
