#pragma once
// The steps of the game's start-up, each named. Before each one the game
// looks at the quit: a quit asked for (a termination signal, the window
// closed) ends the start there, status 0, before anything of the step is
// done. The steps of a device a service makes (its context, shaders,
// buffers, the sound device) are reported through the platform's progress.
//
// QV_START_TRACE=1 writes each step on standard error as it begins (one a
// quit came before is not), with the wall-clock and game-thread CPU
// milliseconds since the start began.
// QV_QUIT_AT_START_STEP=<name> raises a termination signal on the game
// thread as the step of that name begins, as one sent from outside at that
// moment would be (a test's way to reach each step).

#include "platform/Progress.h"

// Reads the two settings and starts the start's clock.
void StartSteps_Begin();
// Raises the signal asked for the step, then: false when a quit was asked
// for, and the step is not to begin; else says it (when traced), true.
bool StartStep(const char* name);

// Stands on the game thread while a service makes a device: each step the
// platform or the service reports is a step of the start, and a quit stops
// the making there.
class StartStepProgress final : public PlatformProgress {
public:
    StartStepProgress() { m_Outer = Platform_SetProgress(this); }
    ~StartStepProgress() { Platform_SetProgress(m_Outer); }
    StartStepProgress(const StartStepProgress&) = delete;
    StartStepProgress& operator=(const StartStepProgress&) = delete;

    bool Report() override;
    bool Step(const char* name) override { return StartStep(name); }

private:
    PlatformProgress* m_Outer = nullptr;
};
