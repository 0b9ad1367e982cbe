#include "ActorTestSupport.h"

#include "tests/kernel/actors/AdoptActor.h"

#include "kernel/base/Work.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ChildNameIndexTest = ActorSystemFixture;

// The list read child by child: the first in its order that bears the name.
CQVActor* FirstNamed(const CQVActor* parent, const std::string& name) {
    for (CQVActor* child : parent->m_Children) {
        if (child && child->m_Name == name) return child;
    }
    return nullptr;
}

const std::vector<std::string> kNames{"A", "B", "C", "D", "__A", "__B", "O", "Z"};

// A parent that asks for every name as it hears of a child leaving, while
// a run of deletions has emptied the places of the children gone before.
class AskingParent : public RecordingActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_CALLBACK_CHILD_REMOVED) {
            for (const std::string& name : kNames) mismatches += FindChild(name.c_str()) != FirstNamed(this, name);
            ++asked;
        }
        return RecordingActor::HandleMessage(id, args);
    }
    int mismatches = 0;
    int asked = 0;
};

// The index of a parent's children by name answers as the list itself
// would, through a run of renames, appends, copies, moves away and back,
// deletions at once and queued ones (whose actors take "__" names until the
// queue runs) among a few names shared by many children; each step is
// followed by a look-up of every name, by message and by path.
TEST_F(ChildNameIndexTest, AnswersAsTheListReadInOrderWhateverHappensToIt) {
    auto* parent = AdoptActor(new AskingParent, system->FindFreeActorId(1), global);
    parent->m_Name = "Parent";
    CQVActor* away = Make("Away");
    for (int i = 0; i < 40; ++i) Make(kNames[i % 4].c_str(), parent);
    uint32_t seed = 2024;
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    const auto anyOf = [&](CQVActor* list) -> CQVActor* {
        if (list->m_Children.empty()) return nullptr;
        return list->m_Children[next(static_cast<uint32_t>(list->m_Children.size()))];
    };
    const uint64_t indexedBefore = ChildNameIndex::ChildrenIndexed();
    for (int step = 0; step < 3000; ++step) {
        g_Seen.clear();
        CQVActor* child = anyOf(parent);
        const std::string name = kNames[next(static_cast<uint32_t>(kNames.size()))];
        switch (next(8)) {
        case 0:
            if (child) child->HandleMessage(MSG_SET_NAME, Args_Of(name.c_str()));
            break;
        case 1:
            Make(name.c_str(), parent);
            break;
        case 2:
            if (child) child->HandleMessage(MSG_DELETE, nullptr);
            break;
        case 3:
            if (child && parent->m_Children.size() > 30) system->DeleteActor(child);
            break;
        case 4:
            if (child && parent->m_Children.size() > 30) system->MoveActor(child, away);
            break;
        case 5:
            if (CQVActor* back = anyOf(away)) system->MoveActor(back, parent);
            break;
        case 6:
            if (child) system->CloneActor(child, parent, 1);
            break;
        default:
            system->RunPendingDeletes();
            break;
        }
        for (const std::string& asked : kNames) {
            ASSERT_EQ(parent->FindChild(asked.c_str()), FirstNamed(parent, asked)) << "step " << step << ", " << asked;
        }
        ASSERT_EQ(CQVActorSystem::FindActorByPath(("/Global/Parent/" + name).c_str(), nullptr), FirstNamed(parent, name));
    }
    system->RunPendingDeletes();
    EXPECT_GT(parent->asked, 100) << "the parent heard of children leaving";
    EXPECT_EQ(parent->mismatches, 0) << "a look-up during a run of deletions answered otherwise than the list";
    EXPECT_EQ(parent->FindChild(nullptr), nullptr);

    // Asked again and again with nothing changed, the index is not made anew.
    parent->FindChild("A");
    const uint64_t indexed = ChildNameIndex::ChildrenIndexed();
    EXPECT_GT(indexed, indexedBefore);
    for (int i = 0; i < 1000; ++i) parent->FindChild(kNames[i % kNames.size()].c_str());
    EXPECT_EQ(ChildNameIndex::ChildrenIndexed(), indexed);
}

// Names that share the low bits of the missing name "Z"'s hash, and so its
// run of slots in an index filed by that hash: 500 children are indexed in
// 1,024 slots.
constexpr size_t kSiblings = 500;
constexpr uint32_t kSlotMask = 1023;

std::vector<std::string> NamesOnTheRunOfZ(const std::function<uint32_t(std::string_view)>& hash) {
    const uint32_t aim = hash("Z") & kSlotMask;
    std::vector<std::string> names;
    for (uint32_t i = 0; names.size() < kSiblings; ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'N');
        if ((hash(name) & kSlotMask) == aim) names.push_back(std::move(name));
    }
    return names;
}

struct ChosenNames {
    const char* what;
    std::vector<std::string> (*names)();
    bool crowded;  // whether the names fall on one run of the index
};

void PrintTo(const ChosenNames& names, std::ostream* os) { *os << names.what; }

class ChildNameIndexCost : public ActorSystemFixture, public testing::WithParamInterface<ChosenNames> {};

// Each of the siblings and the missing "Z" asked for once. Names chosen
// against a hash without a key (as anyone can compute them, here the
// standard library's) cost the slots plain names cost; only names chosen
// against this process's own key, which no file can know, crowd one run,
// and then each look-up's walk is counted as the work it is.
TEST_P(ChildNameIndexCost, ALookUpCostsTheSlotsItWalks) {
    const std::vector<std::string> names = GetParam().names();
    CQVActor* parent = Make("Parent");
    std::vector<CQVActor*> children;
    for (const std::string& name : names) children.push_back(Make(name.c_str(), parent));
    const uint64_t probesBefore = ChildNameIndex::Probes();
    const uint64_t workBefore = g_WorkDone;
    for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(parent->FindChild(names[i].c_str()), children[i]) << names[i];
    for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(parent->FindChild("Z"), nullptr);
    const uint64_t probes = ChildNameIndex::Probes() - probesBefore;
    const uint64_t work = g_WorkDone - workBefore;
    // The index is made once (a probe a child) and asked 1,000 times.
    const uint64_t asked = 3 * kSiblings;
    if (GetParam().crowded) {
        EXPECT_GT(probes, asked * kSiblings / 4);
        EXPECT_GE(work, probes / WORK_INDEX_PROBES_PER_UNIT);
    } else {
        EXPECT_LT(probes, 4 * asked);
        EXPECT_LT(work, 4 * asked);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ChildNameIndexCost,
    testing::Values(
        ChosenNames{"Plain",
                    [] {
                        std::vector<std::string> names;
                        for (size_t i = 0; i < kSiblings; ++i) names.push_back("Crate" + std::to_string(i));
                        return names;
                    },
                    false},
        ChosenNames{"AgainstAHashWithoutAKey",
                    [] {
                        return NamesOnTheRunOfZ([](std::string_view name) {
                            return static_cast<uint32_t>(std::hash<std::string_view>{}(name));
                        });
                    },
                    false},
        ChosenNames{"AgainstThisProcesssKey", [] { return NamesOnTheRunOfZ(&ChildNameIndex::HashOf); }, true}),
    [](const testing::TestParamInfo<ChosenNames>& info) { return std::string(info.param.what); });

}  // namespace
