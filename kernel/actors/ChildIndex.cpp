#include "kernel/actors/ChildIndex.h"

#include "kernel/actors/Actor.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/base/KeyedHash.h"
#include "kernel/base/Work.h"

#include <bit>

bool ChildNameIndex::Follows(const CQVActor* parent) const {
    return m_Built && m_Listed == parent->m_Children.size();
}

uint32_t ChildNameIndex::HashOf(std::string_view name) { return static_cast<uint32_t>(KeyedHash_Of(name)); }

size_t ChildNameIndex::Probe(const CQVActor* parent, uint32_t hash, std::string_view name, bool* lost) {
    const size_t mask = m_Slots.size() - 1;
    size_t slot = hash & mask;
    uint64_t probes = 1;
    for (;; slot = (slot + 1) & mask, ++probes) {
        const Entry& entry = m_Slots[slot];
        if (entry.child == nullptr) break;
        if (entry.hash != hash) continue;
        // Read only through the id table: a child destroyed unseen is never
        // touched.
        if (CQVActorSystem::GetTableSlot(entry.id) != entry.child || entry.child->m_Parent != parent) {
            m_Built = false;
            *lost = true;
            break;
        }
        if (entry.child->m_Name == name) break;
    }
    // A run of slots costs what it takes to walk, however it came about.
    s_Probes += probes;
    Work_Add(probes / WORK_INDEX_PROBES_PER_UNIT);
    return slot;
}

void ChildNameIndex::Insert(CQVActor* child, uint32_t hash, size_t slot) {
    m_Slots[slot] = Entry{child, hash, child->m_Id};
    if (2 * ++m_Count > m_Slots.size()) Grow();
}

void ChildNameIndex::Grow() {
    std::vector<Entry> old(2 * m_Slots.size());
    old.swap(m_Slots);
    const size_t mask = m_Slots.size() - 1;
    for (const Entry& entry : old) {
        if (entry.child == nullptr) continue;
        size_t slot = entry.hash & mask;
        while (m_Slots[slot].child) slot = (slot + 1) & mask;
        m_Slots[slot] = entry;
    }
}

bool ChildNameIndex::Build(CQVActor* parent) {
    const std::vector<CQVActor*>& children = parent->m_Children;
    m_Built = false;
    // Made to the list's size: a list that shrank gives its room back.
    std::vector<Entry>(std::bit_ceil(std::max<size_t>(2 * children.size(), 16))).swap(m_Slots);
    m_Count = 0;
    s_ChildrenIndexed += children.size();
    uint64_t nameBytes = 0;
    for (CQVActor* child : children) {
        if (child == nullptr) continue;
        // Children the table does not own, or listed here while they stand
        // elsewhere, cannot be vouched for.
        if (CQVActorSystem::GetTableSlot(child->m_Id) != child || child->m_Parent != parent) {
            Work_Add(2 * children.size());
            return false;
        }
        child->m_ListOrder = m_NextOrder++;
        nameBytes += child->m_Name.size();
        const uint32_t hash = HashOf(child->m_Name);
        bool lost = false;
        const size_t slot = Probe(parent, hash, child->m_Name, &lost);
        if (lost) return false;
        if (m_Slots[slot].child == nullptr) Insert(child, hash, slot);
    }
    // A child read and filed (its actor read, its name hashed and placed:
    // some tens of nanoseconds), and the bytes of the names.
    Work_Add(2 * children.size());
    Work_AddBytes(nameBytes);
    m_Listed = children.size();
    m_Built = true;
    return true;
}

CQVActor* ChildNameIndex::Find(CQVActor* parent, std::string_view name, bool* usable) {
    *usable = true;
    // Once more when what it held turned out gone: the index is made anew.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Follows(parent) && !Build(parent)) break;
        bool lost = false;
        const size_t slot = Probe(parent, HashOf(name), name, &lost);
        if (!lost) return m_Slots[slot].child;
    }
    *usable = false;
    return nullptr;
}

void ChildNameIndex::Appended(CQVActor* parent, CQVActor* child) {
    if (!m_Built) return;
    if (m_Listed + 1 != parent->m_Children.size() || child == nullptr) {
        m_Built = false;
        return;
    }
    m_Listed++;
    child->m_ListOrder = m_NextOrder++;
    const uint32_t hash = HashOf(child->m_Name);
    bool lost = false;
    const size_t slot = Probe(parent, hash, child->m_Name, &lost);
    // A child already filed under the name stands before it.
    if (!lost && m_Slots[slot].child == nullptr) Insert(child, hash, slot);
}

void ChildNameIndex::Leaving(CQVActor* parent, CQVActor* child, bool shrinks) {
    if (!Follows(parent)) {
        m_Built = false;
        return;
    }
    bool lost = false;
    const size_t slot = Probe(parent, HashOf(child->m_Name), child->m_Name, &lost);
    // The next child of its name is not known: the index is made anew.
    if (lost || m_Slots[slot].child == child) {
        m_Built = false;
        return;
    }
    if (shrinks) --m_Listed;
}

void ChildNameIndex::Compacted(CQVActor* parent) {
    if (m_Built) m_Listed = parent->m_Children.size();
}

void ChildNameIndex::Renaming(CQVActor* parent, CQVActor* child) {
    if (!Follows(parent)) {
        m_Built = false;
        return;
    }
    bool lost = false;
    const size_t slot = Probe(parent, HashOf(child->m_Name), child->m_Name, &lost);
    if (!lost && m_Slots[slot].child == child) m_Built = false;
}

void ChildNameIndex::Renamed(CQVActor* parent, CQVActor* child) {
    if (!Follows(parent)) {
        m_Built = false;
        return;
    }
    const uint32_t hash = HashOf(child->m_Name);
    bool lost = false;
    const size_t slot = Probe(parent, hash, child->m_Name, &lost);
    if (lost) return;
    Entry& entry = m_Slots[slot];
    if (entry.child == nullptr) {
        Insert(child, hash, slot);
    } else if (child->m_ListOrder < entry.child->m_ListOrder) {
        // It stands before the child filed under its new name.
        entry.child = child;
        entry.id = child->m_Id;
    }
}
