/*
 * Tests that exercise the actor tree through its message handlers. The tree and transform messages
 * covered are position, rotation, scale and matrix composition, descendant collection, recursive
 * and child commands, quit polling during walks, cleanup, tree building, draw-group ids and box
 * precalculation. Each test builds a small tree with the fixture's Make, sends messages by id with
 * an argument block, and checks fields or the messages recorded in g_Seen. Walk order matters
 * throughout: the walks are expected to visit an actor before its children, and children in the
 * order they were added.
 */
#include "ActorTestSupport.h"

#include "AdoptActor.h"

#include "kernel/actors/DrawGroups.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A quarter turn in radians, used as the parent's rotation about the Y axis.
constexpr float kHalfPi = 1.5707964f;

// Fixture with helpers that pass one typed value by pointer, so each message reads or writes it in
// place.
class TreeMessagesTest : public ActorSystemFixture {
protected:

    // Hands the handler a pointer to a value-initialized T and returns whatever the handler wrote
    // there; a handler that writes nothing yields T{}.
    template <typename T>
    static T Ask(CQVActor* actor, uint32_t id) {
        T value{};
        actor->HandleMessage(id, Args_Of(&value));
        return value;
    }

    // Passes a pointer to the local copy, so the caller's value is never changed by the handler.
    template <typename T>
    static void Tell(CQVActor* actor, uint32_t id, T value) {
        actor->HandleMessage(id, Args_Of(&value));
    }

    static void ExpectSameRotation(const Quaternion& a, const Quaternion& b) {
        // q and -q are the same rotation.
        const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        // For unit quaternions the dot product is ±1 exactly when they describe one rotation, so
        // the sign is dropped before comparing.
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
    }
};

// The expected world point is built independently with a parent matrix in row-vector form:
// rotation first, then translation in row 3.
TEST_F(TreeMessagesTest, PositionsAndRotationsComposeThroughTheParent) {
    CQVActor* parent = Make("parent");
    CQVActor* child = Make("child", parent);
    Tell(parent, MSG_SET_POSITION, Vector3(10.0f, 0.0f, 0.0f));
    Quaternion turn;
    Quat_FromAxisAngle(&turn, Vector3(0.0f, 1.0f, 0.0f), kHalfPi);
    Tell(parent, MSG_SET_QUATERNION, turn);
    Tell(child, MSG_SET_POSITION, Vector3(0.0f, 0.0f, 5.0f));
    // POSITION_ADD offsets the local position, so the child's local point becomes (0, 2, 5), which
    // is what the expected point below transforms.
    Tell(child, MSG_POSITION_ADD, Vector3(0.0f, 2.0f, 0.0f));

    // Row vectors: the child's local point turned by the parent, then moved.
    Matrix parentWorld;
    Mat4_FromQuaternion(&parentWorld, turn);
    parentWorld.m[3][0] = 10.0f;
    Vector3 expected;
    Vec3_TransformPoint(&expected, Vector3(0.0f, 2.0f, 5.0f), parentWorld);
    const Vector3 world = Ask<Vector3>(child, MSG_GET_WSPOSITION);
    EXPECT_NEAR(world.x, expected.x, 1e-4f);
    EXPECT_NEAR(world.y, expected.y, 1e-4f);
    EXPECT_NEAR(world.z, expected.z, 1e-4f);
    // The local position is kept apart from the world one: y stays 2 even though the parent's
    // rotation moved the world point.
    const Vector3 local = Ask<Vector3>(child, MSG_GET_POSITION);
    EXPECT_FLOAT_EQ(local.y, 2.0f);
    ExpectSameRotation(Ask<Quaternion>(child, MSG_GET_WSQUATERNION), turn);
    // Row 3 of the world matrix holds the translation, so its x must equal the world position's x.
    const Matrix matrix = Ask<Matrix>(child, MSG_GET_MATRIX);
    EXPECT_FLOAT_EQ(matrix.m[3][0], world.x);
    EXPECT_FLOAT_EQ(Ask<Vector3>(child, MSG_GET_CENTER_POINT).z, world.z);
}

// SET_MATRIX is given a world matrix; under a parent turned a quarter about Y, the child must
// store only the part of the rotation that, composed after the parent's, gives the wanted one.
TEST_F(TreeMessagesTest, SetMatrixStoresTheLocalRotationUnderARotatedParent) {
    CQVActor* parent = Make("parent");
    CQVActor* child = Make("child", parent);
    Quaternion turn;
    Quat_FromAxisAngle(&turn, Vector3(0.0f, 1.0f, 0.0f), kHalfPi);
    Tell(parent, MSG_SET_QUATERNION, turn);
    Tell(child, MSG_SET_SCALE, Vector3(2.0f, 2.0f, 2.0f));

    Quaternion wanted;
    Quat_FromAxisAngle(&wanted, Vector3(1.0f, 0.0f, 0.0f), 0.5f);
    Matrix world;
    Mat4_FromQuaternion(&world, wanted);
    world.m[3][0] = 1.0f;
    world.m[3][1] = 2.0f;
    world.m[3][2] = 3.0f;
    child->HandleMessage(MSG_SET_MATRIX, Args_Of(&world));

    Quaternion composed;
    // In row-vector order the child's local rotation applies before the parent's, so local times
    // parent must reproduce the world rotation handed in.
    Quat_Multiply(&composed, child->m_Rotation, turn);
    ExpectSameRotation(composed, wanted);
    EXPECT_FLOAT_EQ(child->m_Scale.x, 2.0f) << "the scale is kept";
    const Vector3 position = child->GetWorldPosition();
    EXPECT_NEAR(position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(position.z, 3.0f, 1e-5f);
}

// A matrix made as scaling times rotation, with translation 7 in x, must come apart into scale (2,
// 3, 4), that rotation and that position.
TEST_F(TreeMessagesTest, LocalMatrixSplitsIntoScaleRotationAndPosition) {
    CQVActor* actor = Make("actor");
    Quaternion rotation;
    Quat_FromAxisAngle(&rotation, Vector3(0.0f, 0.0f, 1.0f), 0.3f);
    Matrix turn;
    Mat4_FromQuaternion(&turn, rotation);
    Matrix scaling;
    Mat4_Scaling(&scaling, 2.0f, 3.0f, 4.0f);
    Matrix local;
    Mat4_Multiply(&local, scaling, turn);
    local.m[3][0] = 7.0f;
    actor->HandleMessage(MSG_SET_LOCAL_MATRIX, Args_Of(&local));
    EXPECT_NEAR(actor->m_Scale.x, 2.0f, 1e-5f);
    EXPECT_NEAR(actor->m_Scale.y, 3.0f, 1e-5f);
    EXPECT_NEAR(actor->m_Scale.z, 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(actor->m_Position.x, 7.0f);
    ExpectSameRotation(actor->m_Rotation, rotation);
    // The matrix made again from the parts is the one given.
    const Matrix rebuilt = actor->GetWorldMatrix();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(rebuilt.m[r][c], local.m[r][c], 1e-5f) << r << "," << c;
    }
}

// Multiplying by the identity quaternion leaves the rotation unchanged but must still mark the
// world matrix stale and reschedule base processing.
TEST_F(TreeMessagesTest, IdentityMultiplyStillMovesTheActor) {
    CQVActor* actor = Make("actor");
    Quaternion rotation;
    Quat_FromAxisAngle(&rotation, Vector3(0.0f, 1.0f, 0.0f), 0.7f);
    actor->m_Rotation = rotation;
    // Computing the world matrix sets the valid flag, which the multiply below must then clear.
    actor->GetWorldMatrix();
    // Cancels the pending base process and nulls its record, so a non-null record afterwards can
    // only come from the multiply.
    system->CancelTimedMessage(actor->m_BaseProcessRecord);
    actor->m_BaseProcessRecord = nullptr;
    // Quaternion components are in x, y, z, w order, so this is the identity rotation.
    Tell(actor, MSG_QUATERNION_MULTIPLY, Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
    ExpectSameRotation(actor->m_Rotation, rotation);
    EXPECT_EQ(actor->m_Flags & ACTOR_WORLD_VALID, 0u);
    EXPECT_NE(actor->m_BaseProcessRecord, nullptr) << "BaseProcess is scheduled again";
    actor->HandleMessage(MSG_QUATERNION_IDENTITY, nullptr);
    EXPECT_FLOAT_EQ(actor->m_Rotation.w, 1.0f);
}

TEST_F(TreeMessagesTest, SetOrientationTakesTheOtherActorsWorldMatrix) {
    CQVActor* other = Make("other");
    CQVActor* actor = Make("actor");
    Tell(other, MSG_SET_POSITION, Vector3(4.0f, 5.0f, 6.0f));
    Tell(actor, MSG_SET_ORIENTATION, other);
    EXPECT_FLOAT_EQ(actor->GetWorldPosition().y, 5.0f);
    // A null actor leaves the orientation as it was; the position from the earlier copy stays.
    Tell<CQVActor*>(actor, MSG_SET_ORIENTATION, nullptr);
    EXPECT_FLOAT_EQ(actor->GetWorldPosition().y, 5.0f);
}

// The argument block is packed to match the layout the handler reads: a class filter, an excluded
// class whose subtrees are skipped whole, and the output vector.
TEST_F(TreeMessagesTest, CollectsDescendantsByClassSkippingExcludedSubtrees) {
    CQVActor* root = Make("root");
    CQVActor* a = Make("a", root);
    CQVActor* group = Make("group", root);
    group->m_ClassType = CLASS_DRAW_GROUP;
    CQVActor* inside = Make("inside", group);
    CQVActor* b = Make("b", a);
    std::vector<CQVActor*> found;
    struct {
        uint32_t type, excluded;
        std::vector<CQVActor*>* out;
    } __attribute__((packed)) block{0xFFFFFFFF, CLASS_DRAW_GROUP, &found};
    root->HandleMessage(MSG_COLLECT_DESCENDANTS, Args_Of(&block));
    EXPECT_EQ(found, (std::vector<CQVActor*>{a, b}));
    found.clear();
    // With nothing excluded and the filter set to draw groups, only the group itself matches; the
    // actor inside it has another class.
    block.excluded = 0xFFFFFFFF;
    block.type = CLASS_DRAW_GROUP;
    root->HandleMessage(MSG_COLLECT_DESCENDANTS, Args_Of(&block));
    EXPECT_EQ(found, std::vector<CQVActor*>{group});
    (void)inside;

    std::vector<CQVActor*> subtree;
    std::vector<CQVActor*>* out = &subtree;
    // The handler takes a pointer to the vector pointer and expects the whole subtree, the root
    // included, depth first: b comes right after a, before group.
    root->HandleMessage(MSG_NO_SPAWNED, Args_Of(&out));
    EXPECT_EQ(subtree, (std::vector<CQVActor*>{root, a, b, group, inside}));
}

TEST_F(TreeMessagesTest, RecursiveCommandsAndChildCommandsReachTheirActors) {
    CQVActor* root = Make("root");
    CQVActor* a = Make("a", root);
    CQVActor* b = Make("b", a);
    g_Seen.clear();
    float value = 0.25f;
    // The same argument pointer reaches every actor, so each one sees 0.25, visited in the order
    // root, a, b.
    Actor_SendRecursive(root, MSG_ACTION_START_VALUE, Args_Of(&value));
    std::vector<uint32_t> reached;
    for (const SeenMessage& seen : g_Seen) {
        if (seen.id != MSG_ACTION_START_VALUE) continue;
        reached.push_back(seen.actorId);
        EXPECT_FLOAT_EQ(seen.real, 0.25f) << "the block passed by pointer";
    }
    EXPECT_EQ(reached, (std::vector<uint32_t>{root->m_Id, a->m_Id, b->m_Id}));
    g_Seen.clear();
    struct {
        uint32_t id;
        float value;
    } __attribute__((packed)) command{MSG_ACTION_STOP_VALUE, 0.5f};
    root->HandleMessage(MSG_COMMANDCHILDREN, Args_Of(&command));
    EXPECT_EQ(SeenBy(a), std::vector<uint32_t>{MSG_ACTION_STOP_VALUE});
    // COMMANDCHILDREN goes one level down: b, a grandchild, hears nothing.
    EXPECT_EQ(SeenBy(b), std::vector<uint32_t>{}) << "children only, not grandchildren";
    EXPECT_FLOAT_EQ(g_Seen.back().real, 0.5f);
}

// A message counts its unit without asking the quit check, which would cost
// every message a compare; the loops that send one to each child ask it, so
// a quit is heard inside a message passed down a world of actors.
TEST_F(TreeMessagesTest, AMessageCountsWithoutAskingAndAPassToEachChildAsks) {
    CQVActor* root = Make("root");
    Make("a", root);
    struct {
        uint32_t id;
        float value;
    } __attribute__((packed)) command{MSG_ACTION_STOP_VALUE, 0.5f};
    float value = 0.5f;
    const std::function<void()> passes[] = {
        [&] { root->HandleMessage(MSG_COMMANDCHILDREN, Args_Of(&command)); },
        [&] { Actor_SendRecursive(root, MSG_ACTION_STOP_VALUE, Args_Of(&value)); },
    };
    for (const auto& pass : passes) {
        Work_ResetQuit();
        // A check that always says quit, so the test can tell exactly which steps ask it.
        Work_SetQuitCheck([] { return true; });
        // Counts a whole polling unit of work up front; the test then expects a single message to
        // count one more unit without calling the check.
        Work_Count(WORK_POLL_UNITS);
        const uint64_t before = g_WorkDone;
        Tell(root, MSG_SET_ENABLED, 1u);
        EXPECT_EQ(g_WorkDone, before + 1) << "a message is counted";
        EXPECT_FALSE(Work_QuitAsked()) << "a message alone does not ask";
        // Each pass sends a message to every child of root, and the test expects that loop to ask
        // the check.
        pass();
        EXPECT_TRUE(Work_QuitAsked());
        Work_SetQuitCheck(nullptr);
    }
    Work_ResetQuit();
}

// An actor that, given "Start Game" as one of the breeders a test placed,
// makes three of its kind that do not breed: one inside itself, one at the
// end of its parent's children and one inside an actor the walk has passed,
// and tells each newborn's subtree "On Spawned" by a walk of its own.
class Breeder : public RecordingActor {
public:
    // Only breeders the test places breed; newborns are built with false, so reaching them does
    // not start another round.
    explicit Breeder(bool breeds) : m_Breeds(breeds) {}
    int HandleMessage(uint32_t id, MessageArgs args) override {
        if (id == MSG_START_GAME && m_Breeds) {
            // Three parents: itself, its own parent (the child goes at the end of the list), and
            // s_Passed, which the walk visited before any breeder.
            for (CQVActor* parent : {static_cast<CQVActor*>(this), m_Parent, s_Passed}) {
                CQVActor* born = AdoptActor(new Breeder(false), g_ActorSystem->FindFreeActorId(1), parent);
                // Records the newborns placed where the walk had already been, so the checks can
                // leave them out.
                if (parent == s_Passed) s_Behind.push_back(born);
                // Each newborn gets its own walk, which the test counts through recorded
                // ON_SPAWNED messages.
                Actor_SendRecursive(born, MSG_ON_SPAWNED, nullptr);
            }
        }
        return RecordingActor::HandleMessage(id, args);
    }
    // Set by the test before the walk and cleared after it; breeding while it is null would pass a
    // null parent.
    static inline CQVActor* s_Passed = nullptr;
    static inline std::vector<CQVActor*> s_Behind;  // born where the walk had passed

private:
    bool m_Breeds;
};

// A walk goes on to every child an actor holds once the actor's own handler
// returned, and to children added behind those it has reached: what its
// handlers make there is reached as the walk comes to it (a copy starts as
// its template did). What they put into a part the walk has passed is not.
// Walking the actor system's children is one walk across them all.
class RecursiveWalkTest : public TreeMessagesTest, public testing::WithParamInterface<bool> {};

// The parameter chooses between walking the actor system's children and walking one subtree under
// scenery.
TEST_P(RecursiveWalkTest, AWalkReachesWhatItsHandlersMakeAheadOfIt) {
    const bool fromTheTop = GetParam();
    CQVActor* root = Make("root", system->GetActorById(ACTOR_ID_SCENERY));
    // Made first, so it is root's first child and the walk passes it before either breeder handles
    // START_GAME.
    Breeder::s_Passed = Make("passed", root);
    Breeder::s_Behind.clear();
    AdoptActor(new Breeder(true), system->FindFreeActorId(1), root);
    CQVActor* middle = Make("middle", root);
    // The second breeder sits inside middle, so its sibling newborn lands at the end of middle's
    // children.
    AdoptActor(new Breeder(true), system->FindFreeActorId(1), middle);
    g_Seen.clear();
    if (fromTheTop) {
        Actor_SendRecursiveToChildren(system, MSG_START_GAME, nullptr);
    } else {
        Actor_SendRecursive(root, MSG_START_GAME, nullptr);
    }
    Breeder::s_Passed = nullptr;
    std::vector<uint32_t> reached, expected;
    size_t spawned = 0;
    for (const SeenMessage& seen : g_Seen) {
        if (seen.id == MSG_START_GAME) reached.push_back(seen.actorId);
        if (seen.id == MSG_ON_SPAWNED) ++spawned;
    }
    // The tree as it now stands, in the order a walk goes, less the newborns
    // the walk had passed.
    std::vector<CQVActor*> after;
    std::vector<CQVActor*>* out = &after;
    if (fromTheTop) {
        // Collects the tree again in walk order, to compare with the order START_GAME was recorded
        // in.
        for (CQVActor* child : system->m_Children) child->HandleMessage(MSG_NO_SPAWNED, Args_Of(&out));
    } else {
        root->HandleMessage(MSG_NO_SPAWNED, Args_Of(&out));
    }
    // One newborn per breeder went into the passed actor.
    ASSERT_EQ(Breeder::s_Behind.size(), 2u);
    for (CQVActor* actor : after) {
        if (std::find(Breeder::s_Behind.begin(), Breeder::s_Behind.end(), actor) == Breeder::s_Behind.end()) {
            expected.push_back(actor->m_Id);
        }
    }
    EXPECT_EQ(reached, expected);
    // From one subtree: root, its four (passed, breeder, middle, breeder), and four reached
    // newborns (two inside the breeders, two appended to root and middle); from the top, every
    // collected actor less the two behind.
    EXPECT_EQ(expected.size(), (fromTheTop ? after.size() - 2 : 9u)) << "the root, the four it held and four newborns";
    // Six newborns in total, three per breeder, and each one hears ON_SPAWNED once from its own
    // walk.
    EXPECT_EQ(spawned, 6u) << "each newborn hears the walk made for it";
}

INSTANTIATE_TEST_SUITE_P(Walks, RecursiveWalkTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TheActorSystemsChildren" : "OneSubtree");
                         });

// Only CLASS_BASE actors without children are marked for deletion; the returned 2 counts empty and
// leaf.
TEST_F(TreeMessagesTest, CleanUnusedDeletesEmptyBaseActors) {
    CQVActor* root = Make("root");
    CQVActor* keep = Make("keep", root);
    CQVActor* empty = Make("empty", root);
    empty->m_ClassType = CLASS_BASE;
    CQVActor* holder = Make("holder", root);
    holder->m_ClassType = CLASS_BASE;
    CQVActor* leaf = Make("leaf", holder);
    leaf->m_ClassType = CLASS_BASE;
    EXPECT_EQ(root->HandleMessage(MSG_CLEAN_UNUSED, nullptr), 2);
    EXPECT_NE(empty->m_Flags & ACTOR_DELETE_PENDING, 0u);
    EXPECT_NE(leaf->m_Flags & ACTOR_DELETE_PENDING, 0u);
    // holder is a childless-looking base, but leaf is still in its children while only queued for
    // deletion, so holder is kept.
    EXPECT_EQ(holder->m_Flags & ACTOR_DELETE_PENDING, 0u) << "still lists its queued child";
    EXPECT_EQ(keep->m_Flags & ACTOR_DELETE_PENDING, 0u);
    EXPECT_EQ(keep->HandleMessage(MSG_CLEAN_UNUSED, nullptr), 0);
}

TEST_F(TreeMessagesTest, BuildTreeLinksTheParentOrQueuesAnOrphan) {
    CQVActor* parent = Make("parent");
    CQVActor* child = Make("child");
    // Unlinks child from global and clears its parent, so the actor is left with only a parent id
    // to find its parent by.
    global->m_Children.erase(std::find(global->m_Children.begin(), global->m_Children.end(), child));
    child->m_Parent = nullptr;
    child->m_ParentId = parent->m_Id;
    child->HandleMessage(MSG_BUILD_TREE, nullptr);
    // A second build must not add child to parent's children again.
    child->HandleMessage(MSG_BUILD_TREE, nullptr);
    EXPECT_EQ(child->m_Parent, parent);
    EXPECT_EQ(parent->m_Children, std::vector<CQVActor*>{child}) << "entered once";

    CQVActor* orphan = Make("orphan");
    // A parent id the test expects no actor to hold, so building fails to find a parent.
    orphan->m_ParentId = 7999;
    orphan->HandleMessage(MSG_BUILD_TREE, nullptr);
    EXPECT_NE(orphan->m_Flags & ACTOR_DELETE_PENDING, 0u);
}

TEST_F(TreeMessagesTest, NamesAndDrawGroupIdsFollowTheTree) {
    CQVActor* actor = Make("Lift");
    char name[32] = {};
    actor->HandleMessage(MSG_GET_NAME, Args_Of(name));
    EXPECT_STREQ(name, "Lift");

    CQVDrawGroupBase group;
    group.m_BoxMax = Vector3(10.0f, 10.0f, 10.0f);
    CQVActor* child = Make("child", actor);
    CQVActor* grandchild = Make("grandchild", child);
    // Only the top actor holds the group id; the grandchild must find it by looking up through
    // child.
    actor->m_DrawGroupId = group.m_DrawGroupId;
    grandchild->HandleMessage(MSG_GET_ASSIGN_DRAWGROUPID, nullptr);
    EXPECT_EQ(grandchild->m_DrawGroupId, group.m_DrawGroupId);
    EXPECT_NE(grandchild->m_Flags & ACTOR_DRAWGROUP_INHERITED, 0u);

    // Joining a group directly sets ACTOR_IN_DRAWGROUP and adds the actor to the group's actor
    // list.
    Tell<uint32_t>(child, MSG_SET_DRAWGROUP, group.m_DrawGroupId);
    EXPECT_NE(child->m_Flags & ACTOR_IN_DRAWGROUP, 0u);
    EXPECT_EQ(group.m_Actors, std::list<CQVActor*>{child});
    child->HandleMessage(MSG_INVALIDATE_DRAWGROUPID, nullptr);
    EXPECT_EQ(child->m_DrawGroupId, DRAWGROUP_NONE);
    EXPECT_TRUE(group.m_Actors.empty());
    // After invalidation the test expects the inherit query to answer 1.
    EXPECT_EQ(Ask<uint32_t>(child, MSG_GET_INHERIT_DRAWGROUPID), 1u);
    system->RemoveFromDrawGroup(grandchild, 0);
}

TEST_F(TreeMessagesTest, PrecalculateOrdersBoxCorners) {
    CQVActor* actor = Make("actor");
    actor->m_ColObjs.resize(2);
    actor->m_ColObjs[0].boxMin = Vector3(5.0f, -1.0f, 3.0f);
    actor->m_ColObjs[0].boxMax = Vector3(1.0f, 1.0f, -3.0f);
    actor->m_ColObjs[1].type = 1;
    actor->m_ColObjs[1].boxMin = Vector3(5.0f, 0.0f, 0.0f);
    actor->m_ColObjs[1].boxMax = Vector3(1.0f, 0.0f, 0.0f);
    // The flag is cleared so the test can see that the handler set it again.
    actor->m_Flags &= ~ACTOR_PRECALCULATED;
    actor->HandleMessage(MSG_PRECALCULATE_RECURSIVE, nullptr);
    EXPECT_NE(actor->m_Flags & ACTOR_PRECALCULATED, 0u);
    // Each axis of a box is put in order separately: x swaps to 1..5 and z to -3..3, while y,
    // already ordered, keeps -1.
    EXPECT_FLOAT_EQ(actor->m_ColObjs[0].boxMin.x, 1.0f);
    EXPECT_FLOAT_EQ(actor->m_ColObjs[0].boxMax.x, 5.0f);
    EXPECT_FLOAT_EQ(actor->m_ColObjs[0].boxMin.z, -3.0f);
    EXPECT_FLOAT_EQ(actor->m_ColObjs[0].boxMin.y, -1.0f);
    // Entry 1 has type 1, which is not treated as a box, so its reversed corners stay as stored.
    EXPECT_FLOAT_EQ(actor->m_ColObjs[1].boxMin.x, 5.0f) << "not a box";
}

}  // namespace
