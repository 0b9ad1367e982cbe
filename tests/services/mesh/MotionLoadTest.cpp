/*
 * Motion items are registered in the game library with their ".mot" files under a fresh Data
 * folder. Tests then check loading on first use, unload and reload, and the accessors' answers for
 * other extensions, nulls and zero length. They also cover the error texts on failure and the
 * rebasing of keys against a companion motion found by name. SetUp must create the engine before
 * globals are reset and the library is pointed at the folder; AddMotion writes the file, then
 * hands the new item to g_Library.
 */
#include "kernel/base/NameTable.h"
#include "services/engine/Engine.h"
#include "services/library/Library.h"
#include "services/mesh/Motion.h"
#include "tests/kernel/base/TempFolder.h"
#include "tests/support/ResetGlobals.h"
#include "tools/content/MotWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Motion items in the game's library whose ".mot" files lie in a fresh folder.
class MotionLoad : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        ASSERT_EQ(CQVEngine::Create(), 1);
        ResetGlobals();
        CQVLibrary::Get().SetBaseFolder(root.string());
        std::filesystem::create_directories(root / "Data");
        // Cleared last, so any error text a test reads comes from that test alone.
        CQVEngine::SetError("%s", "");
    }
    void TearDown() override {
        // Empties the library before the temporary folder is removed.
        Library_Reset();
        TempFolderTest::TearDown();
    }
    static std::string Error() { return CQVEngine::GetInstance()->GetErrorText(); }

    // A motion of one bone moving from `from` by (4, 0, 0) over `length`.
    static MotFile Step(const char* bone, Vector3 from, float length, Vector3 root = {0, 0, 0}) {
        // For example, from (0,40,0) over length 2 gives position keys (0,40,0) at time 0 and
        // (4,40,0) at time 2, with a single rotation key.
        MotFile file;
        file.rootDisplacement = root;
        KeyTrack* track = MotWriter_AddTrack(&file, bone, length);
        track->positionKeys = {{from, 0.0f, 0}, {Vector3(from.x + 4, from.y, from.z), length, 0}};
        track->rotationKeys = {{{0, 0, 0, 1}, 0.0f, 0}};
        return file;
    }
    static CQVMotionItem* AddMotion(uint32_t id, const char* name, const char* fileName, const MotFile& file) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_EQ(MotWriter_Write((std::string("Data/") + fileName).c_str(), file), 1);
        CQVMotionItem* item = new CQVMotionItem;
        item->name = name;
        item->fileName = fileName;
        EXPECT_TRUE(g_Library.SetItem(id, item));
        return item;
    }
};

TEST_F(MotionLoad, ReadsTheFileOnFirstUseAndReplacesTheTracksEachLoad) {
    CQVMotionItem* walk = AddMotion(3, "Walk", "walk.MOT", Step("Bip01", {0, 40, 0}, 2.0f, {0, 0, 100}));
    // A stale track the load must drop: after the load exactly one track remains.
    walk->tracks.push_back(new KeyTrack);  // stale tracks go on load
    walk->trackCount = 1;
    // Reading the length loads the item, as the loaded flag after it shows.
    EXPECT_EQ(Motion_GetLength(walk), 2.0f);
    EXPECT_EQ(walk->loaded, 1u);
    EXPECT_EQ(Motion_GetTrackCount(walk), 1u);
    EXPECT_EQ(walk->trackCount, 1u);
    EXPECT_EQ(walk->rootDisplacement.z, 100.0f);
    Vector3 velocity{9, 9, 9};
    Motion_GetVelocity(walk, &velocity);
    // The root displacement divided by the length: (0,0,100) / 2 gives z = 50.
    EXPECT_EQ(velocity.z, 50.0f);
    EXPECT_EQ(velocity.x, 0.0f);
    EXPECT_EQ(Motion_GetFrameRate(walk), 30.0f);

    KeyTrack* tracks[1] = {};
    Motion_GetTracks(walk, tracks);
    EXPECT_EQ(tracks[0], walk->tracks.front());
    EXPECT_EQ(Motion_FindTrack(walk, "Bip01"), tracks[0]);
    // The track lookup is case-sensitive.
    EXPECT_EQ(Motion_FindTrack(walk, "bip01"), nullptr);

    ASSERT_EQ(Library_UnloadItem(walk), 1);
    EXPECT_EQ(walk->loaded, 0u);
    ASSERT_EQ(Library_LoadItem(walk), 1);
    // Still one track after the reload, so tracks are replaced and not appended.
    EXPECT_EQ(walk->tracks.size(), 1u);
}

TEST_F(MotionLoad, OtherExtensionsReadNothingAndNullsAnswerNothing) {
    CQVMotionItem* other = AddMotion(4, "Wave", "wave.dat", Step("Bip01", {0, 0, 0}, 1.0f));
    // A ".dat" file reads nothing: the item counts as loaded, with no tracks and length 0.
    EXPECT_EQ(Motion_GetLength(other), 0.0f);
    EXPECT_EQ(other->loaded, 1u);
    EXPECT_EQ(Motion_GetTrackCount(other), 0u);
    Vector3 velocity{9, 9, 9};
    Motion_GetVelocity(other, &velocity);
    EXPECT_EQ(velocity.x, 0.0f);  // no tracks: zero, not a division by nothing
    EXPECT_EQ(velocity.z, 0.0f);

    velocity = {9, 9, 9};
    Motion_GetVelocity(nullptr, &velocity);
    // A null motion leaves the output untouched, so y keeps its 9.
    EXPECT_EQ(velocity.y, 9.0f);
    EXPECT_EQ(Motion_GetLength(nullptr), 0.0f);
    EXPECT_EQ(Motion_GetTrackCount(nullptr), 0u);
    EXPECT_EQ(Motion_FindTrack(nullptr, "Bip01"), nullptr);
    // A null motion still answers the frame rate of 30 seen above.
    EXPECT_EQ(Motion_GetFrameRate(nullptr), 30.0f);
}

TEST_F(MotionLoad, VelocityOfAMotionWithoutLengthIsZeroAndDoesNotLoad) {
    CQVMotionItem* still = AddMotion(5, "Still", "still.mot", Step("Bip01", {0, 0, 0}, 0.0f, {0, 0, 80}));
    Vector3 velocity{9, 9, 9};
    // Asking for velocity does not load the motion, so it sees no tracks and answers zero.
    Motion_GetVelocity(still, &velocity);  // not loaded yet: no tracks
    EXPECT_EQ(still->loaded, 0u);
    EXPECT_EQ(velocity.z, 0.0f);
    Motion_GetLength(still);
    velocity = {9, 9, 9};
    Motion_GetVelocity(still, &velocity);
    // Once loaded, a length of 0 still gives zero velocity instead of 80 divided by zero.
    EXPECT_EQ(velocity.z, 0.0f);
}

TEST_F(MotionLoad, FailuresSetTheirTextsAndLeaveTheMotionUnloaded) {
    CQVEngine* engine = CQVEngine::GetInstance();
    EXPECT_EQ(engine->LoadMotion(nullptr), 0);
    EXPECT_EQ(Error(), "Error: Load Motion From File");
    EXPECT_EQ(engine->ReadMotionFile(nullptr, "x.mot", 0), 0);
    EXPECT_EQ(Error(), "Error Can't Load Motion");

    CQVMotionItem* missing = new CQVMotionItem;
    missing->fileName = "missing.mot";
    g_Library.SetItem(6, missing);
    EXPECT_EQ(Library_LoadItem(missing), 1);  // a motion's load never fails its caller
    EXPECT_EQ(missing->loaded, 0u);
    // A missing file still leaves this text, although the load reports success.
    EXPECT_EQ(Error(), "Error - Saving Motion");

    MotFile two = Step("Bip01", {0, 0, 0}, 1.0f);
    two.tracks.push_back(Step("Head", {0, 0, 0}, 1.0f).tracks.front());
    CQVMotionItem* cut = AddMotion(7, "Cut", "cut.mot", two);
    std::string bytes = ReadFile("Data/cut.mot");
    // Cuts the last ten bytes, damaging the second track while the first stays whole.
    WriteFile("Data/cut.mot", bytes.substr(0, bytes.size() - 10));
    EXPECT_EQ(engine->LoadMotion(cut), 0);
    EXPECT_EQ(Error(), "Error - Saving Loading motion data.");
    EXPECT_EQ(cut->tracks.size(), 1u);  // the tracks read before the damage stay
    EXPECT_EQ(cut->trackCount, 1u);
}

TEST_F(MotionLoad, ACompanionMotionIsTheOriginOfTheKeys) {
    // An item of another kind with the companion's name comes first: only a motion counts.
    CQVTextureItem* texture = new CQVTextureItem;
    texture->name = "Walk01BK_run";
    g_Library.SetItem(1, texture);
    // Only a motion item counts as the companion, even though the texture with the same name apart
    // from case was added first.
    CQVMotionItem* companion = AddMotion(8, "walk01bk_RUN", "base.mot", Step("Bip01", {10, 40, 0}, 1.0f));
    MotFile fast = Step("Bip01", {12, 41, 0}, 1.0f);
    fast.tracks.push_back(Step("Head", {0, 5, 0}, 1.0f).tracks.front());
    CQVMotionItem* motion = AddMotion(9, "Walk01BL_run_fast", "fast.mot", fast);

    EXPECT_EQ(Motion_GetLength(motion), 1.0f);
    // Loading the motion also loads its companion.
    EXPECT_EQ(companion->loaded, 1u);
    const KeyTrack* bip = Motion_FindTrack(motion, "Bip01");
    ASSERT_NE(bip, nullptr);
    // Each key is moved by the companion's first key (10,40,0): 12 - 10 = 2, 16 - 10 = 6 and 41 -
    // 40 = 1.
    EXPECT_EQ(bip->positionKeys[0].value.x, 2.0f);
    EXPECT_EQ(bip->positionKeys[1].value.x, 6.0f);
    EXPECT_EQ(bip->positionKeys[0].value.y, 1.0f);
    // The companion has no "Head" track, so those keys stay as written.
    EXPECT_EQ(Motion_FindTrack(motion, "Head")->positionKeys[0].value.y, 5.0f);
    // The companion itself is not moved, and a second load of the motion rebases its fresh keys once.
    EXPECT_EQ(companion->tracks.front()->positionKeys[0].value.x, 10.0f);
    Library_UnloadItem(motion);
    Library_LoadItem(motion);
    // After a reload the fresh keys are moved exactly once, giving 2 again rather than -8.
    EXPECT_EQ(Motion_FindTrack(motion, "Bip01")->positionKeys[0].value.x, 2.0f);
}

TEST_F(MotionLoad, WithoutACompanionTheKeysStay) {
    // No item matches as a companion for this name, so the keys stay as written.
    CQVMotionItem* motion = AddMotion(9, "Walk01BL_", "lone.mot", Step("Bip01", {12, 41, 0}, 1.0f));
    EXPECT_EQ(Motion_GetLength(motion), 1.0f);
    EXPECT_EQ(motion->tracks.front()->positionKeys[0].value.x, 12.0f);
}

}  // namespace
