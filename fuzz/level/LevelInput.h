#pragma once
// A small level and its scripts decoded from bytes, each byte one choice
// among what a level author can write: an actor's class, its parent and
// name, how many of it stand side by side or one below the other, the rows
// of its class's property sheets, scripts bound to its events or called by
// name, statements made of the script vocabulary's keywords with values,
// paths, block names, file and resource names, and timed records of every
// mode. Any bytes decode to a level (a choice past the end of the input is
// 0), and the seed writer encodes the levels it wants with the same tables.
//
// The bytes, in order:
//   level:    [actors - 1] actor...
//   actor:    [class] [parent] [name] [shape] [counts] setting... script... record...
//             shape: bits 0-2 how many (kCopies), bit 3 one below the other
//             counts: bits 0-1 settings, 2-3 scripts, 4-5 records
//   setting:  [sheet row] value...              ("this.<row's keyword>(values);")
//   script:   [event] ([any event]) [block name] [statements - 1] statement...
//   statement:[operand ...] [action ...] value...
//             action below kActionCommands: a block of the operand called by
//             name; below kActionAnyCommand: one of the shape commands; else
//             two more bytes choose any script command
//   record:   [message ([any command] [..])] [mode] [delay] [duration] [period] [count] value...
//   value:    [entry of the table of its type] (operands and commands read more)

#include "kernel/actors/TimedMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlannedScript {
    std::string name;
    uint32_t event = 0;  // the message it is bound to; 0: a block run by name
    std::string source;
};

struct PlannedRecord {
    uint32_t message = 0;
    std::vector<uint8_t> block;  // its arguments as a script packs them, no pointers
    uint8_t mode = 0;
    float delay = 0.0f;
    float duration = 0.0f;
    float period = 0.0f;
    uint32_t count = 1;
};

struct PlannedActor {
    uint32_t classType = 0;
    int parent = -1;  // an earlier actor of the plan (its last copy); -1: "Scenery"
    std::string name;
    uint32_t copies = 1;
    bool chain = false;  // each copy below the one before; else side by side
    // Statements the property sheet runs on each copy as it is made.
    std::vector<std::string> settings;
    // Given to each copy.
    std::vector<PlannedScript> scripts;
    // Scheduled on the first copy, kept with it in the level file.
    std::vector<PlannedRecord> records;
};

struct LevelPlan {
    std::vector<PlannedActor> actors;
    uint32_t actorCount = 0;   // copies counted
    uint32_t recordCount = 0;  // every record's count
};

// What the level file holds at most: the ids of "Scenery"'s range, and
// records enough for every mode to be many times what a frame fires.
constexpr uint32_t kLevelMostActors = 3900;
constexpr uint32_t kLevelMostRecords = 200000;

// The tables a level is made of: the game's classes, each class's property
// rows, the events, the script commands, and the value tables.
struct LevelVocabulary {
    std::vector<uint32_t> classes;                 // CLASS_BASE and every class of the game
    std::vector<std::vector<uint32_t>> sheetRows;  // by class type: set messages a script can write
    std::vector<uint32_t> commonEvents;            // 0 (a block) and the events levels use most
    std::vector<uint32_t> events;                  // every event
    std::vector<uint32_t> shapeCommands;           // the commands the hostile shapes are made of
    std::vector<uint32_t> commands;                // every script command whose values a script writes
    std::vector<uint32_t> recordMessages;          // messages a record may carry with no arguments
    std::vector<uint32_t> packedCommands;          // commands whose arguments pack without pointers
};

// Reads the tables from the registries; the classes must be registered.
void LevelInput_ReadVocabulary();
const LevelVocabulary& LevelInput_Vocabulary();

LevelPlan LevelInput_Decode(const uint8_t* data, size_t size);

// The plan as text, for a reproducer to be read.
std::string LevelInput_Describe(const LevelPlan& plan);

// The value tables and the choices of the byte layout, for the seed writer.
namespace level_input {

constexpr uint32_t kCopies[] = {1, 1, 1, 2, 3, 20, 300, 3000};
constexpr uint32_t kRecordCounts[] = {1, 1, 1, 2, 10, 100, 1000, 20000};
constexpr uint8_t kModes[] = {TIMED_MODE_ONCE, TIMED_MODE_EVERY_FRAME, TIMED_MODE_NEXT_FRAME, TIMED_MODE_UNLINKED};
constexpr uint8_t kActionCommands = 48;    // bytes below: a block called by name
constexpr uint8_t kActionAnyCommand = 176;  // bytes from here: any script command
constexpr uint8_t kAnyEvent = 224;          // event bytes from here: any event
constexpr uint8_t kAnyRecordMessage = 192;  // record bytes from here: any packed command
constexpr uint8_t kSafeOperand = 240;       // operand bytes from here: "[safe]" before it
constexpr int kMostSettings = 3, kMostScripts = 3, kMostRecords = 3, kMostStatements = 8;
constexpr int kMostActors = 16;
// How deep commands nest in commands before the nested one takes no values.
constexpr int kMostCommandDepth = 3;

extern const char* const kNames[16];
extern const char* const kBlocks[6];
extern const char* const kFiles[8];
extern const char* const kResources[12];
extern const int32_t kInts[32];
extern const char* const kReals[24];
extern const float kTimes[12];

// The operand forms: the byte chooses one (its low four bits), names follow
// as further bytes; the repeated path goes down to a name and up again.
enum OperandForm : uint8_t {
    OP_THIS, OP_PARENT, OP_GRANDPARENT, OP_SYS, OP_SCENERY, OP_SCENERY_NAME, OP_NAME, OP_NAME_NAME,
    OP_PARENT_NAME, OP_GA, OP_LOCAL, OP_GLOBAL, OP_DOWN_AND_UP, OP_SCENERY_NAME_NAME, OP_LOCAL_NAME, OP_SCENERY_P_Z,
    OP_COUNT
};
constexpr uint32_t kDownAndUp[] = {2, 40, 1000, 4};

// Index of an entry of a table, for the seed writer; aborts when it is not there.
uint8_t IndexOf(const char* const* table, size_t count, const char* entry);
uint8_t IndexOfInt(int32_t value);
uint8_t IndexOfReal(const char* text);
uint8_t IndexOfTime(float value);
uint8_t IndexOfCopies(uint32_t copies);
uint8_t IndexOfRecordCount(uint32_t count);
// The strings' table: names, blocks, files, resources, "" and a long name.
size_t StringCount();
const char* StringAt(size_t index);
uint8_t IndexOfString(const char* entry);
// A command's script keyword: its name in lower case, spaces as underscores.
std::string KeywordOf(uint32_t id);

}  // namespace level_input
