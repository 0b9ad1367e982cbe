/*
 * Provides the shared helpers that every piece of the sample level uses to make actors, enter
 * library items and check scripts. Make hands out ids from nextId up to 6999. Make and Written
 * record the first failure in error and clear ok, so later failures keep that first message.
 * SampleLevel_StartEngine enters fallback items 3 and 4 into g_Library. SampleLevel_Mesh and
 * SampleLevel_Material add further in-memory items there, which the "Set Mesh" message in
 * SampleLevel_PlaceMesh then finds. Sample_ScriptsWork walks an actor tree; for each script it
 * checks that the binding is an event, compiles a copy and scans the statements for actors and
 * names that exist.
 */
#include "tools/sampledata/SampleLevel.h"

#include "kernel/actors/ActorScript.h"
#include "actors/scene/Object.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/CommandKeywords.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/ScriptMessages.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "services/engine/Engine.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"

#include <cstdio>

namespace {

// The highest id a level actor may take; Make refuses every actor once nextId passes it, as if
// creation had failed.
constexpr uint32_t LEVEL_LAST_ID = 6999;
// The subset shapes of a box that bodies collide with, and of none.
constexpr uint32_t kShapeBox = 2;
constexpr uint32_t kShapeNone = 0;

}  // namespace

CQVActor* SampleLevel::Make(uint32_t classType, const char* name, CQVActor* parent) {
    CQVActor* actor = nextId <= LEVEL_LAST_ID
                          ? g_ActorSystem->CreateActor(classType, name, nullptr, parent, nextId, 1, 0)
                          : nullptr;
    if (actor == nullptr) {
        std::fprintf(stderr, "qv_make_sample: cannot make \"%s\" (class %u)\n", name, classType);
        // The error text is written only while ok is still true, so it always describes the first
        // failure.
        if (ok) error = "cannot make \"" + std::string(name) + "\"";
        ok = false;
        return nullptr;
    }
    // nextId advances only on success, so a failed make uses up no id.
    ++nextId;
    return actor;
}

bool SampleLevel::Written(bool written, const std::string& name) {
    if (!written) {
        std::fprintf(stderr, "qv_make_sample: cannot write %s\n", (data / name).c_str());
        if (ok) error = "cannot write " + (data / name).string();
        ok = false;
    }
    return written;
}

// Only library, data and the first id carry over; rooms, root, shot and camera start empty, with
// ok true and no error.
SampleLevel SampleLevel::Fresh(uint32_t firstId) const {
    SampleLevel fresh;
    fresh.library = library;
    fresh.data = data;
    fresh.nextId = firstId;
    return fresh;
}

void Sample_AddScript(CQVActor* actor, const char* name, uint32_t message, const std::string& source) {
    CQVScript script;
    script.name = name;
    script.boundMessage = message;
    script.source = source;
    script.owner = actor;
    actor->m_Scripts.push_back(std::move(script));
}

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Past blanks and comments.
size_t SkipBlanks(const std::string& text, size_t at) {
    for (;;) {
        while (at < text.size() && Blank(text[at])) ++at;
        // At a line comment, at stops on the '\n', which the next pass skips as a blank; a last
        // comment with no newline ends the text.
        if (text.compare(at, 2, "//") == 0) {
            at = text.find('\n', at);
            if (at == std::string::npos) return text.size();
        } else if (text.compare(at, 2, "/*") == 0) {
            // An unterminated block comment also ends the text.
            at = text.find("*/", at + 2);
            if (at == std::string::npos) return text.size();
            at += 2;
        } else {
            return at;
        }
    }
}

// Past the arguments of a statement whose '(' is at `at`: to after its ')'.
size_t SkipArguments(const std::string& text, size_t at) {
    int depth = 0;
    for (; at < text.size(); ++at) {
        // Quoted strings are skipped whole, so parentheses inside them are not counted: for (a,
        // ")") depth goes to 1, the string is passed, and the last ')' returns the index just
        // after it. An unclosed quote ends the scan at the text's end.
        if (text[at] == '"') {
            at = text.find('"', at + 1);
            if (at == std::string::npos) return text.size();
        } else if (text[at] == '(') {
            ++depth;
        } else if (text[at] == ')' && --depth == 0) {
            return at + 1;
        }
    }
    // Unbalanced parentheses run to the end of the text.
    return at;
}

bool HasBlock(CQVActor* target, const std::string& name) {
    // Asks the target itself with MSG_FIND_SCRIPT; the script counts as found when the handler
    // fills lookup.script.
    ScriptLookupArgs lookup{name.c_str(), nullptr};
    target->HandleMessage(MSG_FIND_SCRIPT, Args_Of(&lookup));
    return lookup.script != nullptr;
}

// The compiler takes a name that is no message for a call of a script of
// the target, and a path for an actor to find when the script runs: both
// compile whatever they say. Every statement of a compiled script here must
// send a message, or call a script that its target has, of an actor that
// the file holds ("/Global/..." paths name the missions' globals, another
// file, unless this one holds them or something below them; "[ga]",
// "local" and "sys" are the game's at run time). The reason, in *error,
// when one does not.
bool NamesKnown(const CQVActor* actor, const std::string& text, std::string* reason) {
    // Each pass reads one statement: the operand up to '.', then the name up to '(', with an
    // optional "[safe]" allowed before either. For example, this.action_stop(); gives the operand
    // "this" and the name "action_stop".
    size_t at = SkipBlanks(text, 0);
    while (at < text.size()) {
        if (text.compare(at, 6, "[safe]") == 0) at += 6;
        size_t end = at;
        while (end < text.size() && text[end] != '.' && text[end] != ' ' && text[end] != ',' && text[end] != ')') ++end;
        const std::string operand = text.substr(at, end - at);
        at = end + 1;
        if (text.compare(at, 6, "[safe]") == 0) at += 6;
        end = at;
        while (end < text.size() && !Blank(text[end]) && text[end] != '(' && text[end] != ')' && text[end] != ',') ++end;
        const std::string name = text.substr(at, end - at);
        at = text.find('(', end);
        // If no '(' is left, the rest of the text holds no statement, and it is accepted.
        if (at == std::string::npos) return true;
        at = SkipArguments(text, at);
        // Moves past the ';' that follows the arguments and past any blanks or comments; if no ';'
        // follows, the scan ends.
        at = SkipBlanks(text, text.find(';', at) == std::string::npos ? text.size() : text.find(';', at) + 1);

        CQVActor* target = nullptr;
        bool known = false;  // a target that is there when the script runs, whatever this file holds
        if (operand == "this") {
            target = const_cast<CQVActor*>(actor);
        } else if (operand == "sys" || operand == "local" || operand.rfind("local/", 0) == 0 ||
                   operand.rfind("[ga]", 0) == 0) {
            // These operands are resolved only when the game runs, so no target is looked up;
            // their name must then be a message keyword, because HasBlock is not tried without a
            // target.
            known = true;
        } else {
            target = CQVActorSystem::FindActorByPath(operand.c_str(), const_cast<CQVActor*>(actor));
            // For /Global/Inventory/Esc, which is missing here, first is /Global/Inventory. The
            // operand is accepted if that actor is absent, or if it is present but has no
            // children. An operand with no further '/' has first equal to itself, so it is always
            // accepted here.
            if (target == nullptr && operand.rfind("/Global/", 0) == 0) {
                const size_t next = operand.find('/', 8);
                const std::string first = operand.substr(0, next);
                // Not in this file, or one the start-up makes in every file
                // (the Inventory) that holds nothing of this file: what
                // stands below it is the globals file's.
                const CQVActor* held = CQVActorSystem::FindActorByPath(first.c_str(), const_cast<CQVActor*>(actor));
                known = held == nullptr || (next != std::string::npos && held->m_Children.empty());
            }
            if (target == nullptr && !known) {
                *reason = "names the actor \"" + operand + "\", which is not there";
                return false;
            }
        }
        // A message keyword is accepted whatever the target is.
        if (FindCommandByKeyword(name.c_str()) != 0) continue;
        if (target != nullptr && HasBlock(target, name)) continue;
        *reason = "names \"" + name + "\", which is no message" +
                  (target != nullptr ? " nor a script of \"" + target->m_Name + "\"" : std::string());
        return false;
    }
    return true;
}

}  // namespace

bool Sample_ScriptWorks(const CQVActor* actor, const CQVScript& script, std::string* error) {
    const CommandDesc& bound = GetCommandDesc(script.boundMessage);
    // The bound message must carry COMMAND_EVENT. Otherwise the game would load the script bound
    // to nothing, as the header states.
    if (!(bound.flags & COMMAND_EVENT)) {
        if (error)
            *error = "the script \"" + script.name + "\" of \"" + actor->m_Name + "\" is bound to \"" + bound.name +
                     "\", which is no event";
        return false;
    }
    return Sample_SourceWorks(actor, script, error);
}

bool Sample_SourceWorks(const CQVActor* actor, const CQVScript& script, std::string* error) {
    const std::string which = "the script \"" + script.name + "\" of \"" + actor->m_Name + "\"";
    // Compilation runs on a copy, so the caller's const script is not handed to Compile. A return
    // of 1 means success, and position and reason say where it failed.
    CQVScript copy = script;
    const char* reason = nullptr;
    uint32_t position = 0;
    if (copy.Compile(const_cast<CQVActor*>(actor), &reason, &position) != 1) {
        if (error) *error = which + " does not compile at " + std::to_string(position) + ": " + (reason ? reason : "");
        return false;
    }
    std::string unknown;
    // The statement scan reads the original source, and only after it has compiled.
    if (NamesKnown(actor, script.source, &unknown)) return true;
    if (error) *error = which + " " + unknown;
    return false;
}

bool Sample_ScriptsWork(const CQVActor* root, std::string* error) {
    // The walk is depth first and stops at the first failing script, so error names only that one;
    // null children are skipped.
    for (const CQVScript& script : root->m_Scripts) {
        if (!Sample_ScriptWorks(root, script, error)) return false;
    }
    for (const CQVActor* child : root->m_Children) {
        if (child != nullptr && !Sample_ScriptsWork(child, error)) return false;
    }
    return true;
}

int SampleLevel_StartEngine() {
    // Fails before any item is entered if the engine object cannot be created.
    if (CQVEngine::Create() != 1) return 0;
    auto* mesh = new CQVMeshItem;
    mesh->name = "Fallback";
    mesh->subsetInfos.resize(1);
    mesh->loaded = 1;
    auto* material = new CQVMaterialItem;
    material->name = "Fallback";
    material->loaded = 1;
    // The && short-circuits, so if mesh 3 cannot be set, material 4 is not tried and 0 is
    // returned.
    return g_Library.SetItem(3, mesh) && g_Library.SetItem(4, material) ? 1 : 0;
}

void SampleLevel_AddMeshItem(SampleLevel& level, uint32_t id, const char* name, const char* file, uint32_t material,
                             uint32_t frames, std::optional<Box> solid) {
    // If AddMesh returns null, ok is cleared but error is left as it was.
    CQVMeshItem* mesh = level.library->AddMesh(id, name, file);
    if (mesh == nullptr) {
        level.ok = false;
        return;
    }
    mesh->frameWord = frames;
    mesh->subsetInfos.resize(1);
    // A solid mesh gets the box shape and its box; a mesh without one gets no shape. Either way,
    // shapeParam carries the material id.
    mesh->subsetInfos[0].shapeType = solid ? kShapeBox : kShapeNone;
    mesh->subsetInfos[0].shapeParam = material;
    if (solid) mesh->subsetInfos[0].box = *solid;
}

CQVMeshItem* SampleLevel_Mesh(uint32_t id, const char* name, uint32_t material, bool solid) {
    // An existing mesh under this id is returned as it is, so the name, material and solid
    // arguments of later calls have no effect. If something other than a mesh holds the id, a new
    // mesh is set there.
    if (auto* mesh = dynamic_cast<CQVMeshItem*>(g_Library.At(id))) return mesh;
    auto* mesh = new CQVMeshItem;
    mesh->name = name;
    mesh->loaded = 1;
    mesh->subsetInfos.resize(1);
    mesh->subsetInfos[0].shapeType = solid ? kShapeBox : kShapeNone;
    mesh->subsetInfos[0].shapeParam = material;
    g_Library.SetItem(id, mesh);
    return mesh;
}

void SampleLevel_Material(uint32_t id, const char* name) {
    // An item of any kind that already holds the id is kept, even if its name differs.
    if (g_Library.At(id) != nullptr) return;
    auto* material = new CQVMaterialItem;
    material->name = name;
    material->loaded = 1;
    g_Library.SetItem(id, material);
}

CQVObject* SampleLevel_PlaceMesh(SampleLevel& level, CQVActor* parent, const char* name, CQVMeshItem* mesh,
                                 const Vector3& position) {
    // The static_cast relies on CLASS_OBJECT making a CQVObject.
    auto* object = static_cast<CQVObject*>(level.Make(CLASS_OBJECT, name, parent));
    if (object == nullptr) return nullptr;
    // A failed Set Mesh clears ok but still positions and returns the object.
    if (Sample_Send(object, MSG_SET_MESH, mesh) != 1) level.ok = false;
    Sample_Send(object, MSG_SET_POSITION, position);
    return object;
}
