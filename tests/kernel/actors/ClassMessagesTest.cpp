// A class's message table: Set/Get pairs bound to fields, through sized
// argument blocks, and its sheet rows.

#include "ActorTestSupport.h"

#include "kernel/actors/ActorLink.h"
#include "kernel/actors/BaseMessages.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/SimulationMessages.h"
#include "kernel/actors/TreeMessages.h"

namespace {

// A class with one field of each kind, bound to pairs whose registered
// types match (Real, UInt32, Int32, Bool, Vector3, String).
class Fielded : public RecordingActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override;
    // Bound by FieldRow to the kill-time pair as a Real; ShortBlocksAreNeverPassed shows a block
    // too short for it stores 0.0 rather than part of a float.
    float speed = 0.0f;
    uint32_t count = 0;
    // Kept as a word but bound by a BoolRow, so any nonzero set is stored as 1.
    uint32_t on = 0;
    // Only bit 0x40 belongs to the FlagRow; the other bits of the word are left as they are.
    uint32_t bits = 0;
    int32_t font = 0;
    Vector3 where{0.0f, 0.0f, 0.0f};
    // Bound across two different messages: set by MSG_SET_RESOURCE, answered by MSG_GET_NAME.
    std::string label;
};

// Only the title row and the two rows given a label and a property kind reach the sheet: three
// properties in this order, as LabelledRowsMakeTheSheetInOrder expects.
constexpr MessageRow kFieldedRows[] = {
    SheetRow("Fielded", PROP_TITLE),
    FieldRow<&Fielded::speed>(MSG_SET_KILL_TIME, MSG_GET_KILL_TIME, "Speed:", PROP_REAL),
    FieldRow<&Fielded::count>(MSG_SET_SELECTION_MAX_COUNT, MSG_GET_SELECTION_MAX_COUNT),
    BoolRow<&Fielded::on>(MSG_SET_ENABLED, MSG_GET_ENABLED, "On", PROP_CHECK),
    FlagRow<&Fielded::bits>(MSG_SET_MASTER, MSG_GET_MASTER, 0x40),
    FieldRow<&Fielded::font>(MSG_SET_UI_TEXT_FONT, MSG_GET_UI_TEXT_FONT),
    FieldRow<&Fielded::where>(MSG_SET_BOX_MIN, MSG_GET_BOX_MIN),
    FieldRow<&Fielded::label>(MSG_SET_RESOURCE, MSG_GET_NAME),
};
// The table keeps the rows' own storage: AddSheet records begin() itself as the class record's
// message rows.
constexpr MessageTable kFieldedMessages{kFieldedRows};

int Fielded::HandleMessage(uint32_t id, MessageArgs args) {
    // The bound pairs are answered here; the recording base still sees them.
    if (kFieldedMessages.Apply(*this, id, args)) return RecordingActor::HandleMessage(MSG_UNKNOWN, nullptr);
    // Ids no row binds reach the base with their own arguments.
    return RecordingActor::HandleMessage(id, args);
}

using ClassMessagesTest = ActorSystemFixture;

TEST_F(ClassMessagesTest, PairsStoreAndAnswerTheirFields) {
    Fielded actor;
    const float speed = 2.5f;
    // Args_Of takes the address of a value, so the block is sized to that value.
    actor.HandleMessage(MSG_SET_KILL_TIME, Args_Of(&speed));
    float answer = 0.0f;
    actor.HandleMessage(MSG_GET_KILL_TIME, Args_Of(&answer));
    EXPECT_EQ(actor.speed, 2.5f);
    EXPECT_EQ(answer, 2.5f);

    const uint32_t seven = 7;
    actor.HandleMessage(MSG_SET_ENABLED, Args_Of(&seven));
    EXPECT_EQ(actor.on, 1u) << "a Bool is kept as 1";
    // Any nonzero value sets the row's single bit; the 7 itself is not stored.
    actor.HandleMessage(MSG_SET_MASTER, Args_Of(&seven));
    EXPECT_EQ(actor.bits, 0x40u);
    uint32_t flag = 0;
    actor.HandleMessage(MSG_GET_MASTER, Args_Of(&flag));
    // A flag Get answers 1 or 0, not the mask.
    EXPECT_EQ(flag, 1u);
    const uint32_t zero = 0;
    actor.HandleMessage(MSG_SET_MASTER, Args_Of(&zero));
    EXPECT_EQ(actor.bits, 0u);
    // A flag row sets and clears its own bit and leaves the others of the word.
    actor.bits = 0x81;
    actor.HandleMessage(MSG_SET_MASTER, Args_Of(&seven));
    // 0x81 with 0x40 added gives 0xC1.
    EXPECT_EQ(actor.bits, 0xC1u);
    actor.HandleMessage(MSG_SET_MASTER, Args_Of(&zero));
    EXPECT_EQ(actor.bits, 0x81u);

    // An Int32 pair is a word row too.
    const int32_t minusThree = -3;
    actor.HandleMessage(MSG_SET_UI_TEXT_FONT, Args_Of(&minusThree));
    EXPECT_EQ(actor.font, -3);
    int32_t font = 0;
    actor.HandleMessage(MSG_GET_UI_TEXT_FONT, Args_Of(&font));
    EXPECT_EQ(font, -3);

    const Vector3 where(1.0f, 2.0f, 3.0f);
    actor.HandleMessage(MSG_SET_BOX_MIN, Args_Of(&where));
    EXPECT_EQ(actor.where.z, 3.0f);
    // A literal is passed with its terminator inside the block, so it reads as text.
    actor.HandleMessage(MSG_SET_RESOURCE, Args_Of("Crate"));
    EXPECT_EQ(actor.label, "Crate");
    // The base actor never saw the bound ids: the class answered them.
    EXPECT_EQ(actor.m_Flags & ACTOR_MASTER, 0u);
}

// However short the block, a Set reads zero beyond it and a Get writes
// nothing past it; a text answer is cut to the room and still terminated.
TEST_F(ClassMessagesTest, ShortBlocksAreNeverPassed) {
    Fielded actor;
    actor.speed = 9.0f;
    uint8_t two[2] = {0xAA, 0xAA};
    // Two bytes cannot hold the float, so the Get writes none of them and the 0xAA bytes stay.
    actor.HandleMessage(MSG_GET_KILL_TIME, Args_Of(two));
    EXPECT_EQ(two[0], 0xAA);
    // A plain row that cannot read a whole float stores 0.0, not a mix of the two bytes and zeros;
    // WholeValue rows instead store nothing.
    actor.HandleMessage(MSG_SET_KILL_TIME, Args_Of(two));
    EXPECT_EQ(actor.speed, 0.0f);
    // A null block is read as empty, and the speed is 0.0 again.
    actor.HandleMessage(MSG_SET_KILL_TIME, nullptr);
    EXPECT_EQ(actor.speed, 0.0f);

    actor.label = std::string(400, 'x');
    char room[4] = {1, 1, 1, 1};
    // A four-byte room takes three characters and the terminator out of the 400.
    actor.HandleMessage(MSG_GET_NAME, Args_Of(room));
    EXPECT_EQ(std::string(room, 4), std::string("xxx\0", 4));
    // A text without its end in the block is no text.
    const char unterminated[3] = {'a', 'b', 'c'};
    // Without WholeValue the unreadable text is stored as empty; Behaved's WholeValue label keeps
    // its old text instead.
    actor.HandleMessage(MSG_SET_RESOURCE, Args_Of(unterminated));
    EXPECT_EQ(actor.label, "");
}

TEST_F(ClassMessagesTest, LabelledRowsMakeTheSheetInOrder) {
    ClassRecord record;
    kFieldedMessages.AddSheet(record);
    // The title, "Speed:" and "On": the rows without a label add nothing.
    ASSERT_EQ(record.properties.size(), 3u);
    EXPECT_EQ(record.properties[0].label, "Fielded");
    EXPECT_EQ(record.properties[1].setMessage, static_cast<uint32_t>(MSG_SET_KILL_TIME));
    EXPECT_EQ(record.properties[2].kind, static_cast<uint32_t>(PROP_CHECK));
    // The record points at the table's rows instead of copying them.
    EXPECT_EQ(record.messageRows, kFieldedMessages.begin());
    // An empty report means every row's types match the vocabulary.
    EXPECT_EQ(MessageRows_CheckTypes(kFieldedMessages.begin(), kFieldedMessages.size()), "");
}

// The base actor's timing values, action flags and master flag are its
// table's pairs.
TEST_F(ClassMessagesTest, TheBaseTableBindsItsTimersAndFlags) {
    for (uint32_t id : {MSG_SET_KILL_DELAY, MSG_GET_ACTION_TIME, MSG_SET_BLOCKSTARTFROMPARENT,
                        MSG_GET_STOP_LEAVE_DELAYEDSTART, MSG_SET_MASTER, MSG_GET_MASTER}) {
        // Each id listed here, Set and Get alike, has a row in the base table.
        EXPECT_NE(kBaseMessages.Find(id), nullptr) << id;
    }
    EXPECT_EQ(kBaseMessages.Find(MSG_SET_POSITION), nullptr) << "a pair with behaviour";
    // A Get of an action flag finds the FlagRow whose mask is that flag.
    const MessageRow* row = kBaseMessages.Find(MSG_GET_KILLPRE_ON_STARTPOST);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->mask, ACTION_KILL_PRE_ON_START_POST);
    EXPECT_EQ(MessageRows_CheckTypes(kBaseMessages.begin(), kBaseMessages.size()), "");
}

// A mismatch between a row and the vocabulary is reported by id and name.
TEST_F(ClassMessagesTest, RowsThatDisagreeWithTheVocabularyAreNamed) {
    // A Real field bound to a pair whose vocabulary type differs; the zero Get id is not reported,
    // so zero stands for no message.
    constexpr MessageRow wrong[] = {FieldRow<&Fielded::speed>(MSG_SET_POSITION, 0)};
    // Reported as the id, a space and the vocabulary's name in quotes.
    EXPECT_EQ(MessageRows_CheckTypes(wrong, 1), "63 \"Set Position\"");
}

}  // namespace

namespace {

// A class whose pairs do more than store: members after a set, members that
// answer or refuse, fields in blocks the class finds, words read as reals.
struct Layer {
    Vector3 offset{0.0f, 0.0f, 0.0f};
    // Indexed rows bind a single element, here gains[1].
    float gains[3] = {0.0f, 0.0f, 0.0f};
};

class Behaved : public RecordingActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override;

    // Run by Then after each store of speed, never on a Get.
    void CountStore() { ++stores; }
    // Stands in for the store: above 10 it refuses, which ends the handling with 0 and keeps the
    // old count; otherwise it stores twice the value.
    bool TakeCount(uint32_t value) {
        if (value > 10) return false;
        count = value * 2;
        return true;
    }
    // Getter and setter of a MemberRow; the int that SetHalf returns becomes the message's result
    // and ends the handling.
    float Half() const { return speed * 0.5f; }
    int SetHalf(float value) {
        speed = value * 2.0f;
        return 1;
    }
    // Guards the flag row: a refused Set returns 0 and stores nothing, and a Get still answers but
    // returns 8.
    bool Editable() const { return editable != 0; }
    // Null whenever current is past the end, and the indexed rows then do nothing and pass the
    // message on.
    Layer* CurrentLayer() { return current < layers.size() ? &layers[current] : nullptr; }

    float speed = 0.0f;
    uint32_t count = 0;
    uint32_t bits = 0;
    uint32_t editable = 1;
    uint32_t stores = 0;
    // Read as other types through As<>: a float in words[1], or a Vector3 over words[1] to
    // words[3], leaving words[0] alone.
    uint32_t words[4] = {0, 0, 0, 0};
    // Its row's Returns(1) ends the handling at once, so the base never sees the colour pair.
    ColorValue tint{0.0f, 0.0f, 0.0f, 0.0f};
    std::string label;
    std::vector<Layer> layers;
    // Neither bound nor listed in CopiedFields, so Copy leaves it as it was.
    size_t current = 0;
};

constexpr MessageRow kBehavedRows[] = {
    FieldRow<&Behaved::speed>(MSG_SET_KILL_TIME, MSG_GET_KILL_TIME).Then<&Behaved::CountStore>(),
    FieldRow<&Behaved::count>(MSG_SET_SELECTION_MAX_COUNT, MSG_GET_SELECTION_MAX_COUNT)
        .StoredBy<&Behaved::TakeCount>(),
    MemberRow<&Behaved::Half, &Behaved::SetHalf>(MSG_SET_ANIMATION_SPEED, MSG_GET_ANIMATION_SPEED),
    FlagRow<&Behaved::bits>(MSG_SET_MASTER, MSG_GET_MASTER, 0x4)
        .StoresWhen<&Behaved::Editable>(0)
        .AppliesWhen<&Behaved::Editable>(8),
    FieldRow<&Behaved::CurrentLayer, &Layer::offset>(MSG_SET_BOX_MIN, MSG_GET_BOX_MIN),
    FieldRow<&Behaved::CurrentLayer, &Layer::gains, 1>(MSG_SET_CURRENT_TIME, MSG_GET_CURRENT_TIME),
    FieldRow<&Behaved::words, 1>(MSG_SET_ACTION_STOP_TIME, MSG_GET_ACTION_STOP_TIME).As<float>(),
    FieldRow<&Behaved::words, 1>(MSG_SET_BOX_MAX, MSG_GET_BOX_MAX).As<Vector3>().WholeValue(),
    FieldRow<&Behaved::tint>(MSG_SET_DIFFUSE_COLOR, MSG_GET_DIFFUSE_COLOR).Returns(1),
    FieldRow<&Behaved::label>(MSG_SET_RESOURCE, MSG_GET_NAME).WholeValue(),
};
// Copy takes every bound field except a flag row's word, plus the words and layers listed here.
constexpr MessageTable kBehavedMessages{kBehavedRows, CopiedFields<&Behaved::words, &Behaved::layers>()};

int Behaved::HandleMessage(uint32_t id, MessageArgs args) {
    // Ends() tells whether the row settled the message (a refusal, an int-returning member,
    // Returns, a predicate's result) or the base must still see it.
    if (const RowResult row = kBehavedMessages.Apply(*this, id, args); row.Ends()) return row.result;
    return RecordingActor::HandleMessage(id, args);
}

template <typename T>
int Send(CQVActor& actor, uint32_t id, T value) {
    return actor.HandleMessage(id, Args_Of(&value));
}

template <typename T>
T Ask(CQVActor& actor, uint32_t id, int* result = nullptr) {
    // Value-initialised so that a Get that writes nothing leaves T's zero.
    T value{};
    const int r = actor.HandleMessage(id, Args_Of(&value));
    if (result) *result = r;
    return value;
}

TEST_F(ClassMessagesTest, MembersRunAfterOrInPlaceOfTheStore) {
    Behaved actor;
    // A plain store does not end the handling: the 1 is the base's answer.
    EXPECT_EQ(Send(actor, MSG_SET_KILL_TIME, 3.0f), 1) << "passed on to the base";
    EXPECT_EQ(actor.speed, 3.0f);
    EXPECT_EQ(actor.stores, 1u);
    Ask<float>(actor, MSG_GET_KILL_TIME);
    EXPECT_EQ(actor.stores, 1u) << "a get calls nothing";

    EXPECT_EQ(Send(actor, MSG_SET_SELECTION_MAX_COUNT, 4u), 1);
    // TakeCount stored 4 as 8.
    EXPECT_EQ(actor.count, 8u) << "the member stored it its own way";
    EXPECT_EQ(Send(actor, MSG_SET_SELECTION_MAX_COUNT, 11u), 0) << "a refusal ends the handling with 0";
    EXPECT_EQ(actor.count, 8u);
    EXPECT_EQ(Ask<uint32_t>(actor, MSG_GET_SELECTION_MAX_COUNT), 8u) << "the get answers the field";

    // Half of the 3.0 stored above.
    EXPECT_EQ(Ask<float>(actor, MSG_GET_ANIMATION_SPEED), 1.5f);
    g_Seen.clear();
    EXPECT_EQ(Send(actor, MSG_SET_ANIMATION_SPEED, 5.0f), 1);
    // SetHalf doubles 5.0 to 10.0.
    EXPECT_EQ(actor.speed, 10.0f);
    EXPECT_TRUE(g_Seen.empty()) << "an int result ends the handling";
}

TEST_F(ClassMessagesTest, PredicatesRefuseSetsAndMarkGets) {
    Behaved actor;
    EXPECT_EQ(Send(actor, MSG_SET_MASTER, 1u), 1);
    EXPECT_EQ(actor.bits, 0x4u);
    int result = 0;
    // The Get answers the bit as 1, and the message's result is 1 while editable.
    EXPECT_EQ(Ask<uint32_t>(actor, MSG_GET_MASTER, &result), 1u);
    EXPECT_EQ(result, 1);

    actor.editable = 0;
    // The StoresWhen result 0 is returned, and bits keeps 0x4 though the set asks to clear it.
    EXPECT_EQ(Send(actor, MSG_SET_MASTER, 0u), 0);
    EXPECT_EQ(actor.bits, 0x4u) << "a refused set stores nothing";
    EXPECT_EQ(Ask<uint32_t>(actor, MSG_GET_MASTER, &result), 1u) << "a get answers all the same";
    // AppliesWhen's 8 is now the Get's result.
    EXPECT_EQ(result, 8);
}

TEST_F(ClassMessagesTest, IndexedRowsReachTheBlockAMemberFinds) {
    Behaved actor;
    const Vector3 where(1.0f, 2.0f, 3.0f);
    // CurrentLayer is null with no layers, so the row stores nothing and the base answers 1.
    EXPECT_EQ(Send(actor, MSG_SET_BOX_MIN, where), 1) << "no layer: nothing, passed on";
    // Nothing written, so Ask's zeroed Vector3 comes back.
    EXPECT_EQ(Ask<Vector3>(actor, MSG_GET_BOX_MIN).x, 0.0f);

    actor.layers.resize(2);
    actor.current = 1;
    // With current at 1, the rows write into layers[1] only.
    Send(actor, MSG_SET_BOX_MIN, where);
    Send(actor, MSG_SET_CURRENT_TIME, 0.25f);
    EXPECT_EQ(actor.layers[1].offset.z, 3.0f);
    EXPECT_EQ(actor.layers[1].gains[1], 0.25f);
    EXPECT_EQ(actor.layers[0].offset.z, 0.0f);
    EXPECT_EQ(Ask<float>(actor, MSG_GET_CURRENT_TIME), 0.25f);
}

TEST_F(ClassMessagesTest, WordsReadAsValuesAndShortBlocksKeepWholeValues) {
    Behaved actor;
    Send(actor, MSG_SET_ACTION_STOP_TIME, 1.5f);
    float stored;
    // The word holds the float's bits, so they are copied out rather than converted.
    std::memcpy(&stored, &actor.words[1], sizeof stored);
    EXPECT_EQ(stored, 1.5f);

    Send(actor, MSG_SET_BOX_MAX, Vector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(Ask<Vector3>(actor, MSG_GET_BOX_MAX).z, 6.0f);
    // The Vector3 covers words[1] to words[3]; words[0] stays 0.
    EXPECT_EQ(actor.words[0], 0u);
    const float two[2] = {9.0f, 9.0f};
    // Eight bytes are short of the twelve a Vector3 needs; WholeValue stores nothing, so x stays
    // 4.0.
    actor.HandleMessage(MSG_SET_BOX_MAX, Args_Of(two));
    EXPECT_EQ(Ask<Vector3>(actor, MSG_GET_BOX_MAX).x, 4.0f) << "a short block stores nothing";

    actor.label = "kept";
    const char unterminated[2] = {'a', 'b'};
    // WholeValue keeps the old label instead of storing an empty one.
    actor.HandleMessage(MSG_SET_RESOURCE, Args_Of(unterminated));
    EXPECT_EQ(actor.label, "kept");

    g_Seen.clear();
    EXPECT_EQ(Send(actor, MSG_SET_DIFFUSE_COLOR, ColorValue{0.5f, 0.25f, 1.0f, 1.0f}), 1);
    EXPECT_EQ(Ask<ColorValue>(actor, MSG_GET_DIFFUSE_COLOR).g, 0.25f);
    EXPECT_TRUE(g_Seen.empty()) << "the row returns at once";
}

TEST_F(ClassMessagesTest, CreateCopiesTheRowsFieldsAndTheListedOnes) {
    Behaved source, copy;
    source.speed = 2.0f;
    source.count = 6;
    source.bits = 0x4;
    source.words[3] = 7;
    source.tint.b = 0.5f;
    source.label = "source";
    source.layers.resize(3);
    source.current = 2;
    // Copy writes into the first argument from the second.
    kBehavedMessages.Copy(copy, source);
    EXPECT_EQ(copy.speed, 2.0f);
    EXPECT_EQ(copy.count, 6u);
    EXPECT_EQ(copy.tint.b, 0.5f);
    EXPECT_EQ(copy.label, "source");
    EXPECT_EQ(copy.words[3], 7u);
    EXPECT_EQ(copy.layers.size(), 3u);
    EXPECT_EQ(copy.bits, 0u) << "a flag's word is the class's to copy";
    EXPECT_EQ(copy.current, 0u) << "neither listed nor bound";
}

TEST_F(ClassMessagesTest, EveryKindOfRowIsHeldAgainstTheVocabulary) {
    EXPECT_EQ(MessageRows_CheckTypes(kBehavedMessages.begin(), kBehavedMessages.size()), "");
    // Each row carries one mismatch: a Real getter on a word pair, a Vector3 read on a Real pair,
    // a colour field on a Vector3 pair.
    constexpr MessageRow wrong[] = {
        MemberRow<&Behaved::Half>(0, MSG_GET_SELECTION_MAX_COUNT),
        FieldRow<&Behaved::words, 0>(MSG_SET_KILL_TIME, 0).As<Vector3>(),
        FieldRow<&Behaved::tint>(MSG_SET_BOX_MIN, 0),
    };
    // Reported in row order and comma separated; the zero ids are skipped.
    EXPECT_EQ(MessageRows_CheckTypes(wrong, std::size(wrong)),
              "52 \"Get Selection Max Count\", 191 \"Set Kill Time\", 74 \"Set Box Min\"");
}

// The base actor's topic tables: its transform and name, its collision
// objects and simulation words.
TEST_F(ClassMessagesTest, TheBaseTopicTablesAgreeWithTheVocabulary) {
    EXPECT_EQ(MessageRows_CheckTypes(kTreeMessages.begin(), kTreeMessages.size()), "");
    EXPECT_EQ(MessageRows_CheckTypes(kCollisionMessages.begin(), kCollisionMessages.size()), "");
    // The tree table binds the transform and name pairs.
    for (uint32_t id : {MSG_SET_POSITION, MSG_GET_NAME, MSG_SET_MATRIX}) EXPECT_NE(kTreeMessages.Find(id), nullptr);
    // The collision table binds the box, simulation words and collision switch.
    for (uint32_t id : {MSG_SET_BOX_MIN, MSG_GET_SIM_AIR_RESISTANCE, MSG_SET_COLLISION_ENABLE})
        EXPECT_NE(kCollisionMessages.Find(id), nullptr);
}

}  // namespace

namespace {

// A class whose pairs carry more than one plain value: a stock by key,
// actors by pointer or by path, an item a member takes, a centre and a
// radius, pickers, and a pair that only applies while the class says so.
struct Item {
    int uses = 0;
};
struct Ball {
    // Centre and radius together are the two arguments of a WholeValue row: a block holding the
    // centre alone stores nothing, while a Get answers the centre where only it fits.
    Vector3 centre{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
};

class Linked : public RecordingActor {
public:
    int HandleMessage(uint32_t id, MessageArgs args) override;

    // Keyed getter: a key of 3 or more answers 0.
    uint32_t Stock(uint32_t type) const { return type < 3 ? stock[type] : 0; }
    // Keys of 3 or more are ignored.
    void SetStock(uint32_t type, uint32_t count) {
        if (type < 3) stock[type] = count;
    }
    // Stores before it checks, so a refused null still clears item.
    bool TakeItem(Item* given) {
        item = given;
        return given != nullptr;
    }
    // The static list is refilled on each call; the picker's Get hands out its address when the
    // caller gives no list.
    const std::vector<std::string>& SharedNames() {
        static std::vector<std::string> names;
        names = {"one", "two", "one"};
        return names;
    }
    // OnlyWhen's guard: while not armed the state row returns 7 for Set and Get and touches
    // nothing.
    bool Armed() const { return armed != 0; }

    uint32_t stock[3] = {0, 0, 0};
    // A FieldRow on a link takes the actor by pointer, or takes the block itself as the actor when
    // it is sized as one.
    ActorLink camera;
    // A ReferenceRow on a link: Set takes the pointer, or keeps the name when the pointer is null;
    // Get answers the actor and its name.
    ActorLink target;
    // A ReferenceRow on text keeps only the name of the block and answers a null actor.
    std::string path;
    Item* item = nullptr;
    Ball ball;
    // "a.qva" appears twice, and selecting it picks the last, index 2.
    std::vector<std::string> files{"a.qva", "b.qva", "a.qva"};
    // -1 until a name is picked; Copy never carries it.
    int32_t selectedFile = -1;
    int32_t selectedShared = -1;
    uint32_t armed = 1;
    uint32_t state = 0;
};

constexpr MessageRow kLinkedRows[] = {
    KeyedRow<&Linked::Stock, &Linked::SetStock>(MSG_SET_AMMO_COUNT, MSG_GET_AMMO_COUNT),
    FieldRow<&Linked::camera>(MSG_SET_NOTIFYCAMERA, MSG_GET_NOTIFYCAMERA),
    ReferenceRow<&Linked::target>(MSG_SET_AIMTARGET, MSG_GET_AIMTARGET),
    ReferenceRow<&Linked::path>(MSG_SET_EXTERN_SPAWN_ACTOR, MSG_GET_EXTERN_SPAWN_ACTOR),
    FieldRow<&Linked::item>(MSG_SET_MESH, MSG_GET_MESH).StoredBy<&Linked::TakeItem>(),
    FieldRow<&Linked::ball>(MSG_SET_SKIN_CLIPPING_SPHERE, MSG_GET_SKIN_CLIPPING_SPHERE).WholeValue(),
    PickerRow<&Linked::files, &Linked::selectedFile>(MSG_SET_FILE_STRINGLIST, MSG_GET_FILE_STRINGLIST),
    PickerRow<&Linked::SharedNames, &Linked::selectedShared>(MSG_SET_POWERUP_LIST, MSG_GET_POWERUP_LIST),
    FieldRow<&Linked::state>(MSG_SET_WEAPON_STATE, MSG_GET_WEAPON_STATE).OnlyWhen<&Linked::Armed>(7),
};
constexpr MessageTable kLinkedMessages{kLinkedRows};

int Linked::HandleMessage(uint32_t id, MessageArgs args) {
    // Same dispatch as Behaved: a settled row's result is returned, anything else reaches the
    // base.
    if (const RowResult row = kLinkedMessages.Apply(*this, id, args); row.Ends()) return row.result;
    return RecordingActor::HandleMessage(id, args);
}

// An actor by pointer, then its name or path.
struct Reference {
    CQVActor* actor = nullptr;
    char name[16] = {};
};

TEST_F(ClassMessagesTest, KeyedRowsReadTheKeyThenTheValue) {
    Linked actor;
    const uint32_t set[2] = {1, 40};
    // Key 1, then the count 40 stored under it.
    actor.HandleMessage(MSG_SET_AMMO_COUNT, Args_Of(set));
    EXPECT_EQ(actor.stock[1], 40u);
    uint32_t get[2] = {1, 0};
    // The key is read from the first word and the answer written into the second.
    actor.HandleMessage(MSG_GET_AMMO_COUNT, Args_Of(get));
    EXPECT_EQ(get[1], 40u) << "answered after the key";
    uint32_t keyOnly[1] = {1};
    actor.HandleMessage(MSG_GET_AMMO_COUNT, Args_Of(keyOnly));
    EXPECT_EQ(keyOnly[0], 1u) << "no room after the key: nothing written";
    // With no value after the key the count reads as zero, so stock[1] drops from 40 to 0.
    actor.HandleMessage(MSG_SET_AMMO_COUNT, Args_Of(keyOnly));
    EXPECT_EQ(actor.stock[1], 0u) << "a value beyond the block reads as zero";
}

TEST_F(ClassMessagesTest, ActorsAreLinkedByPointerOrKeptByPath) {
    Linked actor;
    CQVActor* door = Make("Door");
    CQVActor* handed = door;
    actor.HandleMessage(MSG_SET_NOTIFYCAMERA, Args_Of(&handed));
    EXPECT_EQ(actor.camera.target, door);
    // The game's start hands the actor as the block itself.
    actor.HandleMessage(MSG_SET_NOTIFYCAMERA, MessageArgs(global, sizeof(CQVActor)));
    EXPECT_EQ(actor.camera.target, global);
    EXPECT_EQ(Ask<CQVActor*>(actor, MSG_GET_NOTIFYCAMERA), global);

    // With a pointer given the name is ignored, and the Get below answers the actor's own name.
    Reference set{door, "ignored"};
    actor.HandleMessage(MSG_SET_AIMTARGET, Args_Of(&set));
    Reference answer;
    actor.HandleMessage(MSG_GET_AIMTARGET, Args_Of(&answer));
    EXPECT_EQ(answer.actor, door);
    EXPECT_STREQ(answer.name, "Door");
    Reference byPath{nullptr, "Nobody"};
    // No pointer: target stays null and "Nobody" is kept as the name.
    actor.HandleMessage(MSG_SET_AIMTARGET, Args_Of(&byPath));
    EXPECT_EQ(actor.target.target, nullptr);
    actor.HandleMessage(MSG_GET_AIMTARGET, Args_Of(&answer));
    EXPECT_EQ(answer.actor, nullptr);
    EXPECT_STREQ(answer.name, "Nobody") << "kept to resolve later";

    // The path row keeps the name and drops the pointer.
    actor.HandleMessage(MSG_SET_EXTERN_SPAWN_ACTOR, Args_Of(&set));
    EXPECT_EQ(actor.path, "ignored") << "a path row keeps the path alone";
    Reference path{door, ""};
    actor.HandleMessage(MSG_GET_EXTERN_SPAWN_ACTOR, Args_Of(&path));
    EXPECT_EQ(path.actor, nullptr);
    EXPECT_STREQ(path.name, "ignored");
}

TEST_F(ClassMessagesTest, ItemsGoToTheirMemberAndSpheresAreTwoArguments) {
    Linked actor;
    Item item;
    Item* given = &item;
    EXPECT_EQ(actor.HandleMessage(MSG_SET_MESH, Args_Of(&given)), 1);
    EXPECT_EQ(Ask<Item*>(actor, MSG_GET_MESH), &item);
    Item* none = nullptr;
    EXPECT_EQ(actor.HandleMessage(MSG_SET_MESH, Args_Of(&none)), 0) << "the member refused";
    const uint32_t half = 1;
    // A four-byte block reads as a null pointer, which TakeItem refuses, leaving item null.
    EXPECT_EQ(actor.HandleMessage(MSG_SET_MESH, Args_Of(&half)), 0) << "a block too short holds no pointer";
    EXPECT_EQ(actor.item, nullptr);

    const Ball ball{Vector3(1.0f, 2.0f, 3.0f), 4.0f};
    actor.HandleMessage(MSG_SET_SKIN_CLIPPING_SPHERE, Args_Of(&ball));
    EXPECT_EQ(actor.ball.radius, 4.0f);
    // Twelve bytes hold the centre but not the radius, so the WholeValue row stores nothing.
    actor.HandleMessage(MSG_SET_SKIN_CLIPPING_SPHERE, Args_Of(&ball.centre));
    EXPECT_EQ(actor.ball.radius, 4.0f) << "a centre without its radius stores nothing";
    Vector3 centre(0.0f, 0.0f, 0.0f);
    actor.HandleMessage(MSG_GET_SKIN_CLIPPING_SPHERE, Args_Of(&centre));
    EXPECT_EQ(centre.z, 3.0f) << "each argument is answered where it fits";
}

TEST_F(ClassMessagesTest, PickersFillTheCallersListAndSelectTheLastOfTheName) {
    Linked actor;
    std::vector<std::string> names;
    std::vector<std::string>* list = &names;
    // The Get copies the names into the list the caller points to.
    actor.HandleMessage(MSG_GET_FILE_STRINGLIST, Args_Of(&list));
    EXPECT_EQ(names, actor.files);
    actor.HandleMessage(MSG_SET_FILE_STRINGLIST, Args_Of("a.qva"));
    EXPECT_EQ(actor.selectedFile, 2);
    actor.HandleMessage(MSG_SET_FILE_STRINGLIST, Args_Of("c.qva"));
    EXPECT_EQ(actor.selectedFile, 2) << "a name not in the list changes nothing";

    // Without a list of the caller's: nothing, unless the class keeps one to hand out.
    std::vector<std::string>* handedOut = nullptr;
    // A field list is not handed out, so the pointer stays null.
    actor.HandleMessage(MSG_GET_FILE_STRINGLIST, Args_Of(&handedOut));
    EXPECT_EQ(handedOut, nullptr);
    actor.HandleMessage(MSG_GET_POWERUP_LIST, Args_Of(&handedOut));
    ASSERT_NE(handedOut, nullptr);
    EXPECT_EQ(handedOut, &actor.SharedNames());
    actor.HandleMessage(MSG_SET_POWERUP_LIST, Args_Of("one"));
    // "one" is last at index 2 of the shared list.
    EXPECT_EQ(actor.selectedShared, 2);
}

TEST_F(ClassMessagesTest, ARowThatDoesNotApplyDoesNothing) {
    Linked actor;
    // While armed the row stores 3 and the base answers 1.
    EXPECT_EQ(Send(actor, MSG_SET_WEAPON_STATE, 3u), 1);
    actor.armed = 0;
    EXPECT_EQ(Send(actor, MSG_SET_WEAPON_STATE, 5u), 7);
    EXPECT_EQ(actor.state, 3u);
    uint32_t answer = 9;
    EXPECT_EQ(actor.HandleMessage(MSG_GET_WEAPON_STATE, Args_Of(&answer)), 7);
    EXPECT_EQ(answer, 9u);
}

TEST_F(ClassMessagesTest, CopiesTakeValuesAndPathsButNoLinksPointersOrSelections) {
    Linked source, copy;
    Item item;
    source.camera.SetTarget(global);
    source.target.SetTarget(global);
    source.item = &item;
    source.path = "Far/Away";
    source.ball.radius = 2.0f;
    source.selectedFile = 1;
    // Values and paths are copied; links, the item pointer and the picker's selection keep the
    // copy's own.
    kLinkedMessages.Copy(copy, source);
    EXPECT_EQ(copy.path, "Far/Away");
    EXPECT_EQ(copy.ball.radius, 2.0f);
    EXPECT_EQ(copy.camera.target, nullptr);
    EXPECT_EQ(copy.target.target, nullptr);
    EXPECT_EQ(copy.item, nullptr);
    EXPECT_EQ(copy.selectedFile, -1);
}

TEST_F(ClassMessagesTest, KeysSpheresAndPickersAreHeldAgainstTheVocabulary) {
    EXPECT_EQ(MessageRows_CheckTypes(kLinkedMessages.begin(), kLinkedMessages.size()), "");
    constexpr MessageRow wrong[] = {
        KeyedRow<&Linked::Stock>(0, MSG_GET_KILL_TIME),
        FieldRow<&Linked::ball>(MSG_SET_BOX_MIN, 0),
        PickerRow<&Linked::files, &Linked::selectedFile>(MSG_SET_MESH, MSG_GET_NAME),
        ReferenceRow<&Linked::target>(MSG_SET_NOTIFYCAMERA, 0),
    };
    // Five entries from four rows: the picker is wrong on both its ids, and zero ids are skipped.
    EXPECT_EQ(MessageRows_CheckTypes(wrong, std::size(wrong)),
              "192 \"Get Kill Time\", 74 \"Set Box Min\", 445 \"Set Mesh\", 33 \"Get Name\", 969 \"Set NotifyCamera\"");
}

}  // namespace
