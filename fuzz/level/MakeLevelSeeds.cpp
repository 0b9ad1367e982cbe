// Writes the seeds of fuzz_level: levels of the shapes earlier hostile
// levels took (chains that do not end, copies, many siblings, deep trees,
// spies, timed records of every mode, resources loaded and unloaded, a
// level that reloads itself, saves), each small and quick to play, and a
// few of bytes drawn at random. The bytes are written choice by choice as
// LevelInput.h reads them; each seed is decoded again and its scripts
// compared with the text the writer meant, so a seed that no longer says
// what it should stops the writer.
//
//   qv_make_level_seeds fuzz/corpus/fuzz_level

#include "apps/game/ActorClasses.h"
#include "fuzz/level/LevelInput.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/script/Script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace level_input;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "qv_make_level_seeds: %s\n", why.c_str());
    std::exit(1);
}

template <typename T>
uint8_t IndexIn(const std::vector<T>& table, T value, const char* what) {
    const auto found = std::find(table.begin(), table.end(), value);
    if (found == table.end()) Fail(std::string(what) + " " + std::to_string(value) + " is not in its table");
    return static_cast<uint8_t>(found - table.begin());
}

// A level's bytes, written in the order the decoder reads them, and the
// text each script should decode to, written alongside.
class Seed {
public:
    explicit Seed(int actors) { Put(static_cast<uint8_t>(actors - 1)); }

    // An actor of the class under the earlier actor of that index (-1:
    // "Scenery"), with the counts of the settings, scripts and records that
    // follow it.
    void Actor(uint32_t classType, int parent, const char* name, uint32_t copies, bool chain, int settings,
               int scripts, int records) {
        const LevelVocabulary& v = LevelInput_Vocabulary();
        Put(IndexIn(v.classes, classType, "class"));
        Put(parent < 0 ? 0 : static_cast<uint8_t>(m_Actors - parent));
        Put(IndexOf(kNames, std::size(kNames), name));
        Put(static_cast<uint8_t>(IndexOfCopies(copies) | (chain ? 8 : 0)));
        Put(static_cast<uint8_t>(settings | scripts << 2 | records << 4));
        m_Class = classType;
        ++m_Actors;
    }

    // A row of the actor's sheet; its values follow, then End().
    void Setting(const char* keyword) {
        const std::vector<uint32_t>& rows = LevelInput_Vocabulary().sheetRows[m_Class];
        for (size_t i = 0; i < rows.size(); ++i) {
            if (KeywordOf(rows[i]) == keyword) {
                Put(static_cast<uint8_t>(i));
                Open("this." + std::string(keyword) + "(");
                m_InSetting = true;
                return;
            }
        }
        std::string known;
        for (uint32_t row : rows) {
            known += ' ';
            known += KeywordOf(row);
        }
        Fail(std::string("no row ") + keyword + " on the sheet of class " + std::to_string(m_Class) + ":" + known);
    }

    // A script bound to the event (0: run by its name); its statements follow.
    void Script(uint32_t event, const char* name, int statements) {
        const LevelVocabulary& v = LevelInput_Vocabulary();
        const auto common = std::find(v.commonEvents.begin(), v.commonEvents.end(), event);
        if (common != v.commonEvents.end()) {
            Put(static_cast<uint8_t>(common - v.commonEvents.begin()));
        } else {
            Put(kAnyEvent);
            Put(IndexIn(v.events, event, "event"));
        }
        Put(IndexOf(kBlocks, std::size(kBlocks), name));
        Put(static_cast<uint8_t>(statements - 1));
        m_Scripts.emplace_back();
    }

    // The operand of a statement or of an actor value, with the names its
    // form takes.
    void Operand(OperandForm op, std::initializer_list<const char*> names = {}, uint8_t extra = 0) {
        Put(op);
        std::string text;
        std::vector<const char*> given(names);
        for (const char* name : given) Put(IndexOf(kNames, std::size(kNames), name));
        switch (op) {
        case OP_THIS: text = "this"; break;
        case OP_PARENT: text = "parent"; break;
        case OP_GRANDPARENT: text = "parent/parent"; break;
        case OP_SYS: text = "sys"; break;
        case OP_SCENERY: text = "/Scenery"; break;
        case OP_SCENERY_NAME: text = std::string("/Scenery/") + given.at(0); break;
        case OP_NAME: text = given.at(0); break;
        case OP_NAME_NAME: text = std::string(given.at(0)) + "/" + given.at(1); break;
        case OP_PARENT_NAME: text = std::string("parent/") + given.at(0); break;
        case OP_GA:
            Put(extra);
            text = extra & 1 ? "[ga]GA2" : "[ga]GA1";
            break;
        case OP_LOCAL: text = "local"; break;
        case OP_GLOBAL: text = "/Global"; break;
        case OP_DOWN_AND_UP:
            Put(extra);
            for (uint32_t i = 0; i < kDownAndUp[extra]; ++i) text += std::string(given.at(0)) + "/parent/";
            text += given.at(0);
            break;
        case OP_SCENERY_NAME_NAME: text = std::string("/Scenery/") + given.at(0) + "/" + given.at(1); break;
        case OP_LOCAL_NAME: text = std::string("local/") + given.at(0); break;
        default: text = "/Scenery/P/Z"; break;
        }
        if (m_Depth == 0) {
            m_Statement = text + ".";
        } else {
            Value(text);
        }
    }

    // A block of the operand called by name: the statement is whole.
    void Block(const char* name) {
        Put(IndexOf(kBlocks, std::size(kBlocks), name));
        Expect(m_Statement + name + "();\n");
    }

    // The command of a statement (after its operand), or a command as a
    // value; its values follow, then End().
    void Command(const char* keyword) {
        Action(keyword);
        if (m_Depth == 0) {
            Open(m_Statement + keyword + "(");
        } else {
            Comma();
            Open(std::string(keyword) + "(");
        }
    }
    // A command's keyword as a value of type CommandID.
    void CommandId(const char* keyword) {
        Action(keyword);
        Value(keyword);
    }
    void Int(int32_t value) {
        Put(IndexOfInt(value));
        Value(std::to_string(value));
    }
    void Real(const char* text) {
        Put(IndexOfReal(text));
        Value(text);
    }
    void String(const char* text) {
        Put(IndexOfString(text));
        Value(std::string("\"") + text + "\"");
    }
    // A value given member by member (a vector, a colour); End() closes it.
    void Members() {
        Comma();
        Open("(");
    }
    void End() {
        m_Open.back() += ")";
        std::string done = m_Open.back();
        m_Open.pop_back();
        m_First.pop_back();
        --m_Depth;
        if (m_Depth > 0) {
            m_Open.back() += done;
            return;
        }
        if (m_InSetting) {
            m_InSetting = false;
            return;
        }
        Expect(done + ";\n");
    }

    // Records of a message with no values, or of a command whose values
    // follow as Int, Real and String.
    void Record(uint32_t message, uint8_t mode, float delay, float duration, float period, uint32_t count) {
        const LevelVocabulary& v = LevelInput_Vocabulary();
        const auto plain = std::find(v.recordMessages.begin(), v.recordMessages.end(), message);
        if (plain != v.recordMessages.end()) {
            Put(static_cast<uint8_t>(plain - v.recordMessages.begin()));
        } else {
            Put(kAnyRecordMessage);
            PutWord(IndexIn(v.packedCommands, message, "record command"));
        }
        const auto modeAt = std::find(std::begin(kModes), std::end(kModes), mode);
        if (modeAt == std::end(kModes)) Fail("no such mode");
        Put(static_cast<uint8_t>(modeAt - std::begin(kModes)));
        Put(IndexOfTime(delay));
        Put(IndexOfTime(duration));
        Put(IndexOfTime(period));
        Put(IndexOfRecordCount(count));
        m_Depth = 1;  // the values of a record are no text
        m_Open.assign(1, "");
        m_First.assign(1, true);
    }
    void EndRecord() {
        m_Depth = 0;
        m_Open.clear();
        m_First.clear();
    }

    void Put(uint8_t byte) { m_Bytes.push_back(byte); }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    const std::vector<std::string>& Scripts() const { return m_Scripts; }

private:
    void PutWord(uint16_t word) {
        Put(static_cast<uint8_t>(word >> 8));
        Put(static_cast<uint8_t>(word & 0xFF));
    }
    void Action(const char* keyword) {
        const LevelVocabulary& v = LevelInput_Vocabulary();
        for (size_t i = 0; i < v.shapeCommands.size(); ++i) {
            if (KeywordOf(v.shapeCommands[i]) != keyword) continue;
            // The first byte at or past the block calls that leads to it.
            uint8_t byte = kActionCommands;
            while (byte % v.shapeCommands.size() != i) ++byte;
            Put(byte);
            return;
        }
        for (size_t i = 0; i < v.commands.size(); ++i) {
            if (KeywordOf(v.commands[i]) != keyword) continue;
            Put(kActionAnyCommand);
            PutWord(static_cast<uint16_t>(i));
            return;
        }
        Fail(std::string("no script command ") + keyword);
    }
    void Open(const std::string& text) {
        m_Open.push_back(text);
        m_First.push_back(true);
        ++m_Depth;
    }
    void Comma() {
        if (m_Depth == 0) return;
        if (!m_First.back()) m_Open.back() += ", ";
        m_First.back() = false;
    }
    void Value(const std::string& text) {
        Comma();
        if (m_Depth > 0) m_Open.back() += text;
    }
    void Expect(const std::string& statement) {
        if (m_Scripts.empty()) Fail("a statement outside a script");
        m_Scripts.back() += statement;
    }

    std::vector<uint8_t> m_Bytes;
    std::vector<std::string> m_Scripts;
    std::vector<std::string> m_Open;
    std::vector<bool> m_First;
    std::string m_Statement;
    int m_Depth = 0;
    int m_Actors = 0;
    uint32_t m_Class = 0;
    bool m_InSetting = false;
};

// "this.<keyword>(<int>);"
void IntStatement(Seed& seed, level_input::OperandForm op, std::initializer_list<const char*> names, const char* keyword,
                  int32_t value) {
    seed.Operand(op, names);
    seed.Command(keyword);
    seed.Int(value);
    seed.End();
}
void Call(Seed& seed, level_input::OperandForm op, std::initializer_list<const char*> names, const char* keyword) {
    seed.Operand(op, names);
    seed.Command(keyword);
    seed.End();
}
void CallBlock(Seed& seed, level_input::OperandForm op, std::initializer_list<const char*> names, const char* block) {
    seed.Operand(op, names);
    seed.Block(block);
}

using SeedMaker = Seed (*)();

// A few scene actors set on their sheets, and a start that names them.
Seed Scene() {
    Seed seed(5);
    seed.Actor(CLASS_OBJECT, -1, "A", 3, false, 2, 1, 0);
    seed.Setting("set_position");
    seed.Members();
    seed.Real("100");
    seed.Real("0");
    seed.Real("-1");
    seed.End();
    seed.End();
    seed.Setting("set_collision_enable");
    seed.Int(1);
    seed.End();
    seed.Script(MSG_START_GAME, "Start", 2);
    seed.Operand(OP_THIS);
    seed.Command("set_name");
    seed.String("Started");
    seed.End();
    IntStatement(seed, OP_SCENERY_NAME, {"B"}, "set_enabled", 1);
    seed.Actor(CLASS_LIGHT, -1, "B", 1, false, 0, 0, 0);
    seed.Actor(CLASS_CAMERA, -1, "Actor", 1, false, 0, 0, 0);
    seed.Actor(CLASS_SOUND, 0, "Child", 2, false, 0, 0, 0);
    seed.Actor(CLASS_DRAW_GROUP, -1, "P", 1, false, 0, 0, 0);
    return seed;
}

// A block that calls itself after a mark, started by "Start Game".
Seed BlockCallsItself() {
    Seed seed(1);
    seed.Actor(CLASS_BASE, -1, "A", 1, false, 0, 2, 0);
    seed.Script(0, "Again", 2);
    IntStatement(seed, OP_THIS, {}, "set_selection_max_count", 1);
    CallBlock(seed, OP_THIS, {}, "Again");
    seed.Script(MSG_START_GAME, "Start", 1);
    CallBlock(seed, OP_THIS, {}, "Again");
    return seed;
}

// Two actors whose "Action Start" each starts the other's, twice.
Seed ActionsBothWays() {
    Seed seed(2);
    seed.Actor(CLASS_BASE, -1, "A", 1, false, 0, 2, 0);
    seed.Script(MSG_ACTION_START, "Run", 2);
    Call(seed, OP_SCENERY_NAME, {"B"}, "action_start_pre");
    Call(seed, OP_SCENERY_NAME, {"B"}, "action_start_pre");
    seed.Script(MSG_START_GAME, "Start", 1);
    Call(seed, OP_THIS, {}, "action_start_pre");
    seed.Actor(CLASS_BASE, -1, "B", 1, false, 0, 1, 0);
    seed.Script(MSG_ACTION_START, "Run", 1);
    Call(seed, OP_SCENERY_NAME, {"A"}, "action_start_pre");
    return seed;
}

// An actor whose start copies it beside itself: the start's walk reaches
// the copies, which copy themselves in turn.
Seed CopiesOnStart() {
    Seed seed(2);
    seed.Actor(CLASS_BASE, -1, "P", 1, false, 0, 0, 0);
    seed.Actor(CLASS_OBJECT, 0, "Copy", 1, false, 0, 1, 0);
    seed.Script(MSG_START_GAME, "Start", 2);
    seed.Operand(OP_SYS);
    seed.Command("copy_actor");
    seed.Operand(OP_THIS);
    seed.Operand(OP_PARENT);
    seed.End();
    IntStatement(seed, OP_THIS, {}, "set_selection_max_count", 2);
    return seed;
}

// A send to a child missing among thousands of siblings, asked again and again.
Seed MissingAmongSiblings() {
    Seed seed(3);
    seed.Actor(CLASS_BASE, -1, "P", 1, false, 0, 0, 0);
    seed.Actor(CLASS_BASE, 0, "Child", 3000, false, 0, 0, 0);
    seed.Actor(CLASS_BASE, -1, "A", 1, false, 0, 2, 0);
    seed.Script(0, "Again", 2);
    IntStatement(seed, OP_SCENERY_P_Z, {}, "set_selection_max_count", 1);
    CallBlock(seed, OP_THIS, {}, "Again");
    seed.Script(MSG_START_GAME, "Start", 1);
    CallBlock(seed, OP_THIS, {}, "Again");
    return seed;
}

// Renames among many siblings, each followed by a look-up of the new name.
Seed RenamesAmongSiblings() {
    Seed seed(3);
    seed.Actor(CLASS_BASE, -1, "P", 1, false, 0, 0, 0);
    seed.Actor(CLASS_BASE, 0, "Child", 300, false, 0, 0, 0);
    seed.Actor(CLASS_BASE, -1, "A", 1, false, 0, 2, 0);
    seed.Script(0, "Again", 3);
    seed.Operand(OP_SCENERY_NAME_NAME, {"P", "Child"});
    seed.Command("set_name");
    seed.String("Z");
    seed.End();
    seed.Operand(OP_SCENERY_P_Z);
    seed.Command("set_name");
    seed.String("Child");
    seed.End();
    CallBlock(seed, OP_THIS, {}, "Again");
    seed.Script(MSG_START_GAME, "Start", 1);
    CallBlock(seed, OP_THIS, {}, "Again");
    return seed;
}

// A path that goes down to one of many siblings and up again a thousand times.
Seed DownAndUp() {
    Seed seed(3);
    seed.Actor(CLASS_BASE, -1, "P", 1, false, 0, 0, 0);
    seed.Actor(CLASS_BASE, 0, "Z", 20, false, 0, 0, 0);
    seed.Actor(CLASS_BASE, 0, "A", 1, false, 0, 1, 0);
    seed.Script(MSG_START_GAME, "Start", 2);
    seed.Operand(OP_DOWN_AND_UP, {"Z"}, 2);
    seed.Command("set_selection_max_count");
    seed.Int(5);
    seed.End();
    IntStatement(seed, OP_THIS, {}, "set_selection_max_count", 1);
    return seed;
}

// A start passed down a chain three hundred deep, again and again.
Seed DeepChain() {
    Seed seed(2);
    seed.Actor(CLASS_BASE, -1, "A", 1, false, 0, 2, 0);
    seed.Script(0, "Again", 2);
    IntStatement(seed, OP_NAME, {"Child"}, "set_operational", 1);
    CallBlock(seed, OP_THIS, {}, "Again");
    seed.Script(MSG_START_GAME, "Start", 1);
    CallBlock(seed, OP_THIS, {}, "Again");
    seed.Actor(CLASS_BASE, 0, "Child", 300, true, 0, 1, 0);
    seed.Script(MSG_START_GAME, "Start", 1);
    IntStatement(seed, OP_PARENT, {}, "set_selection_max_count", 3);
    return seed;
}

// Records of every mode kept in the level: per-frame steps by the
// thousand, one-shot actions, and a next-frame record.
Seed TimedRecords() {
    Seed seed(2);
    seed.Actor(CLASS_BASE, -1, "A", 1, false, 0, 1, 3);
    seed.Script(MSG_ACTION_START, "Run", 1);
    IntStatement(seed, OP_PARENT, {}, "set_selection_max_count", 4);
    seed.Record(MSG_ACTION_START, TIMED_MODE_EVERY_FRAME, 0.0f, 0.0f, 0.0f, 1000);
    seed.EndRecord();
    seed.Record(MSG_ACTION_START, TIMED_MODE_ONCE, 0.05f, 0.0f, 0.0f, 100);
    seed.EndRecord();
    seed.Record(MSG_SET_SELECTION_MAX_COUNT, TIMED_MODE_NEXT_FRAME, 0.0f, 0.0f, 0.0f, 10);
    seed.Int(7);
    seed.EndRecord();
    seed.Actor(CLASS_TIMER, -1, "B", 1, false, 0, 0, 1);
    seed.Record(MSG_START, TIMED_MODE_UNLINKED, 0.01f, 1.0f, 0.016f, 2);
    seed.EndRecord();
    return seed;
}

// "Action Start" that schedules itself twice: the records double each time.
Seed TimerCommandsDouble() {
    Seed seed(1);
    seed.Actor(CLASS_BASE, -1, "A", 1, false, 0, 2, 0);
    seed.Script(MSG_ACTION_START, "Run", 2);
    for (int i = 0; i < 2; ++i) {
        seed.Operand(OP_THIS);
        seed.Command("timercommand");
        seed.Real(i == 0 ? "0" : "0.01");
        seed.Command("action_start_pre");
        seed.End();
        seed.End();
    }
    seed.Script(MSG_START_GAME, "Start", 1);
    Call(seed, OP_THIS, {}, "action_start_pre");
    return seed;
}

// Spies on actors that are then deleted, and the spy copied and asked again.
Seed SpiesOnTheDeleted() {
    Seed seed(3);
    seed.Actor(CLASS_BASE, -1, "A", 1, false, 0, 2, 0);
    seed.Script(0, "Again", 3);
    seed.Operand(OP_SYS);
    seed.Command("copy_actor");
    seed.Operand(OP_THIS);
    seed.Operand(OP_PARENT);
    seed.End();
    IntStatement(seed, OP_THIS, {}, "set_selection_max_count", 1);
    CallBlock(seed, OP_THIS, {}, "Again");
    seed.Script(MSG_START_GAME, "Start", 5);
    IntStatement(seed, OP_THIS, {}, "add_commandspy", 3001);
    IntStatement(seed, OP_THIS, {}, "add_commandspy", 3002);
    Call(seed, OP_SCENERY_NAME, {"B"}, "delete");
    Call(seed, OP_SCENERY_NAME, {"Child"}, "delete");
    CallBlock(seed, OP_THIS, {}, "Again");
    seed.Actor(CLASS_BASE, -1, "B", 1, false, 0, 0, 0);
    seed.Actor(CLASS_BASE, -1, "Child", 1, false, 0, 0, 0);
    return seed;
}

// Pictures, meshes and sounds loaded and unloaded by a chain, and a mesh
// set on an object's sheet and again by its script.
Seed Resources() {
    Seed seed(2);
    seed.Actor(CLASS_OBJECT, -1, "A", 1, false, 1, 2, 0);
    seed.Setting("set_visible");
    seed.Int(1);
    seed.End();
    seed.Script(0, "Again", 4);
    for (const char* keyword : {"load_resource", "unload_resource"}) {
        seed.Operand(OP_SYS);
        seed.Command(keyword);
        seed.String("Grain");
        seed.End();
    }
    seed.Operand(OP_THIS);
    seed.Command("set_resource");
    seed.String("Box");
    seed.End();
    CallBlock(seed, OP_THIS, {}, "Again");
    seed.Script(MSG_START_GAME, "Start", 2);
    seed.Operand(OP_SYS);
    seed.Command("load_resource");
    seed.String("Cells");
    seed.End();
    CallBlock(seed, OP_THIS, {}, "Again");
    seed.Actor(CLASS_SOUND, -1, "B", 1, false, 0, 1, 0);
    seed.Script(MSG_START_GAME, "Start", 1);
    seed.Operand(OP_THIS);
    seed.Command("set_resource");
    seed.String("Beep");
    seed.End();
    return seed;
}

// A level whose start loads it again, every frame a new world.
Seed ReloadsItself() {
    Seed seed(2);
    seed.Actor(CLASS_BASE, -1, "A", 1, false, 0, 1, 0);
    seed.Script(MSG_START_GAME, "Start", 2);
    seed.Operand(OP_SYS);
    seed.Command("new_game");
    seed.String("Data\\Globals.qva");
    seed.String("Data\\Level.qva");
    seed.End();
    IntStatement(seed, OP_THIS, {}, "set_selection_max_count", 1);
    seed.Actor(CLASS_OBJECT, 0, "Child", 20, false, 0, 0, 0);
    return seed;
}

// The dearest level the bounds let through: every world it starts runs a
// chain that does not end, and asks for itself again.
Seed ReloadsAndRunsOn() {
    Seed seed(1);
    seed.Actor(CLASS_BASE, -1, "A", 1, false, 0, 2, 0);
    seed.Script(0, "Again", 2);
    IntStatement(seed, OP_THIS, {}, "set_selection_max_count", 1);
    CallBlock(seed, OP_THIS, {}, "Again");
    seed.Script(MSG_START_GAME, "Start", 2);
    seed.Operand(OP_SYS);
    seed.Command("new_game");
    seed.String("Data\\Globals.qva");
    seed.String("Data\\Level.qva");
    seed.End();
    CallBlock(seed, OP_THIS, {}, "Again");
    return seed;
}

// Saves of the whole game and loads of them.
Seed SavesAndLoads() {
    Seed seed(1);
    seed.Actor(CLASS_BASE, -1, "A", 1, false, 0, 1, 0);
    seed.Script(MSG_START_GAME, "Start", 3);
    for (const char* keyword : {"save_game", "load_game"}) {
        seed.Operand(OP_SYS);
        seed.Command(keyword);
        seed.String("Save1");
        seed.End();
    }
    seed.Operand(OP_SYS);
    seed.Command("open_file");
    seed.String("Missing.qva");
    seed.End();
    return seed;
}

// The game's moving classes together, with a camera: collisions, sight and
// the per-frame steps of characters.
Seed Characters() {
    Seed seed(7);
    seed.Actor(CLASS_CHARACTER, -1, "Player", 2, false, 0, 0, 0);
    seed.Actor(CLASS_GUARD, -1, "A", 1, false, 0, 0, 0);
    seed.Actor(CLASS_AI_PLAYER, -1, "B", 1, false, 0, 0, 0);
    seed.Actor(CLASS_CAMERA, -1, "Actor", 1, false, 0, 0, 0);
    seed.Actor(CLASS_LIGHT_SENSOR, -1, "Z", 1, false, 0, 1, 0);
    seed.Script(MSG_START_GAME, "Start", 1);
    seed.Operand(OP_THIS);
    seed.Command("get_color");
    seed.Members();
    for (int i = 0; i < 4; ++i) seed.Real("0");
    seed.End();
    seed.End();
    seed.Actor(CLASS_SPAWN_POINT, -1, "P", 1, false, 0, 1, 0);
    seed.Script(MSG_START_GAME, "Start", 1);
    seed.Operand(OP_THIS);
    seed.Command("timercommand");
    seed.Real("0.05");
    seed.Command("spawn");
    seed.End();
    seed.End();
    seed.Actor(CLASS_SKINOBJECT, -1, "Child", 1, false, 0, 1, 0);
    seed.Script(MSG_START_GAME, "Start", 1);
    seed.Operand(OP_THIS);
    seed.Command("set_resource");
    seed.String("Fig Figure");
    seed.End();
    return seed;
}

// Bytes at random, in three sizes: whatever they choose.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_make_level_seeds <folder>\n");
        return 2;
    }
    ActorClasses_Install();
    Script_Init();
    if (RegisterActorClasses() != 1) Fail("the classes cannot be registered");
    LevelInput_ReadVocabulary();
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    const struct {
        const char* name;
        SeedMaker make;
    } seeds[] = {
        {"scene", &Scene},
        {"block-calls-itself", &BlockCallsItself},
        {"actions-both-ways", &ActionsBothWays},
        {"copies-on-start", &CopiesOnStart},
        {"missing-among-siblings", &MissingAmongSiblings},
        {"renames-among-siblings", &RenamesAmongSiblings},
        {"down-and-up", &DownAndUp},
        {"deep-chain", &DeepChain},
        {"timed-records", &TimedRecords},
        {"timer-commands-double", &TimerCommandsDouble},
        {"spies-on-the-deleted", &SpiesOnTheDeleted},
        {"resources", &Resources},
        {"reloads-itself", &ReloadsItself},
        {"reloads-and-runs-on", &ReloadsAndRunsOn},
        {"saves-and-loads", &SavesAndLoads},
        {"characters", &Characters},
    };
    const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) Fail("cannot write " + (folder / name).string());
    };
    for (const auto& entry : seeds) {
        const Seed seed = entry.make();
        const LevelPlan plan = LevelInput_Decode(seed.Bytes().data(), seed.Bytes().size());
        std::vector<std::string> decoded;
        for (const PlannedActor& actor : plan.actors) {
            for (const PlannedScript& script : actor.scripts) decoded.push_back(script.source);
        }
        if (decoded != seed.Scripts()) {
            std::string meant;
            for (const std::string& script : seed.Scripts()) meant += script + "--\n";
            Fail(std::string("seed ") + entry.name + " decodes to\n" + LevelInput_Describe(plan) + "and was meant as\n" +
                 meant);
        }
        write(entry.name, seed.Bytes());
        std::printf("%s: %zu bytes\n%s", entry.name, seed.Bytes().size(), LevelInput_Describe(plan).c_str());
    }
    const size_t sizes[] = {64, 256, 1024};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        write("random-" + std::to_string(sizes[i]), RandomBytes(sizes[i], static_cast<uint32_t>(i + 1)));
    }
    return 0;
}
