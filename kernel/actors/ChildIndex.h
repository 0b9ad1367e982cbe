#pragma once
// A parent's children by name: for each name, the first child in the list's
// order that bears it, so that a path's segment among tens of thousands of
// siblings is found in a step. The parent keeps it lazily: it is made at
// the first look-up among many children, brought along as children are
// appended, renamed or leave, and made again (counted as work, two units a
// child) once what happened can no longer be followed (the first child of a
// name left, the list was cleared). The index never answers for a child it
// cannot vouch for: each answer is checked against the id table, the
// child's parent and its name, and a list that changed unseen is read anew.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CQVActor;

class ChildNameIndex {
public:
    // Lists shorter than this are searched child by child, as before.
    static constexpr size_t kIndexedFrom = 16;

    // The first child of parent named name, or null. *usable is false when
    // the index cannot answer for this list (children the id table does
    // not own): the caller searches the list itself.
    CQVActor* Find(CQVActor* parent, std::string_view name, bool* usable);

    // What happened to the parent's list, told as it happens: a child
    // appended at its end, a child about to leave it, a listed child about
    // to change its name and done changing it.
    void Appended(CQVActor* parent, CQVActor* child);
    // A child leaving either shrinks the list or empties its place.
    void Leaving(CQVActor* parent, CQVActor* child, bool shrinks);
    // The emptied places were taken out of the list.
    void Compacted(CQVActor* parent);
    void Renaming(CQVActor* parent, CQVActor* child);
    void Renamed(CQVActor* parent, CQVActor* child);
    // The list changed in a way the index does not follow.
    void Drop() { m_Built = false; }

    // Children read into indexes made anew, and slots looked at by look-ups,
    // for tests and benchmarks.
    static uint64_t ChildrenIndexed() { return s_ChildrenIndexed; }
    static uint64_t Probes() { return s_Probes; }
    // The hash a name is filed under: keyed per process, so that no level
    // can choose names that crowd one run of slots.
    static uint32_t HashOf(std::string_view name);

private:
    struct Entry {
        CQVActor* child = nullptr;  // null: an empty slot
        uint32_t hash = 0;
        uint32_t id = 0;            // the child's id as it was indexed
    };
    bool Build(CQVActor* parent);
    // The entry of a name: its slot, or the empty slot it would take.
    // A child it holds that no longer stands in the parent's list (its list
    // changed unseen) ends the index: *lost is set and the index dropped.
    size_t Probe(const CQVActor* parent, uint32_t hash, std::string_view name, bool* lost);
    // Whether the index follows the list as it stands.
    bool Follows(const CQVActor* parent) const;
    void Insert(CQVActor* child, uint32_t hash, size_t slot);
    void Grow();

    std::vector<Entry> m_Slots;  // a power of two, at most half full
    size_t m_Count = 0;
    size_t m_Listed = 0;         // the list's length the index accounts for
    uint64_t m_NextOrder = 0;    // the order mark of the next child appended
    bool m_Built = false;
    static inline uint64_t s_ChildrenIndexed = 0;
    static inline uint64_t s_Probes = 0;
};
