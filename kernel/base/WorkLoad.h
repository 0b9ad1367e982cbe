#pragma once
// The making of a resource (a picture, a font, a sound, a mesh, a motion,
// a movie: its file read, decoded and made into what the game keeps) is
// the dearest single step the engine takes: the largest picture it admits,
// made in the dearest format, counts over a hundred million units, more
// than a pass of scripts may do. Its work is counted as any other, and
// noted here as well, so that a pass can keep the dearest load it asked for
// apart from its bound (kernel/script/Script.h). The loops of a load look
// at Work_LoadStops as they go: the bound applies during the load, and a
// quit is heard there.

#include <cstdint>

// Stands while a resource is made on the calling thread; a load inside
// another is part of the outer one.
class WorkLoad {
public:
    WorkLoad();
    ~WorkLoad();
    WorkLoad(const WorkLoad&) = delete;
    WorkLoad& operator=(const WorkLoad&) = delete;

private:
    bool m_Outermost = false;
};

// The most work one load on this thread counted since the loads were last
// forgotten, the one under way included.
uint64_t Work_DearestLoad();
void Work_ForgetLoads();

// Whether the work under way is to stop: a quit was asked for, or the
// check installed on this thread says so (a pass of scripts past its
// bound). A load told to stop fails, and its file is held at no fault.
bool Work_LoadStops();
void Work_SetLoadCheck(bool (*pastItsBound)());
