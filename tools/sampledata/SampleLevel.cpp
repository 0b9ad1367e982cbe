#include "tools/sampledata/SampleLevel.h"

#include "kernel/actors/ActorScript.h"
#include "actors/scene/Object.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "services/engine/Engine.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"

#include <cstdio>

namespace {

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
        if (ok) error = "cannot make \"" + std::string(name) + "\"";
        ok = false;
        return nullptr;
    }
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

int SampleLevel_StartEngine() {
    if (CQVEngine::Create() != 1) return 0;
    auto* mesh = new CQVMeshItem;
    mesh->name = "Fallback";
    mesh->subsetInfos.resize(1);
    mesh->loaded = 1;
    auto* material = new CQVMaterialItem;
    material->name = "Fallback";
    material->loaded = 1;
    return g_Library.SetItem(3, mesh) && g_Library.SetItem(4, material) ? 1 : 0;
}

void SampleLevel_AddMeshItem(SampleLevel& level, uint32_t id, const char* name, const char* file, uint32_t material,
                             uint32_t frames, bool solid) {
    CQVMeshItem* mesh = level.library->AddMesh(id, name, file);
    if (mesh == nullptr) {
        level.ok = false;
        return;
    }
    mesh->frameWord = frames;
    mesh->subsetInfos.resize(1);
    mesh->subsetInfos[0].shapeType = solid ? kShapeBox : kShapeNone;
    mesh->subsetInfos[0].shapeParam = material;
}

CQVMeshItem* SampleLevel_Mesh(uint32_t id, const char* name, uint32_t material, bool solid) {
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
    if (g_Library.At(id) != nullptr) return;
    auto* material = new CQVMaterialItem;
    material->name = name;
    material->loaded = 1;
    g_Library.SetItem(id, material);
}

CQVObject* SampleLevel_PlaceMesh(SampleLevel& level, CQVActor* parent, const char* name, CQVMeshItem* mesh,
                                 const Vector3& position) {
    auto* object = static_cast<CQVObject*>(level.Make(CLASS_OBJECT, name, parent));
    if (object == nullptr) return nullptr;
    if (Sample_Send(object, MSG_SET_MESH, mesh) != 1) level.ok = false;
    Sample_Send(object, MSG_SET_POSITION, position);
    return object;
}
