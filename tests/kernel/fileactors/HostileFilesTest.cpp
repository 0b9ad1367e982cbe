// Files and names made to hurt the game: saves that must keep the old file
// whatever happens to the new one, names that leave the data folder, and
// File actors that import without end.

#include "tests/kernel/fileactors/FileActorsFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SparseFile.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class HostileFiles : public FileActorsTest {
protected:
    CQVActor* Clipboard() { return system->GetActorById(ACTOR_ID_CLIPBOARD); }

    static std::vector<std::string> DataFiles() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("Data")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A save that runs out of room (as on a full disk) fails and leaves the
// old file as it was, even when every byte of the new one waits in the
// buffers until the end.
TEST_F(HostileFiles, ASaveThatCannotFinishKeepsTheOldFile) {
    CQVActor* clipboard = Clipboard();
    Make(CLASS_BASE, "Small", clipboard, 7000);
    ASSERT_EQ(Save(clipboard, "Start.qva"), 1);
    const std::string before = ReadData("Start.qva");
    for (uint32_t i = 1; i < 200; ++i) Make(CLASS_BASE, "A rather long actor name", clipboard, 7000 + i);
    ASSERT_EQ(Save(clipboard, "Big.qva"), 1);
    const size_t bigSize = ReadData("Big.qva").size();
    constexpr rlim_t kRoom = 8192;
    ASSERT_GT(bigSize, kRoom);
    ASSERT_LT(bigSize, 65536u) << "the whole file fits the archive's buffer";
    std::filesystem::remove(std::filesystem::path("Data") / "Big.qva");

    const int saved = FileSizeLimit_Run(kRoom, [&] { return Save(clipboard, "Start.qva"); });

    EXPECT_EQ(saved, 0);
    EXPECT_EQ(ReadData("Start.qva"), before);
    EXPECT_EQ(DataFiles(), std::vector<std::string>{"Start.qva"}) << "no temporary file is left behind";
}

// The temporary file of a save is a new file: a link planted beside the
// target, under the name a save might pick, is neither followed nor moved.
TEST_F(HostileFiles, ASaveFollowsNoPlantedLink) {
    WriteData("../victim.txt", "keep");
    std::filesystem::create_symlink(root / "victim.txt", std::filesystem::path("Data") / "Start.qva.tmp");
    Make(CLASS_BASE, "Crate", Clipboard(), 7000);
    ASSERT_EQ(Save(Clipboard(), "Start.qva"), 1);
    EXPECT_EQ(ReadData("../victim.txt"), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::path("Data") / "Start.qva.tmp"));
    EXPECT_EQ(DataFiles(), (std::vector<std::string>{"Start.qva", "Start.qva.tmp"}));
}

// Names from files and scripts stay inside the data folder: saves, opens
// and imports of absolute names or names with ".." are refused.
TEST_F(HostileFiles, NamesThatLeaveTheDataFolderAreRefused) {
    Make(CLASS_BASE, "Crate", Clipboard(), 7000);
    ASSERT_EQ(Save(Clipboard(), "Part.qva"), 1);
    std::filesystem::copy_file(std::filesystem::path("Data") / "Part.qva", root / "Outside.qva");
    const std::string absolute = (root / "Absolute.qva").string();
    for (const std::string& name : {std::string("../victim.txt"), std::string("..\\victim.txt"),
                                    std::string("Sub/../../victim.txt"), absolute, std::string("\\victim.txt"),
                                    std::string("C:\\victim.txt")}) {
        EXPECT_EQ(Save(Clipboard(), name), 0) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(root / "victim.txt"));
    EXPECT_FALSE(std::filesystem::exists(absolute));
    EXPECT_EQ(Open(scenery, "../Outside.qva"), 0);

    auto* file = static_cast<CQVFile*>(Make(CLASS_FILE, "Spawner", scenery));
    file->HandleMessage(MSG_SET_FILENAME, Args_Of("../Outside.qva"));
    file->m_Selected = 0;
    EXPECT_EQ(file->HandleMessage(MSG_LOAD_FILEOBJECT, nullptr), 0);
    EXPECT_TRUE(file->m_Children.empty());
    // Inside the folder the same file loads.
    file->m_Files[0] = "Part.qva";
    EXPECT_EQ(file->HandleMessage(MSG_LOAD_FILEOBJECT, nullptr), 1);
    EXPECT_EQ(file->m_Children.size(), 1u);
}

// A save is judged by where it lands: a name whose ".." stays inside the
// data folder is written there, and a link inside the folder is followed
// while it leads to another place inside; a save through a link that leads
// out of the folder is refused, and nothing is written where it points.
TEST_F(HostileFiles, ASaveThroughALinkOutOfTheDataFolderIsRefused) {
    Make(CLASS_BASE, "Crate", Clipboard(), 7000);
    std::filesystem::create_directories("Data/Levels");
    std::filesystem::create_directory_symlink("Levels", "Data/Album");
    std::filesystem::create_directory_symlink("..", "Data/Out");
    const struct {
        const char* name;
        const char* written;  // below the test's folder; null when refused
    } cases[] = {
        {"Sub/../Inside.qva", "Data/Inside.qva"},
        {"Album/Linked.qva", "Data/Levels/Linked.qva"},
        {"Out/victim.txt", nullptr},
        {"Out/Data/victim.txt", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Save(Clipboard(), c.name), c.written ? 1 : 0);
        if (c.written) {
            EXPECT_TRUE(std::filesystem::is_regular_file(c.written));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(root / "victim.txt"));
    EXPECT_FALSE(std::filesystem::exists("Data/victim.txt"));
}

// An actor file far larger than any level or saved world (4 GiB + 16
// bytes, which a 32-bit size takes for 16) is refused from its size,
// unread, by an open and by a File actor's import alike, and says its
// bound; an ordinary file beside it loads.
TEST_F(HostileFiles, AnActorFileLargerThanItsBoundIsRefusedUnread) {
    Make(CLASS_BASE, "Crate", Clipboard(), 7000);
    ASSERT_EQ(Save(Clipboard(), "Part.qva"), 1);
    Clipboard()->HandleMessage(MSG_UNLOAD_FILE, nullptr);
    ASSERT_TRUE(SparseFile_Make("Data/Huge.qva", kSparseFourGiBAnd16));
    const std::string bound = "Error - Loading Actors: larger than 1073741824 bytes";
    const ProcessReads before = ProcessReads_Now();
    EXPECT_EQ(Open(scenery, "Huge.qva"), 0);
    EXPECT_EQ(system->GetError(), bound);
    auto* file = static_cast<CQVFile*>(Make(CLASS_FILE, "Spawner", scenery));
    file->HandleMessage(MSG_SET_FILENAME, Args_Of("Huge.qva"));
    file->m_Selected = 0;
    system->SetError("%s", "");
    EXPECT_EQ(file->HandleMessage(MSG_LOAD_FILEOBJECT, nullptr), 0);
    EXPECT_EQ(system->GetError(), bound);
    EXPECT_LT(ProcessReads_Now().bytes - before.bytes, uint64_t{1} << 20);
    EXPECT_TRUE(file->m_Children.empty());
    file->m_Files[0] = "Part.qva";
    EXPECT_EQ(file->HandleMessage(MSG_LOAD_FILEOBJECT, nullptr), 1);
    EXPECT_EQ(file->m_Children.size(), 1u);
    EXPECT_EQ(Open(scenery, "Part.qva"), 1) << system->GetError();
}

// Levels that make the program keep more memory than a world may (set
// here at a few megabytes, a few times less than they take): an actor of
// 50,000 scripts, and 900 actors of a name of 10,000 letters each. Each
// load ends as it passes the bound, fails with the bound as its reason and
// leaves nothing of the level; with the shipped bound both load whole.
TEST_F(HostileFiles, ALevelPastTheWorldsMemoryIsRefused) {
    CQVActor* many = Make(CLASS_BASE, "Many", Clipboard(), 7000);
    many->m_Scripts.resize(50000);
    for (CQVScript& script : many->m_Scripts) {
        script.name = "Step";
        script.source = "this.set_selection_max_count(1);";
        script.owner = many;
    }
    ASSERT_EQ(Save(Clipboard(), "Scripts.qva"), 1);
    Clipboard()->HandleMessage(MSG_UNLOAD_FILE, nullptr);
    const std::string name(10000, 'N');
    for (uint32_t i = 0; i < 900; ++i) Make(CLASS_BASE, name.c_str(), Clipboard(), 7000 + i);
    ASSERT_EQ(Save(Clipboard(), "Names.qva"), 1);
    Clipboard()->HandleMessage(MSG_UNLOAD_FILE, nullptr);

    for (const char* level : {"Scripts.qva", "Names.qva"}) {
        SCOPED_TRACE(level);
        g_ActorLoadLimits.memory = uint64_t{4} << 20;
        EXPECT_EQ(Open(scenery, level), 0);
        g_ActorLoadLimits.memory = ActorLoadLimits{}.memory;
        EXPECT_STREQ(system->GetError(), "Error - Loading Actors: more memory than a world may hold (4 MB)");
        EXPECT_EQ(system->GetActorById(7000), nullptr);
        EXPECT_TRUE(Clipboard()->m_Children.empty());
        // The records go under the parent they were saved below.
        EXPECT_EQ(Open(scenery, level), 1) << system->GetError();
        EXPECT_NE(system->GetActorById(7000), nullptr);
        Clipboard()->HandleMessage(MSG_UNLOAD_FILE, nullptr);
    }
}

// Levels whose File actors import files of File actors, eight to a file,
// five files deep, would make tens of thousands of imports: the load stops
// at its limit, fails, and says why.
TEST_F(HostileFiles, ALoadStopsAtItsLimits) {
    constexpr int kDepth = 5;
    constexpr uint32_t kFanOut = 8;
    for (int level = kDepth; level >= 0; --level) {
        for (uint32_t i = 0; i < kFanOut; ++i) {
            if (level == kDepth) {
                Make(CLASS_BASE, "Leaf", Clipboard(), 7000 + i);
                continue;
            }
            auto* file = static_cast<CQVFile*>(Make(CLASS_FILE, "Spawner", Clipboard(), 7000 + i));
            std::string next("L");
            next += std::to_string(level + 1);
            next += ".qva";
            file->HandleMessage(MSG_SET_FILENAME, Args_Of(next.c_str()));
        }
        ASSERT_EQ(Save(Clipboard(), "L" + std::to_string(level) + ".qva"), 1);
        Clipboard()->HandleMessage(MSG_UNLOAD_FILE, nullptr);
    }
    EXPECT_EQ(Open(scenery, "L0.qva"), 0);
    EXPECT_NE(std::string(system->GetError()).find("4096 imports"), std::string::npos) << system->GetError();

    // Within the limits (584 imports) the same files load whole.
    EXPECT_EQ(Open(scenery, "L2.qva"), 1) << system->GetError();
}

// A level whose actors stand in one chain, each the parent of the next:
// past 1,000 levels every message that goes down the tree would run out of
// stack, so such a file is refused and says why; a chain within the limit
// loads and takes its actions.
TEST_F(HostileFiles, ATreeDeeperThanItsLimitIsRefused) {
    for (const uint32_t length : {1100u, 900u}) {
        SCOPED_TRACE(length);
        // Play makes no tree deeper than a file may hold: the chain is made
        // with the limit raised for the while.
        const uint32_t limit = g_ActorLoadLimits.depth;
        g_ActorLoadLimits.depth = length + 10;
        CQVActor* parent = Clipboard();
        for (uint32_t i = 0; i < length; ++i) parent = Make(CLASS_BASE, "Link", parent, 7000 + i);
        const std::string name = "Chain" + std::to_string(length) + ".qva";
        const int saved = Save(Clipboard(), name);
        Clipboard()->HandleMessage(MSG_UNLOAD_FILE, nullptr);
        g_ActorLoadLimits.depth = limit;
        ASSERT_EQ(saved, 1);
        if (length > g_ActorLoadLimits.depth) {
            EXPECT_EQ(Open(scenery, name), 0);
            EXPECT_NE(std::string(system->GetError()).find("1000 levels"), std::string::npos) << system->GetError();
            EXPECT_EQ(system->GetActorById(7000), nullptr);
            continue;
        }
        ASSERT_EQ(Open(scenery, name), 1) << system->GetError();
        CQVActor* top = system->GetActorById(7000);
        ASSERT_NE(top, nullptr);
        top->HandleMessage(MSG_ACTION_START_PRE, nullptr);
        top->HandleMessage(MSG_ACTION_STOP_PRE, nullptr);
        EXPECT_NE(system->GetActorById(7000 + length - 1), nullptr);
    }
}

}  // namespace
