// The engine's services as the actor system's commands, its level change,
// the loading screen and the collision pass reach them.

#include "apps/game/ActorSystemServices.h"

#include "actors/scene/Camera.h"
#include "actors/scene/Particle.h"

#include "apps/game/GameMain.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ActorSystemHandler.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/Collision.h"
#include "kernel/base/TextTable.h"
#include "kernel/base/Work.h"
#include "kernel/fileactors/File.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "services/graphics/Graphics.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "services/mesh/MeshShapes.h"
#include "services/overlay/Overlay.h"
#include "services/render/Render.h"
#include "services/sound/SoundService.h"
#include "services/storage/ScreenCapture.h"

#include <algorithm>
#include <cstdio>

namespace {

CQVLibraryItem* FindItem(const char* name, int32_t kind) { return CQVLibrary::Get().FindItem(name, kind); }

// dynamic_cast yields null for any item that is not a texture, and for a null item, so those calls
// do nothing.
void RestartVideo(CQVLibraryItem* item) {
    if (auto* texture = dynamic_cast<CQVTextureItem*>(item)) TextureItem_RestartVideo(texture);
}

void StopVideo(CQVLibraryItem* item) {
    if (auto* texture = dynamic_cast<CQVTextureItem*>(item)) TextureItem_StopVideo(texture);
}

void SetListenerEffect(uint32_t effect) { CQVSoundService::Get().SetListenerEffect(effect); }

// Posting WM_CLOSE only queues the close; the window shuts when its message loop handles it, and
// nothing happens if there is no main window yet.
void CloseWindow() {
    if (g_MainWindow) Platform_PostMessage(g_MainWindow, WM_CLOSE, 0, 0);
}

// The failure is recorded through App_Failed before the close is queued, so it is already stored
// when the window goes.
void EndInFailure(const char* what, const char* file, const char* detail) {
    App_Failed(what, file, detail);
    CloseWindow();
}

// Names and reasons may come from the disk: none reaches the terminal unescaped.
void ReportFailure(const char* what, const char* file, const char* detail) {
    // File and detail are optional: a null or empty one is left out; e.g. what "cannot read", file
    // "a.lvl", detail null prints: game: cannot read "a.lvl".
    std::fprintf(stderr, "game: %s", what);
    if (file != nullptr && *file != 0) std::fprintf(stderr, " \"%s\"", Text_Printable(file).c_str());
    if (detail != nullptr && *detail != 0) std::fprintf(stderr, ": %s", Text_Printable(detail).c_str());
    std::fputc('\n', stderr);
}

// The level goes on without what it asked for: the player is told why.
void ReportWorldFull(uint32_t most) {
    std::fprintf(stderr, "game: the world holds the most actors it may (%u): spawns and copies past them are refused\n",
                 most);
}

// A level whose timed messages multiply (each firing scheduling two) is
// held at the bound and plays on.
void ReportTimersFull(uint32_t most, bool oneActor) {
    // One flag picks the wording: the bound of a single actor's queue or the bound of the whole
    // world.
    if (oneActor) {
        std::fprintf(stderr,
                     "game: an actor holds the most timed messages one actor may (%u): messages scheduled for it "
                     "past them are refused\n",
                     most);
        return;
    }
    std::fprintf(stderr,
                 "game: the world holds the most timed messages it may (%u): messages scheduled past them are "
                 "refused\n",
                 most);
}

// A level that makes the game keep more memory than a world may is held
// there and plays on.
void ReportMemoryFull(uint64_t most) {
    // Shifting by 20 gives whole megabytes, rounded down: 536870912 bytes prints as 512; the cast
    // matches %llu on every platform.
    std::fprintf(stderr,
                 "game: the world holds the most memory it may (%llu MB): spawns and copies past it are refused\n",
                 static_cast<unsigned long long>(most >> 20));
}

// The list argument names the kind of list, so one message serves every per-actor list bound.
void ReportListFull(const char* list, uint32_t most) {
    std::fprintf(stderr, "game: an actor holds the most %s one actor may (%u): those added past them are refused\n",
                 list, most);
}

// A copy or a move that would put an actor too deep is left undone.
void ReportTooDeep(uint32_t most) {
    std::fprintf(stderr,
                 "game: the world's tree holds actors at most %u levels deep: spawns, copies and moves that would "
                 "go deeper are refused\n",
                 most);
}

// Without a text table the key itself comes back, so callers always get a string to show.
std::string LookupText(const char* key) {
    CQVTextTable* table = CQVTextTable::GetInstance();
    return table ? table->GetText(key) : std::string(key);
}

// Width and height are written only when a device exists and its viewport is read; otherwise they
// keep whatever the caller put in them.
void GetViewport(int32_t* width, int32_t* height) {
    PlatformDevice* device = CQVGraphics::GetInstance() ? CQVGraphics::GetInstance()->GetDevice() : nullptr;
    D3DVIEWPORT8 viewport{};
    if (device && device->GetViewport(&viewport) == D3D_OK) {
        *width = static_cast<int32_t>(viewport.Width);
        *height = static_cast<int32_t>(viewport.Height);
    }
}

int BeginFrame() { return CQVRender::Get().BeginFrame(1, 1); }

void EndFrame() { CQVRender::Get().EndFrame(1); }

// The four colour components are passed on in array order.
void FillScreenRect(int32_t left, int32_t top, int32_t right, int32_t bottom, const float color[4]) {
    CQVRender::Get().FillScreenRect(left, top, right, bottom, color[0], color[1], color[2], color[3]);
}

// The loading screen's quads and text go through the engine's overlay queues.
void AddOverlayQuad(float x, float y, float w, float h, const float color[4], CQVLibraryItem* material) {
    // A null item or one of another kind queues no quad and reports nothing.
    if (material == nullptr || material->kind != LIBRARY_MATERIAL) return;
    CQVOverlay::Get().AddQuad(x, y, w, h, color[0], color[1], color[2], color[3],
                              static_cast<CQVMaterialItem*>(material));
}

// A null material prepares the plain screen fill; an item of another kind prepares nothing.
void PrepareOverlayQuad(CQVLibraryItem* material) {
    if (material == nullptr) CQVRender::Get().PrepareFillScreenRect();
    else if (material->kind == LIBRARY_MATERIAL) Overlay_PrepareMaterial(static_cast<CQVMaterialItem*>(material));
}

void AddOverlayText(float x, float y, const float color[4], const char* text, uint32_t flags) {
    CQVOverlay::Get().AddText(x, y, color[0], color[1], color[2], color[3], text, flags);
}

// All queued quads are drawn before any text, so the text is drawn after them.
void DrawOverlays() {
    CQVOverlay::Get().DrawQuads(1);
    CQVOverlay::Get().DrawTexts(1);
}

// The id is checked before it is looked up; an item of another kind becomes null through
// dynamic_cast.
CQVMeshItem* MeshItem(uint32_t id) {
    if (!CQVLibrary::Get().IsValidItemId(id)) return nullptr;
    return dynamic_cast<CQVMeshItem*>(CQVLibrary::Get().GetItem(id));
}

// The bounds are the union of every subset's box, e.g. x ranges 0..1 and -2..0.5 give -2..1.
// Starting from subset 0 and meeting it again in the loop changes nothing. With no mesh or no
// subsets the outputs are left untouched.
int MeshBounds(uint32_t id, Vector3* min, Vector3* max) {
    CQVMeshItem* mesh = MeshItem(id);
    if (mesh == nullptr || mesh->subsets.empty()) return 0;
    *min = mesh->subsets[0].box.min;
    *max = mesh->subsets[0].box.max;
    for (const MeshSubset& subset : mesh->subsets) {
        Vec3_Minimize(min, *min, subset.box.min);
        Vec3_Maximize(max, *max, subset.box.max);
    }
    return 1;
}

// An index past the subsets, or a null mesh, gives null.
MeshSubset* Subset(CQVMeshItem* mesh, uint32_t index) {
    return mesh && index < mesh->subsets.size() ? &mesh->subsets[index] : nullptr;
}

int MeshSweepSphere(uint32_t id, uint32_t index, const Vector3& centre, float radius, Vector3* push) {
    CQVMeshItem* mesh = MeshItem(id);
    MeshSubset* subset = Subset(mesh, index);
    // subsetInfos is checked on its own because its size is not tied to that of subsets. A
    // non-null subset means the mesh is non-null too.
    if (subset == nullptr || index >= mesh->subsetInfos.size()) return 0;
    return Shape_SweepSphere(subset, mesh->subsetInfos[index].shapeType, centre, radius, push);
}

// The ground search uses the XZ axes. cachedTriangle is handed to Subset_IntersectPoint as it is.
int MeshFindGround(uint32_t id, uint32_t index, const Vector3& p, Vector3* point, Vector3* normal,
                   uint32_t* cachedTriangle) {
    MeshSubset* subset = Subset(MeshItem(id), index);
    return subset ? Subset_IntersectPoint(*subset, SURFACE_AXES_XZ, p, point, normal, cachedTriangle) : 0;
}

// Emitters make their quads at their first update; those of the level are
// made here so that their draws are prepared with the rest. The walk reads
// every actor and a level may hold thousands of emitters: it counts what it
// reads, and a quit asked for ends it.
void MakeParticleItems(CQVActor* actor) {
    // Integer division: fewer than WORK_CHILDREN_PER_UNIT children add no work.
    Work_Add(actor->m_Children.size() / WORK_CHILDREN_PER_UNIT);
    for (CQVActor* child : actor->m_Children) {
        // A quit returns from this level only, but each caller's loop checks again before its next
        // child, so the whole walk unwinds.
        if (Work_QuitAsked()) return;
        if (child == nullptr) continue;
        // Only particle actors make items. Every non-null child is still descended into, so
        // emitters at any depth are reached.
        if (child->m_ClassType == CLASS_PARTICLE) static_cast<CQVParticle*>(child)->MakeRenderItemsForLoad();
        MakeParticleItems(child);
    }
}

// Particle items are made first so that PrepareRenderItems finds them. With no actor system only
// the render items are prepared.
void PrepareDraws() {
    if (g_ActorSystem != nullptr) MakeParticleItems(g_ActorSystem);
    CQVRender::Get().PrepareRenderItems();
}

}  // namespace

// The service and collision pointers are set only here, so calls through them need this to have
// run first.
void ActorSystemServices_Install() {
    ActorSystemServices& services = g_ActorSystemServices;
    services.findItem = &FindItem;
    services.loadItem = &Library_LoadItem;
    services.unloadItem = &Library_UnloadItem;
    services.restartVideo = &RestartVideo;
    services.stopVideo = &StopVideo;
    services.setListenerEffect = &SetListenerEffect;
    services.closeWindow = &CloseWindow;
    services.endInFailure = &EndInFailure;
    services.reportFailure = &ReportFailure;
    services.reportWorldFull = &ReportWorldFull;
    services.reportTimersFull = &ReportTimersFull;
    services.reportTooDeep = &ReportTooDeep;
    services.reportMemoryFull = &ReportMemoryFull;
    services.reportListFull = &ReportListFull;
    services.captureBackBuffer = &Screen_CaptureBackBuffer;
    services.saveCapture = &Screen_SaveCapture;
    services.lookupText = &LookupText;
    services.getViewport = &GetViewport;
    services.beginFrame = &BeginFrame;
    services.endFrame = &EndFrame;
    services.fillScreenRect = &FillScreenRect;
    services.clearFileCounts = &FileCountTable_Clear;
    services.addQuad = &AddOverlayQuad;
    services.prepareQuad = &PrepareOverlayQuad;
    services.addText = &AddOverlayText;
    services.drawOverlays = &DrawOverlays;
    services.markCameraGammaChanged = &Camera_MarkGammaChanged;
    services.prepareDraws = &PrepareDraws;

    g_CollisionMeshCalls.getBounds = &MeshBounds;
    g_CollisionMeshCalls.sweepSphere = &MeshSweepSphere;
    g_CollisionMeshCalls.findGround = &MeshFindGround;
    // The library's world scale is copied once here; a scale set later does not reach the
    // collision pass.
    g_CollisionWorldUnit = CQVLibrary::Get().GetWorldScale();
}
