/*
 * Binds each ActorLink to a target actor by chaining it into that actor's intrusive, doubly linked
 * back-link list, and takes it out again on retargeting, unlinking or destruction. SetTarget
 * always unlinks first, so a link sits in at most one list, and the list is found through the
 * link's listedIn field. Resolve turns targetName into an actor, through the owner's
 * ResolveActorName or a path search from the root, and binds what it finds. Every push and every
 * removal from a list adds one to g_BackLinkSteps.
 */
#include "kernel/actors/ActorLink.h"

#include "kernel/actors/Actor.h"
#include "kernel/actors/ActorSystem.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

CQVActor* g_GAVariables[GA_SLOT_COUNT] = {};

namespace {

// Gives the trace a readable word for a null actor.
std::string_view NameOf(const CQVActor* actor) { return actor ? std::string_view(actor->m_Name) : "NULL"; }

}  // namespace

uint64_t g_BackLinkSteps = 0;

// The link must be in no list; SetTarget ensures this by unlinking first. holder is recorded so
// that the static Remove can find this list again.
void BackLinkList::PushBack(ActorLink* link, CQVActor* holder) {
    ++g_BackLinkSteps;
    link->listedIn = holder;
    link->previousBack = m_Last;
    link->nextBack = nullptr;
    if (m_Last) {
        m_Last->nextBack = link;
    } else {
        m_First = link;
    }
    m_Last = link;
    ++m_Count;
}

void BackLinkList::Remove(ActorLink* link) {
    CQVActor* holder = link->listedIn;
    // A link in no list is left untouched, so removing twice is harmless.
    if (holder == nullptr) return;
    ++g_BackLinkSteps;
    BackLinkList& list = holder->m_BackLinks;
    if (link->previousBack) {
        link->previousBack->nextBack = link->nextBack;
    } else {
        list.m_First = link->nextBack;
    }
    if (link->nextBack) {
        link->nextBack->previousBack = link->previousBack;
    } else {
        list.m_Last = link->previousBack;
    }
    --list.m_Count;
    link->listedIn = nullptr;
    // Clearing the fields is what makes a later Remove a no-op.
    link->previousBack = link->nextBack = nullptr;
}

ActorLink* BackLinkList::PopFront() {
    ActorLink* link = m_First;
    if (link) Remove(link);
    return link;
}

// With the kept length of 256, a 300-character text keeps its last 256 characters; once the trace
// passes 512, it is cut back to its newest 256.
void ActorLink::Note(std::string_view marker, std::string_view text) {
    // Only the newest characters are kept: of a long text, no more is added.
    if (text.size() > ACTOR_LINK_TRACE_KEPT) text.remove_prefix(text.size() - ACTOR_LINK_TRACE_KEPT);
    trace += marker;
    trace += text;
    // Cut in steps of at least the kept length, so that appending stays cheap.
    if (trace.size() > 2 * ACTOR_LINK_TRACE_KEPT) trace.erase(0, trace.size() - ACTOR_LINK_TRACE_KEPT);
}

// Only owner and target are taken from the other link; the trace stays this link's own, with the
// other's trace appended as one note.
ActorLink& ActorLink::operator=(const ActorLink& other) {
    if (&other == this) return *this;
    // Built apart: the other's trace may be this one's.
    std::string assigned = "[" + other.trace + "]";
    Note("  _AS(", other.targetName);
    Note(assigned);
    SetOwner(other.owner);
    SetTarget(other.target);
    return *this;
}

ActorLink::~ActorLink() { Unlink(); }

void ActorLink::SetOwner(CQVActor* newOwner) {
    owner = newOwner;
    Note("  _Ow:", NameOf(newOwner));
}

void ActorLink::SetTarget(CQVActor* newTarget) {
    // Leaving the old target's list before joining the new one keeps the link in a single list.
    Unlink();
    Note("  _To:", NameOf(newTarget));
    target = newTarget;
    if (target) target->m_BackLinks.PushBack(this, target);
}

void ActorLink::Unlink() {
    if (target == nullptr) {
        BackLinkList::Remove(this);
        return;
    }
    Note("  _DTR()");
    BackLinkList::Remove(this);
    target = nullptr;
}

int ActorLink::Resolve() {
    // A miss still returns 1 and leaves any current target bound.
    if (targetName.empty()) return 0;
    CQVActor* found = owner ? owner->ResolveActorName(targetName.c_str())
                            : CQVActorSystem::FindActorByPath(targetName.c_str(), nullptr);
    if (found) {
        Note("  _Found(" + found->m_Name + ")");
        SetTarget(found);
    } else {
        Note("  _NotFound(" + targetName + ")");
    }
    return 1;
}

int Script_ParseGAIndex(const char* name) {
    // "GA12_Door" gives 12, "GA123" gives 123, "GA5x" gives 5, and "GA1234" gives 0 because a
    // fourth digit follows. A bare "GA" yields an empty digit string, which atoi reads as 0.
    if (name == nullptr || name[0] != 'G' || name[1] != 'A') return 0;
    const size_t length = std::strlen(name);
    auto isDigit = [&](size_t i) { return i < length && std::isdigit(static_cast<unsigned char>(name[i])); };
    char digits[4] = {};
    if (isDigit(2) && !isDigit(3)) {
        digits[0] = name[2];
    } else if (!isDigit(4)) {
        digits[0] = name[2];
        digits[1] = length > 3 ? name[3] : 0;
    } else if (isDigit(5)) {
        return 0;
    } else {
        digits[0] = name[2];
        digits[1] = name[3];
        digits[2] = name[4];
    }
    return std::atoi(digits);
}

CQVActor* Script_GetGAVariable(int n) { return g_GAVariables[n]; }

// "GA7/Arm" looks up "Arm" below slot 7's actor, and an empty slot gives null. Names without a
// slot are searched from this actor.
CQVActor* CQVActor::ResolveActorName(const char* name) {
    const int slot = Script_ParseGAIndex(name);
    if (slot <= 0) return CQVActorSystem::FindActorByPath(name, this);
    CQVActor* actor = g_GAVariables[slot];
    const char* slash = std::strchr(name, '/');
    if (slash == nullptr || actor == nullptr) return actor;
    return CQVActorSystem::FindActorByPath(slash + 1, actor);
}
