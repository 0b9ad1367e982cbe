#include "kernel/actors/CopyCascade.h"

#include "kernel/actors/Actor.h"
#include "kernel/actors/ActorSystem.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

uint32_t g_CopyCascadeDepth = 0;

namespace {

// An actor as the cascade knows it: its address and its birth, so that an
// actor made later at a freed address is not taken for it.
struct Known {
    const CQVActor* actor;
    uint64_t born;
    bool Is(const CQVActor* other) const { return other == actor && other->m_Born == born; }
};

struct Making {
    Known maker;
    Known source;
    std::vector<uint64_t> lineage;  // the maker's and its requester's, as the making began
    uint64_t bornBefore;            // the last birth before the clone: actors born later are of it
    bool made;                      // the clone is done; the maker goes on with the copy
    Known copy{nullptr, 0};         // what the clone made, if anything
    uint32_t copyId = 0;            // to find it again: the maker's handlers may delete it
};

// The makings under way, innermost last.
std::vector<Making> g_Makings;

// The copies of the cascade, each with the births of the templates of its
// lineage, sorted.
struct Noted {
    uint64_t born;
    std::vector<uint64_t> lineage;
};
std::unordered_map<const CQVActor*, Noted> g_Copies;

// The lineage of an actor: that of every noted copy it lies in, and, for an
// actor born while a clone is under way (a part of that copy, or what the
// copy's handlers made), that of the copy being made.
std::vector<uint64_t> LineageOf(const CQVActor* actor) {
    std::vector<uint64_t> lineage;
    if (actor == nullptr) return lineage;
    for (const Making& making : g_Makings) {
        if (making.made || actor->m_Born <= making.bornBefore) continue;
        lineage.insert(lineage.end(), making.lineage.begin(), making.lineage.end());
        lineage.push_back(making.source.born);
    }
    if (g_Copies.empty()) return lineage;
    for (const CQVActor* walk = actor; walk; walk = walk->m_Parent) {
        const auto noted = g_Copies.find(walk);
        if (noted == g_Copies.end() || noted->second.born != walk->m_Born) continue;
        lineage.insert(lineage.end(), noted->second.lineage.begin(), noted->second.lineage.end());
    }
    return lineage;
}

bool Holds(const CQVActor* outer, const CQVActor* inner) {
    for (; inner; inner = inner->m_Parent) {
        if (inner == outer) return true;
    }
    return false;
}

// A template that holds the copy of a making under way, one this making
// lies in: each copy would hold the last, and grow with every one.
bool HoldsACopyUnderWay(const CQVActor* source) {
    for (const Making& making : g_Makings) {
        const CQVActor* copy = making.copy.actor;
        if (copy != nullptr && CQVActorSystem::GetTableSlot(making.copyId) == copy && making.copy.Is(copy) &&
            Holds(source, copy)) {
            return true;
        }
    }
    return false;
}

// Who makes a copy: the maker, or the actor whose script asked for it, with
// the lineage it had as the making began.
struct Party {
    const CQVActor* actor;
    std::vector<uint64_t> lineage;
};

// A template of the maker's or the requester's lineage, one being cloned
// now, one that holds the copy of a making under way, or, for a maker or
// requester inside a copy of the cascade, that copy or an actor holding it:
// the walk would reach the new copy next, and it would do the same.
bool Repeats(const Party& maker, const Party& requester, const CQVActor* source) {
    for (const Party* party : {&maker, &requester}) {
        if (party->actor == nullptr) continue;
        if (!party->lineage.empty() && Holds(source, party->actor)) return true;
        if (std::find(party->lineage.begin(), party->lineage.end(), source->m_Born) != party->lineage.end()) {
            return true;
        }
    }
    for (const Making& making : g_Makings) {
        if (making.source.Is(source) && !making.made) return true;
    }
    return HoldsACopyUnderWay(source);
}

}  // namespace

void CopyCascade_Forget() {
    if (!g_Copies.empty()) g_Copies.clear();
}

CopyMaking::CopyMaking(const CQVActor* maker, const CQVActor* source) {
    if (maker == nullptr || source == nullptr) return;
    // A copy a script asks for is its actor's making too: a copy whose
    // script asks a Spawn Point for what the copy came from repeats it.
    const CQVActor* asking = CopyRequester::Current();
    if (asking == maker) asking = nullptr;
    const Party making{maker, LineageOf(maker)};
    const Party requester{asking, LineageOf(asking)};
    m_Allowed = !Repeats(making, requester, source);
    if (!m_Allowed) return;
    std::vector<uint64_t> lineage = making.lineage;
    lineage.insert(lineage.end(), requester.lineage.begin(), requester.lineage.end());
    g_Makings.push_back(
        {{maker, maker->m_Born}, {source, source->m_Born}, std::move(lineage), CQVActor::LastBorn(), false});
}

CopyMaking::~CopyMaking() {
    if (!m_Allowed || g_Makings.empty()) return;
    g_Makings.pop_back();
}

void CopyMaking::Made(const CQVActor* copy) {
    if (!m_Allowed || g_Makings.empty()) return;
    Making& making = g_Makings.back();
    making.made = true;
    if (copy == nullptr) return;
    // The copy's lineage is what it was copied from, and what its maker,
    // or the actor that asked for it, came from. The maker's handlers may
    // have gone on meanwhile: the lineage is the one of the making's start.
    std::vector<uint64_t> lineage = making.lineage;
    lineage.push_back(making.source.born);
    std::sort(lineage.begin(), lineage.end());
    lineage.erase(std::unique(lineage.begin(), lineage.end()), lineage.end());
    g_Copies[copy] = Noted{copy->m_Born, std::move(lineage)};
    making.copy = {copy, copy->m_Born};
    making.copyId = copy->m_Id;
}
