#pragma once
// The platform layer's long loops (a picture's rows and scans, a texture's
// levels, a font's glyphs) add what they went through to their own
// measures as they go and then report progress to the hook installed on
// their thread: the engine counts the new part of those measures as work
// there, so that its bounds and its quit look apply during the loop and not
// only after it. The hook answers whether the loop goes on; a loop told to
// stop ends early and its caller fails, as it does on a damaged file. With
// no hook installed (a tool, a thread of its own) every loop runs to its
// end and tells nobody.

class PlatformProgress {
public:
    // Takes in what the loops went through since the last report; false
    // when they are to stop.
    virtual bool Report() = 0;
    // A piece of work done in a few long steps (a device made) reports
    // before each step by its name; the same answer. The name is a literal.
    virtual bool Step(const char* name) {
        (void)name;
        return Report();
    }

protected:
    ~PlatformProgress() = default;
};

// Installs progress for the calling thread (null: none) and returns the
// one it replaces, to be put back when the caller's loops are over.
PlatformProgress* Platform_SetProgress(PlatformProgress* progress);

// Reports to the calling thread's progress; true when there is none.
bool Platform_Progress();
// Reports the step about to begin; true when there is no progress.
bool Platform_ProgressStep(const char* name);
