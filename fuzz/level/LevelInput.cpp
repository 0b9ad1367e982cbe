/*
 * Turns any bytes into a level plan: a Reader hands out the input a byte at a time, and each
 * choice takes an entry from the fixed tables here or from the vocabulary that
 * LevelInput_ReadVocabulary reads from the installed classes and command descriptions. The
 * vocabulary must be read before LevelInput_Decode runs, since Actor, Command, Record and Script
 * index its lists. Actors carry sheet settings and script sources as the script text form, and
 * records carry argument blocks packed as raw bytes. The IndexOf functions map a table entry back
 * to its index and abort when it is absent, and LevelInput_Describe prints a plan.
 */
#include "fuzz/level/LevelInput.h"

#include "apps/game/ActorClasses.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/CommandKeywords.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/actors/TimedMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace level_input {

// Name() picks from all sixteen, the empty one included, which Operand turns into a path ending in
// "this".
const char* const kNames[16] = {"A",   "B",      "Z",      "Child", "P",    "Actor", "GA1", "GA2",
                                "Loaded", "Player", "x/y", "",     "Scenery", "parent", "Started", "Copy"};
// The same six names serve as the names Script gives scripts and as the blocks Statement calls, so
// a call can name a script some actor of the level holds.
const char* const kBlocks[6] = {"Again", "Run", "Twice", "Fan", "Next", "Start"};
// These are indexes 22 to 29 of the combined string table that StringAt walks, after the names and
// the blocks.
const char* const kFiles[8] = {"Level.qva",  "Globals.qva", "Data\\Level.qva", "Data\\Globals.qva",
                               "Missing.qva", "Save1",      "Saved.qva",       "Shot.tga"};
// These are indexes 30 to 41 of the combined string table.
const char* const kResources[12] = {"Wall", "Stone", "Grain",  "Brick",  "Cells",        "Crate",
                                    "Glass", "Box",  "Ball",   "Beep",   "Fig Figure",   "Lamp"};
// Pick takes byte % 32, and 1 and 2 appear twice, so they come up more often; 3000 to 3010 lie in
// the range 3000 to 7000 that the fuzz target gives level actors, and 8000 lies past it.
const int32_t kInts[32] = {0,    1,    2,     3,     4,     5,       7,          8,
                           10,   16,   32,    100,   255,   256,     1000,       4096,
                           65535, 65536, 1000000, -1, -100, 2147483647, 3000,   3001,
                           3002, 3003, 3005,  3010,  8000,  1,       2,          12};
// Kept as text so scripts write them literally; Pack turns them into floats with atof, where "nan"
// and "inf" give a NaN and an infinity.
const char* const kReals[24] = {"0",    "1",   "0.5",    "0.01",   "0.05",  "0.1",   "0.016",   "0.25",
                                "2",    "3",   "10",     "100",    "1000",  "100000", "1e9",    "-1",
                                "-0.5", "-1000", "1e30", "1e-30",  "3.4e38", "-3.4e38", "nan", "inf"};
// The delays, durations and periods of records are drawn from these twelve.
const float kTimes[12] = {0.0f, 0.01f, 0.016f, 0.05f, 0.1f, 0.25f, 1.0f, 10.0f, 1e6f, -1.0f, 0.5f, NAN};

namespace {

// The last entry of the string table; at over 128 bytes it is cut to 127 bytes and a terminator
// when Pack fills a 128-byte slot.
constexpr const char* kLongName =
    "a name far longer than any a level gives its actors, as a file may hold it, over a hundred and twenty-eight "
    "bytes, past the room of a short text";

// A linear search that stops the process on a missing entry rather than handing back a wrong
// index.
size_t Find(const char* const* table, size_t count, const char* entry) {
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(table[i], entry) == 0) return i;
    }
    std::fprintf(stderr, "level input: \"%s\" is in no table\n", entry);
    std::abort();
}

}  // namespace

// The narrowing to uint8_t holds, as no table here has more than the 44 entries of the combined
// string table.
uint8_t IndexOf(const char* const* table, size_t count, const char* entry) {
    return static_cast<uint8_t>(Find(table, count, entry));
}

// The first match wins, so 1 and 2 give indexes 1 and 2, never their later copies at 29 and 30.
uint8_t IndexOfInt(int32_t value) {
    for (size_t i = 0; i < std::size(kInts); ++i) {
        if (kInts[i] == value) return static_cast<uint8_t>(i);
    }
    std::fprintf(stderr, "level input: %d is in no table\n", value);
    std::abort();
}

uint8_t IndexOfReal(const char* text) { return IndexOf(kReals, std::size(kReals), text); }

uint8_t IndexOfTime(float value) {
    for (size_t i = 0; i < std::size(kTimes); ++i) {
        if (kTimes[i] == value) return static_cast<uint8_t>(i);
    }
    std::fprintf(stderr, "level input: time %g is in no table\n", static_cast<double>(value));
    std::abort();
}

// Unlike the other lookups, this one aborts without a message.
uint8_t IndexOfCopies(uint32_t copies) {
    for (size_t i = 0; i < std::size(kCopies); ++i) {
        if (kCopies[i] == copies) return static_cast<uint8_t>(i);
    }
    std::abort();
}

uint8_t IndexOfRecordCount(uint32_t count) {
    for (size_t i = 0; i < std::size(kRecordCounts); ++i) {
        if (kRecordCounts[i] == count) return static_cast<uint8_t>(i);
    }
    std::abort();
}

// 16 names, 6 blocks, 8 files and 12 resources, plus the empty string and kLongName, make 44.
size_t StringCount() { return std::size(kNames) + std::size(kBlocks) + std::size(kFiles) + std::size(kResources) + 2; }

// For example, index 25 passes the 16 names (leaving 9) and the 6 blocks (leaving 3), so it gives
// kFiles[3]; index 42 gives "" and 43 gives kLongName.
const char* StringAt(size_t index) {
    if (index < std::size(kNames)) return kNames[index];
    index -= std::size(kNames);
    if (index < std::size(kBlocks)) return kBlocks[index];
    index -= std::size(kBlocks);
    if (index < std::size(kFiles)) return kFiles[index];
    index -= std::size(kFiles);
    if (index < std::size(kResources)) return kResources[index];
    index -= std::size(kResources);
    return index == 0 ? "" : kLongName;
}

uint8_t IndexOfString(const char* entry) {
    for (size_t i = 0; i < StringCount(); ++i) {
        if (std::strcmp(StringAt(i), entry) == 0) return static_cast<uint8_t>(i);
    }
    std::fprintf(stderr, "level input: string \"%s\" is in no table\n", entry);
    std::abort();
}

// Lowercases ASCII letters and turns spaces into underscores, so a command named "Set Name" is
// written "set_name".
std::string KeywordOf(uint32_t id) {
    std::string keyword = GetCommandDesc(id).name;
    for (char& c : keyword) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == ' ') c = '_';
    }
    return keyword;
}

}  // namespace level_input

using namespace level_input;

namespace {

// Written only by LevelInput_ReadVocabulary and read by every decoding step below.
LevelVocabulary g_Vocabulary;

// A value of the type a script can write: numbers, texts, keywords,
// operands, nested commands and records of them; no raw pointer or block.
bool Writable(uint32_t type, int depth = 0) {
    switch (type) {
    case VT_UINT32:
    case VT_INT32:
    case VT_BOOL:
    case VT_REAL:
    case VT_STRING128:
    case VT_STRINGPTR:
    case VT_STRING:
    case VT_COMMANDID:
    case VT_ACTORPOINTER:
    case VT_ACTORPOINTEREXT:
    case VT_COMMAND:
        return true;
    default:
        break;
    }
    // A compound type is writable only when each of its members is; a type without members or with
    // no positive size is refused, and nesting past five levels is refused.
    const ValueTypeDesc& desc = GetValueType(type);
    if (desc.members.empty() || depth > 4 || desc.size <= 0) return false;
    for (uint32_t member : desc.members) {
        if (!Writable(member, depth + 1)) return false;
    }
    return true;
}

// A value packed by its bytes alone, as a record's block in a file holds it.
bool Packable(uint32_t type, int depth = 0) {
    // Stricter than Writable: text pointers, actor operands and nested commands are left out, as
    // their bytes alone do not carry their value.
    switch (type) {
    case VT_UINT32:
    case VT_INT32:
    case VT_BOOL:
    case VT_REAL:
    case VT_STRING128:
    case VT_STRING:
    case VT_COMMANDID:
        return true;
    default:
        break;
    }
    const ValueTypeDesc& desc = GetValueType(type);
    if (desc.members.empty() || depth > 4 || desc.size <= 0) return false;
    for (uint32_t member : desc.members) {
        if (!Packable(member, depth + 1)) return false;
    }
    return true;
}

// A script command whose keyword leads to it and whose values a script writes.
bool ScriptCommand(uint32_t id) {
    const CommandDesc& desc = GetCommandDesc(id);
    // The command must be flagged for scripts and must have a name to write.
    if (!(desc.flags & COMMAND_SCRIPT) || desc.name.empty()) return false;
    // The keyword the script will write must find this same id again, so two commands whose
    // keywords collide cannot be reached by the second.
    if (FindCommandByKeyword(KeywordOf(id).c_str()) != id) return false;
    return std::all_of(desc.argTypes.begin(), desc.argTypes.end(), [](uint32_t type) { return Writable(type); });
}

// Once the input runs out, every Byte is 0, so any input, even an empty one, decodes fully, and
// every later Pick takes index 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }
    // With a count of 0 no byte is consumed.
    size_t Pick(size_t count) { return count == 0 ? 0 : Byte() % count; }
    // The high byte comes first: bytes 0x01 then 0x02 give 258.
    uint16_t Word() {
        const uint16_t high = Byte();
        return static_cast<uint16_t>(high << 8 | Byte());
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

const char* Name(Reader& in) { return kNames[in.Pick(std::size(kNames))]; }

// The operand's text and whether a block may be called on it.
std::string Operand(Reader& in, bool* blocks = nullptr) {
    const uint8_t byte = in.Byte();
    // One byte both marks the operand safe, when at or above kSafeOperand, and picks its form by
    // byte % OP_COUNT.
    std::string text = byte >= kSafeOperand ? "[safe]" : "";
    bool callable = true;
    switch (static_cast<OperandForm>(byte % OP_COUNT)) {
    case OP_THIS: text += "this"; break;
    case OP_PARENT: text += "parent"; break;
    case OP_GRANDPARENT: text += "parent/parent"; break;
    case OP_SYS:
        text += "sys";
        // Statement never calls a block on "sys".
        callable = false;
        break;
    case OP_SCENERY: text += "/Scenery"; break;
    case OP_SCENERY_NAME: text += std::string("/Scenery/") + Name(in); break;
    case OP_NAME: text += Name(in); break;
    case OP_NAME_NAME: text += std::string(Name(in)) + "/" + Name(in); break;
    case OP_PARENT_NAME: text += std::string("parent/") + Name(in); break;
    case OP_GA:
        text += in.Byte() & 1 ? "[ga]GA2" : "[ga]GA1";
        // A further byte picks GA1 or GA2, and neither takes a block call.
        callable = false;
        break;
    case OP_LOCAL: text += "local"; break;
    case OP_GLOBAL: text += "/Global"; break;
    case OP_DOWN_AND_UP: {
        const std::string name = Name(in);
        const uint32_t times = kDownAndUp[in.Pick(std::size(kDownAndUp))];
        // The name is walked down and back up the picked number of times before it is named once
        // more.
        for (uint32_t i = 0; i < times; ++i) text += name + "/parent/";
        text += name;
        break;
    }
    case OP_SCENERY_NAME_NAME: text += std::string("/Scenery/") + Name(in) + "/" + Name(in); break;
    case OP_LOCAL_NAME: text += std::string("local/") + Name(in); break;
    default: text += "/Scenery/P/Z"; break;
    }
    // An empty name leaves a path that ends in '/' or is empty: "this" then.
    if (text.empty() || text.back() == '/') text += "this";
    // Written only when the caller asked for it.
    if (blocks) *blocks = callable;
    return text;
}

uint32_t Command(Reader& in, bool blockAllowed, bool* isBlock) {
    const LevelVocabulary& v = g_Vocabulary;
    // One byte picks the kind of command, and for any script command a Word follows to choose
    // among them.
    const uint8_t action = in.Byte();
    *isBlock = false;
    // A byte that would pick a block where none is allowed is read as one of the other choices.
    if (action < kActionCommands && blockAllowed) {
        *isBlock = true;
        return action % std::size(kBlocks);
    }
    // shapeCommands is never empty once the vocabulary is read, since it falls back to
    // MSG_SET_NAME.
    if (action < kActionAnyCommand || v.commands.empty()) return v.shapeCommands[action % v.shapeCommands.size()];
    return v.commands[in.Word() % v.commands.size()];
}

std::string Value(Reader& in, uint32_t type, int depth);

// "keyword(values)" of a command chosen by the input, for a value of type Command.
std::string NestedCommand(Reader& in, int depth) {
    bool isBlock = false;
    uint32_t id = Command(in, false, &isBlock);
    // The choice's bytes are read first, so past kMostCommandDepth the input is consumed as before
    // and only the command is swapped for MSG_ACTION_START_PRE.
    if (depth > kMostCommandDepth) id = MSG_ACTION_START_PRE;
    std::string text = KeywordOf(id) + "(";
    bool first = true;
    for (uint32_t type : GetCommandDesc(id).argTypes) {
        if (!first) text += ", ";
        first = false;
        text += Value(in, type, depth + 1);
    }
    return text + ")";
}

std::string Value(Reader& in, uint32_t type, int depth) {
    switch (type) {
    case VT_UINT32:
    case VT_INT32:
    case VT_BOOL:
        // Booleans and unsigned values take their text from the same signed table, negatives
        // included.
        return std::to_string(kInts[in.Pick(std::size(kInts))]);
    case VT_REAL:
        return kReals[in.Pick(std::size(kReals))];
    case VT_STRING128:
    case VT_STRINGPTR:
    case VT_STRING:
        return std::string("\"") + StringAt(in.Pick(StringCount())) + "\"";
    case VT_COMMANDID: {
        bool isBlock = false;
        return KeywordOf(Command(in, false, &isBlock));
    }
    case VT_ACTORPOINTER:
    case VT_ACTORPOINTEREXT:
        return Operand(in);
    case VT_COMMAND:
        return NestedCommand(in, depth);
    default:
        break;
    }
    // Any other type is written as a parenthesised list of its members, each one level deeper.
    std::string text = "(";
    bool first = true;
    for (uint32_t member : GetValueType(type).members) {
        if (!first) text += ", ";
        first = false;
        text += Value(in, member, depth + 1);
    }
    return text + ")";
}

std::string Statement(Reader& in) {
    bool callable = false;
    // The operand decides whether a block may be called, so "sys" and the GA operands always get a
    // command.
    const std::string operand = Operand(in, &callable);
    bool isBlock = false;
    const uint32_t chosen = Command(in, callable, &isBlock);
    // A block call takes no values, and comes out as e.g. "this.Run();".
    if (isBlock) return operand + "." + kBlocks[chosen] + "();\n";
    std::string text = operand + "." + KeywordOf(chosen) + "(";
    bool first = true;
    for (uint32_t type : GetCommandDesc(chosen).argTypes) {
        if (!first) text += ", ";
        first = false;
        text += Value(in, type, 1);
    }
    return text + ");\n";
}

template <typename T>
void Put(std::vector<uint8_t>& block, T value) {
    // The value's bytes are copied in the machine's own order and size.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    block.insert(block.end(), bytes, bytes + sizeof value);
}

// A record's block as the script interpreter would pack the same values.
void Pack(Reader& in, uint32_t type, std::vector<uint8_t>& block, int depth = 0) {
    switch (type) {
    case VT_UINT32:
    case VT_INT32:
    case VT_BOOL:
        Put(block, kInts[in.Pick(std::size(kInts))]);
        return;
    case VT_REAL:
        // Passing through atof and float means "1e-30" and "1e9" lose precision as the game's
        // float would.
        Put(block, static_cast<float>(std::atof(kReals[in.Pick(std::size(kReals))])));
        return;
    case VT_COMMANDID: {
        bool isBlock = false;
        Put(block, Command(in, false, &isBlock));
        return;
    }
    case VT_STRING128: {
        char slot[128] = {};
        const char* text = StringAt(in.Pick(StringCount()));
        // The slot is always 128 bytes, zero-padded, with the text cut to 127 bytes so a
        // terminator remains.
        std::memcpy(slot, text, std::min(std::strlen(text), sizeof slot - 1));
        block.insert(block.end(), slot, slot + sizeof slot);
        return;
    }
    case VT_STRING: {
        const char* text = StringAt(in.Pick(StringCount()));
        // Unlike the slot, this is as long as the text plus its terminator, one byte for the empty
        // string.
        block.insert(block.end(), text, text + std::strlen(text) + 1);
        return;
    }
    default:
        break;
    }
    // Types nested past this depth add no bytes to the block.
    if (depth > 4) return;
    for (uint32_t member : GetValueType(type).members) Pack(in, member, block, depth + 1);
}

PlannedRecord Record(Reader& in) {
    const LevelVocabulary& v = g_Vocabulary;
    PlannedRecord record;
    const uint8_t byte = in.Byte();
    // A byte at or above kAnyRecordMessage takes any packable command through a Word; otherwise
    // the byte picks from the fixed record messages.
    if (byte >= kAnyRecordMessage && !v.packedCommands.empty()) {
        record.message = v.packedCommands[in.Word() % v.packedCommands.size()];
    } else {
        record.message = v.recordMessages[byte % v.recordMessages.size()];
    }
    record.mode = kModes[in.Pick(std::size(kModes))];
    record.delay = kTimes[in.Pick(std::size(kTimes))];
    record.duration = kTimes[in.Pick(std::size(kTimes))];
    record.period = kTimes[in.Pick(std::size(kTimes))];
    record.count = kRecordCounts[in.Pick(std::size(kRecordCounts))];
    // A message without argument types leaves the block empty, which the fuzz target passes as
    // null arguments.
    for (uint32_t type : GetCommandDesc(record.message).argTypes) Pack(in, type, record.block);
    return record;
}

PlannedScript Script(Reader& in) {
    const LevelVocabulary& v = g_Vocabulary;
    PlannedScript script;
    const uint8_t byte = in.Byte();
    // Event 0 heads the common events; Describe shows it as the script being bound to its name.
    script.event = byte >= kAnyEvent && !v.events.empty() ? v.events[in.Pick(v.events.size())]
                                                          : v.commonEvents[byte % v.commonEvents.size()];
    script.name = kBlocks[in.Pick(std::size(kBlocks))];
    // Between 1 and kMostStatements statements, so a script is never empty.
    const int statements = 1 + static_cast<int>(in.Pick(kMostStatements));
    for (int i = 0; i < statements; ++i) script.source += Statement(in);
    return script;
}

PlannedActor Actor(Reader& in, int index, LevelPlan& plan) {
    const LevelVocabulary& v = g_Vocabulary;
    PlannedActor actor;
    actor.classType = v.classes[in.Pick(v.classes.size())];
    const uint8_t parent = in.Byte();
    // The parent is always an earlier actor or -1 for Scenery: at index 5 a byte of 3 gives 5 - 1
    // - (2 % 5) = 2, and a byte of 0 or the first actor gives -1.
    actor.parent = parent == 0 || index == 0 ? -1 : index - 1 - (parent - 1) % index;
    actor.name = Name(in);
    const uint8_t shape = in.Byte();
    // The low three bits pick the copies and bit 3 stacks them one below the other.
    actor.copies = kCopies[shape & 7];
    actor.chain = (shape & 8) != 0;
    // Caps the plan's total at kLevelMostActors, so an actor may end with no copies; the
    // subtraction cannot wrap, as actorCount never passes that bound.
    actor.copies = std::min(actor.copies, kLevelMostActors - plan.actorCount);
    plan.actorCount += actor.copies;
    // Bits 0-1, 2-3 and 4-5 count settings, scripts and records from 0 to 3 each, so 0x25 gives
    // one setting, one script and two records; bits 6 and 7 are unused.
    const uint8_t counts = in.Byte();
    const std::vector<uint32_t>& rows = v.sheetRows[actor.classType];
    for (int i = 0; i < (counts & 3); ++i) {
        // A class with no settable row sets its name instead.
        const uint32_t id = rows.empty() ? MSG_SET_NAME : rows[in.Pick(rows.size())];
        std::string text = "this." + KeywordOf(id) + "(";
        bool first = true;
        for (uint32_t type : GetCommandDesc(id).argTypes) {
            if (!first) text += ", ";
            first = false;
            text += Value(in, type, 1);
        }
        actor.settings.push_back(text + ");");
    }
    for (int i = 0; i < (counts >> 2 & 3); ++i) actor.scripts.push_back(Script(in));
    for (int i = 0; i < (counts >> 4 & 3); ++i) {
        PlannedRecord record = Record(in);
        // Records share one cap for the whole plan in the same way as copies.
        record.count = std::min(record.count, kLevelMostRecords - plan.recordCount);
        plan.recordCount += record.count;
        actor.records.push_back(std::move(record));
    }
    return actor;
}

}  // namespace

// Reads g_ClassRecords and g_CommandDescs as they stand when called, so it must come after the
// classes and commands are installed; a second call starts again from an empty vocabulary.
void LevelInput_ReadVocabulary() {
    LevelVocabulary& v = g_Vocabulary;
    v = LevelVocabulary{};
    // The base class always comes first, ahead of the installed list.
    v.classes.push_back(CLASS_BASE);
    size_t count = 0;
    const ActorClassInfo* list = ActorClasses_GetList(&count);
    for (size_t i = 0; i < count; ++i) v.classes.push_back(list[i].type);

    v.sheetRows.resize(CLASS_TYPE_COUNT);
    for (uint32_t type : v.classes) {
        if (type >= g_ClassRecords.size()) continue;
        // A class's rows are those of every record in its chain, each set message kept once and
        // only when a script can write it.
        for (uint32_t link : g_ClassRecords[type].chain) {
            if (link >= g_ClassRecords.size()) continue;
            for (const PropertyDesc& row : g_ClassRecords[link].properties) {
                std::vector<uint32_t>& rows = v.sheetRows[type];
                if (row.setMessage != 0 && ScriptCommand(row.setMessage) &&
                    std::find(rows.begin(), rows.end(), row.setMessage) == rows.end()) {
                    rows.push_back(row.setMessage);
                }
            }
        }
    }

    v.commonEvents = {0, MSG_START_GAME, MSG_ACTION_START, MSG_ACTION_STOP, MSG_INIT_PRELOAD, MSG_KILL,
                      MSG_ACTION_START_POST, MSG_ON_TIMER_LOOP};
    for (uint32_t id = 0; id < g_CommandDescs.size(); ++id) {
        const CommandDesc& desc = GetCommandDesc(id);
        // Event 0 stays out of this list, as it is already the first common event.
        if ((desc.flags & COMMAND_EVENT) && id != 0) v.events.push_back(id);
        if (ScriptCommand(id)) {
            v.commands.push_back(id);
            // Packable commands are a subset of the script commands.
            if (std::all_of(desc.argTypes.begin(), desc.argTypes.end(), [](uint32_t type) { return Packable(type); }))
                v.packedCommands.push_back(id);
        }
    }
    const uint32_t shapes[] = {
        // Copies, deletions, renames and moves.
        MSG_COPY_ACTOR, MSG_DELETE, MSG_SET_NAME, MSG_KILL_PRE, MSG_SET_STATE_SCENE, MSG_SET_STATE_INVENTORY,
        MSG_SPAWN, MSG_START_SIMULATE,
        // Spies, links and values read from others.
        MSG_ADD_COMMANDSPY, MSG_REMOVE_COMMANDSPY, MSG_REMOVE_ALL_COMMANDSPY, MSG_COPY_VALUE,
        // Chains: actions, commands passed down, blocks run by name.
        MSG_ACTION_START_PRE, MSG_ACTION_STOP_PRE, MSG_ACTION_COMMAND, MSG_COMMANDCHILDREN, MSG_IF_COMMAND,
        MSG_SCRIPT_EXECUTE, MSG_SAFE_SCRIPT_EXECUTE, MSG_DELETE_SCRIPT, MSG_START_GAME,
        // Timed records.
        MSG_TIMERCOMMAND, MSG_RANDCOMMAND, MSG_DELETE_TIMERCOMMANDS_BY_CMD, MSG_SET_ACTION_START_DELAY,
        MSG_SET_KILL_DELAY,
        // Resources, files, saves and captures.
        MSG_LOAD_RESOURCE, MSG_UNLOAD_RESOURCE, MSG_SET_RESOURCE, MSG_LOAD_RESOURCES_RECURSIVE,
        MSG_UNLOAD_RESOURCES_RECURSIVE, MSG_NEW_GAME, MSG_OPEN_FILE, MSG_UNLOAD_FILE, MSG_LOAD_FILEOBJECT,
        MSG_SAVE_GAME, MSG_LOAD_GAME, MSG_CAPTURE_BACKBUFFER,
        // Places, sensors and what marks an actor.
        MSG_SET_POSITION, MSG_GET_COLOR, MSG_SET_ENABLED, MSG_SET_SELECTION_MAX_COUNT,
    };
    for (uint32_t id : shapes) {
        // Only those a script can write are kept, so this list may be shorter than the array.
        if (ScriptCommand(id)) v.shapeCommands.push_back(id);
    }
    if (v.shapeCommands.empty()) v.shapeCommands.push_back(MSG_SET_NAME);
    const uint32_t records[] = {MSG_ACTION_START, MSG_ACTION_STOP, MSG_ACTION_START_PRE, MSG_ACTION_STOP_PRE,
                                MSG_KILL_PRE,     MSG_START,       MSG_STOP,             MSG_RESET,
                                MSG_START_GAME,   MSG_SPAWN,       MSG_LOAD_RESOURCES,   MSG_UNLOAD_RESOURCES,
                                MSG_PROCESS,      MSG_BASEPROCESS, MSG_DELETE,           MSG_START_SIMULATE};
    // Unlike the other lists, these are taken as they stand, without the ScriptCommand check.
    v.recordMessages.assign(std::begin(records), std::end(records));
}

const LevelVocabulary& LevelInput_Vocabulary() { return g_Vocabulary; }

// Between 1 and kMostActors actors, stopping early once the plan holds kLevelMostActors copies;
// the same bytes give the same plan for the same vocabulary.
LevelPlan LevelInput_Decode(const uint8_t* data, size_t size) {
    Reader in(data, size);
    LevelPlan plan;
    const int actors = 1 + static_cast<int>(in.Pick(kMostActors));
    for (int i = 0; i < actors && plan.actorCount < kLevelMostActors; ++i) plan.actors.push_back(Actor(in, i, plan));
    return plan;
}

std::string LevelInput_Describe(const LevelPlan& plan) {
    std::string text;
    for (size_t i = 0; i < plan.actors.size(); ++i) {
        const PlannedActor& actor = plan.actors[i];
        const uint32_t type = actor.classType;
        text += "actor " + std::to_string(i) + " \"" + actor.name + "\" of class " +
                (type < g_ClassRecords.size() ? g_ClassRecords[type].name : std::to_string(type)) + " under " +
                (actor.parent < 0 ? std::string("Scenery") : "actor " + std::to_string(actor.parent)) + ", " +
                std::to_string(actor.copies) + (actor.chain ? " one below the other\n" : " side by side\n");
        for (const std::string& setting : actor.settings) text += "  set: " + setting + "\n";
        for (const PlannedScript& script : actor.scripts) {
            text += "  script \"" + script.name + "\" on " +
                    (script.event == 0 ? std::string("its name") : GetCommandDesc(script.event).name) + ":\n";
            size_t at = 0;
            while (at < script.source.size()) {
                // The last line may have no newline, which npos handles by taking the rest of the
                // source.
                const size_t end = script.source.find('\n', at);
                // A path down and up a thousand times is shown by its ends.
                std::string line = script.source.substr(at, end - at);
                // A line over 240 characters keeps its first 120 and its last 80.
                if (line.size() > 240) line = line.substr(0, 120) + " ... " + line.substr(line.size() - 80);
                text += "    " + line + "\n";
                if (end == std::string::npos) break;
                at = end + 1;
            }
        }
        for (const PlannedRecord& record : actor.records) {
            char line[256];
            // A message name long enough to pass the 256-byte buffer is cut short by snprintf.
            std::snprintf(line, sizeof line, "  %u records of \"%s\" (%zu bytes), mode %u, delay %g, duration %g, period %g\n",
                          record.count, GetCommandDesc(record.message).name.c_str(), record.block.size(),
                          record.mode, static_cast<double>(record.delay), static_cast<double>(record.duration),
                          static_cast<double>(record.period));
            text += line;
        }
    }
    return text;
}
