#include "kernel/actors/CopyCascade.h"

#include "kernel/actors/Actor.h"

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
    std::vector<uint64_t> lineage;  // the maker's, as the making began
    bool made;                      // the clone is done; the maker goes on with the copy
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

// The lineage of an actor: that of every noted copy it lies in.
std::vector<uint64_t> LineageOf(const CQVActor* actor) {
    std::vector<uint64_t> lineage;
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

// A template of the maker's lineage, one being cloned now, one the maker is
// copying already, or, for a maker inside a copy of the cascade, that copy
// or an actor holding the maker.
bool Repeats(const CQVActor* maker, const std::vector<uint64_t>& lineage, const CQVActor* source) {
    if (!lineage.empty() && Holds(source, maker)) return true;
    for (const Making& making : g_Makings) {
        if (making.source.Is(source) && (!making.made || making.maker.Is(maker))) return true;
    }
    return std::find(lineage.begin(), lineage.end(), source->m_Born) != lineage.end();
}

}  // namespace

void CopyCascade_Forget() {
    if (!g_Copies.empty()) g_Copies.clear();
}

CopyMaking::CopyMaking(const CQVActor* maker, const CQVActor* source) {
    if (maker == nullptr || source == nullptr) return;
    std::vector<uint64_t> lineage = LineageOf(maker);
    m_Allowed = !Repeats(maker, lineage, source);
    if (m_Allowed) g_Makings.push_back({{maker, maker->m_Born}, {source, source->m_Born}, std::move(lineage), false});
}

CopyMaking::~CopyMaking() {
    if (m_Allowed && !g_Makings.empty()) g_Makings.pop_back();
}

void CopyMaking::Made(const CQVActor* copy) {
    if (!m_Allowed || g_Makings.empty()) return;
    Making& making = g_Makings.back();
    making.made = true;
    if (copy == nullptr) return;
    // Everything being copied around the copy led to it, its own template
    // among them. The maker's handlers may have gone on meanwhile: its
    // lineage is the one it had when the making began.
    std::vector<uint64_t> lineage = making.lineage;
    for (const Making& around : g_Makings) lineage.push_back(around.source.born);
    std::sort(lineage.begin(), lineage.end());
    lineage.erase(std::unique(lineage.begin(), lineage.end()), lineage.end());
    g_Copies[copy] = Noted{copy->m_Born, std::move(lineage)};
}
