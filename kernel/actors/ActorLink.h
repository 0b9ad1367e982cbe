#pragma once
// Named references between actors and the global actor slots GA1 to GA999.
// A link registers itself with its target, so the target's destruction can
// clear it; nothing else may keep a pointer to an actor across frames.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CQVActor;
class CQVArchive;

struct ActorLink;

// Places of back-link lists gone over since the program started, as links
// are bound, unbound and told of their target's end. For tests and
// benchmarks.
extern uint64_t g_BackLinkSteps;

// The links bound to an actor as their target, in the order they were
// bound. Each link is chained in, so that one re-targeted or destroyed
// leaves the list in a step, and a dying target tells them one at a time
// from the first, however many point at it.
class BackLinkList {
public:
    BackLinkList() = default;
    BackLinkList(const BackLinkList&) = delete;
    BackLinkList& operator=(const BackLinkList&) = delete;

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    ActorLink* front() const { return m_First; }
    void PushBack(ActorLink* link, CQVActor* holder);
    // The link leaves the list that holds it.
    static void Remove(ActorLink* link);
    // The first link, taken out; null when there is none.
    ActorLink* PopFront();

private:
    ActorLink* m_First = nullptr;
    ActorLink* m_Last = nullptr;
    size_t m_Count = 0;
};

struct ActorLink {
    // A running log of what happened to the link, for a look in a debugger;
    // nothing reads it. Its newest part is kept: a link set again every
    // frame would otherwise grow it for as long as the game runs.
    std::string trace;
    std::string targetName; // name or path of the target as actor files store it; may be ""
    CQVActor* target = nullptr;
    CQVActor* owner = nullptr; // told by "Invalid ActorPointer" when the target dies
    // Its place in the back-link list of the actor that holds it (its
    // target's, while it is bound).
    CQVActor* listedIn = nullptr;
    ActorLink* previousBack = nullptr;
    ActorLink* nextBack = nullptr;

    ActorLink() = default;
    ActorLink(const ActorLink& other) { *this = other; }
    ActorLink& operator=(const ActorLink& other);
    ~ActorLink();

    // Appends marker and text to the trace, keeping its newest characters.
    void Note(std::string_view marker, std::string_view text = {});
    void SetOwner(CQVActor* newOwner);
    void SetTarget(CQVActor* newTarget);
    void Unlink();
    // Looks the target name up from the owner; 0 when the name is "".
    int Resolve();
    // Writes the target name (the bound target's path when it is ""); reads it back into the name.
    int Serialize(CQVArchive* archive);
};

// The trace keeps at least this many of its newest characters, and at most twice as many.
constexpr size_t ACTOR_LINK_TRACE_KEPT = 256;

constexpr int GA_SLOT_COUNT = 1000;

extern CQVActor* g_GAVariables[GA_SLOT_COUNT]; // slots 1 to 999; slot 0 is never set

// The slot number a name gives ("GA12_Door" is 12, "GA1234" none), or 0.
int Script_ParseGAIndex(const char* name);
CQVActor* Script_GetGAVariable(int n);
