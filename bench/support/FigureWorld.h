#pragma once
// The world the character benchmarks share: the engine and every actor
// class, and the jointed figure of the content tools as a loaded mesh item
// (its skeleton, no geometry: their frames have no draw pass) with its
// motions as loaded motion items ("Fig_" and the motion's name).

#include "apps/game/ActorClasses.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/Collision.h"
#include "kernel/actors/DrawGroups.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/base/FrameTime.h"
#include "kernel/base/NameTable.h"
#include "services/engine/Engine.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "services/mesh/Skeleton.h"
#include "tools/content/MeshBuild.h"
#include "tools/content/MotBuild.h"

#include <cstdlib>

constexpr uint32_t kFigureWorldMesh = 10;
constexpr uint32_t kFigureWorldFirstMotion = 20;

inline void FigureWorld_AddFigure() {
    const QvmFile figure = MeshBuild_Figure(2);
    auto* mesh = new CQVMeshItem;
    mesh->name = "Fig Figure";
    mesh->loaded = 1;
    mesh->skinned = 1;
    mesh->subsetInfos.resize(1);
    for (const QvmBone& from : figure.bones) {
        Bone* bone = new Bone;
        bone->parent = from.parent;
        bone->nameId = g_NameTable.FindOrAdd(from.name.c_str());
        bone->offset = from.offset;
        mesh->bones.push_back(bone);
    }
    g_Library.SetItem(kFigureWorldMesh, mesh);
    uint32_t id = kFigureWorldFirstMotion;
    for (const NamedMotion& named : MotBuild_FigureMotions(figure.bones)) {
        auto* motion = new CQVMotionItem;
        motion->name = "Fig_" + named.name;
        motion->loaded = 1;
        for (const KeyTrack& track : named.file.tracks) motion->tracks.push_back(KeyTrack_Copy(&track));
        motion->trackCount = static_cast<uint32_t>(motion->tracks.size());
        motion->rootDisplacement = named.file.rootDisplacement;
        g_Library.SetItem(id++, motion);
    }
    // The fallbacks of every mesh actor; the skin's material makes the bodies characters.
    auto* fallback = new CQVMeshItem;
    fallback->loaded = 1;
    fallback->subsetInfos.resize(1);
    g_Library.SetItem(3, fallback);
    auto* material = new CQVMaterialItem;
    material->loaded = 1;
    material->collisionMaterial = 7;
    g_Library.SetItem(4, material);
}

// The engine, the classes and the figure; the frame time of every frame.
inline void FigureWorld_Start(float frame) {
    if (CQVEngine::Create() != 1) std::exit(1);
    ActorClasses_Install();
    if (!RegisterActorClasses()) std::exit(1);
    g_FrameTime = frame;
    FigureWorld_AddFigure();
}

// A square room under the scenery, half wide either way, floored by a
// blocking box whose top is at height 0.
inline void FigureWorld_AddFloorRoom(const char* name, float half) {
    CQVActor* scenery = CQVActorSystem::GetActorById(ACTOR_ID_SCENERY);
    CQVActor* room = g_ActorSystem->CreateActor(CLASS_DRAW_GROUP, name, nullptr, scenery, ACTOR_ID_ANY, 1, 0);
    Vector3 boxMin(-half, -500.0f, -half), boxMax(half, 2000.0f, half);
    room->HandleMessage(MSG_SET_BOX_MIN, Args_Of(&boxMin));
    room->HandleMessage(MSG_SET_BOX_MAX, Args_Of(&boxMax));
    g_ActorSystem->BroadcastMessage(MSG_GET_ASSIGN_DRAWGROUPID, nullptr);
    CQVActor* floor = g_ActorSystem->CreateActor(CLASS_BASE, "Floor", nullptr, scenery, ACTOR_ID_ANY, 1, 0);
    ColObj volume;
    volume.flags = COLOBJ_ACTIVE | COLOBJ_BLOCKS;
    volume.boxMin = Vector3(-half, -50.0f, -half);
    volume.boxMax = Vector3(half, 0.0f, half);
    floor->m_ColObjs.push_back(volume);
    floor->m_DrawGroupId = room->m_DrawGroupId;
    g_ActorSystem->AddToDrawGroup(floor, 0);
}
