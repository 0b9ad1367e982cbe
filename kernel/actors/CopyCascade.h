#pragma once
// Copies that make copies. A Spawn Point copies its template into the level,
// and the copy may hold a Spawn Point (or a guard, which copies its body)
// that copies again as the same walk reaches it, or as a script of the
// spawn asks it to: two Spawn Points that copy each other, each copy inside
// the last, would go on until the ids run out.
//
// A cascade is one walk down the tree, or one copy, with everything its
// handlers set off, until the outermost of them returns. Within it each copy
// is noted with its lineage: the template it was made from, and the lineage
// of the actor that made it and of the actor whose script asked for it (an
// actor born while a clone is under way is of that copy). A maker refuses a
// copy that would repeat: of a template of that lineage, of one being cloned
// at that moment, or of one that holds the copy of a making still under way
// (a spawn asked for from the scripts of a spawn: each copy would hold the
// last). What would repeat without end stops at its first repeat;
// everything else is made, and reached by the walk, as it would be without
// a cascade. A copy does not copy itself, or an actor it lies in, again:
// the walk would reach that copy next, and it would do the same.

#include <cstdint>

class CQVActor;

extern uint32_t g_CopyCascadeDepth;
// Forgets the copies of the cascade that ended.
void CopyCascade_Forget();

// Holds a cascade open for its scope: cheap enough for every step of a walk.
class CopyCascade {
public:
    CopyCascade() { ++g_CopyCascadeDepth; }
    ~CopyCascade() {
        if (--g_CopyCascadeDepth == 0) CopyCascade_Forget();
    }
    CopyCascade(const CopyCascade&) = delete;
    CopyCascade& operator=(const CopyCascade&) = delete;
};

// The actor whose script runs now, for the whole of its run: a copy its
// statements ask for ("Copy Actor") is made by it. Null outside a script.
class CopyRequester {
public:
    explicit CopyRequester(const CQVActor* actor) : m_Saved(s_Current) { s_Current = actor; }
    ~CopyRequester() { s_Current = m_Saved; }
    CopyRequester(const CopyRequester&) = delete;
    CopyRequester& operator=(const CopyRequester&) = delete;
    static const CQVActor* Current() { return s_Current; }

private:
    const CQVActor* m_Saved;
    static inline const CQVActor* s_Current = nullptr;
};

// One maker copying one template, from the clone to the end of what the
// maker does with the copy (its scripts and notices), inside a cascade.
class CopyMaking {
public:
    CopyMaking(const CQVActor* maker, const CQVActor* source);
    ~CopyMaking();
    CopyMaking(const CopyMaking&) = delete;
    CopyMaking& operator=(const CopyMaking&) = delete;

    // False when the copy would repeat what the cascade is making.
    bool Allowed() const { return m_Allowed; }
    // Notes the copy (null: none was made) with its lineage; from here on
    // the template is no longer being cloned.
    void Made(const CQVActor* copy);

private:
    CopyCascade m_Cascade;  // first: the making lies inside it
    bool m_Allowed = false;
};
