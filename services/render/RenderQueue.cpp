/*
 * Keeps the render queue: fixed per-bucket settings, the list of live render items, the draws
 * waiting to be prepared, and the frame's bucket pass. An item is made with CreateRenderItem,
 * queued each frame by QueueRenderItem (culled by its bounding sphere), and placed by
 * InsertRenderItem in the first bucket its material's mask selects. DrawRenderBuckets then walks
 * the buckets in index order, and after each draw it moves the item on to its next selected
 * bucket. RenderQueue_CreateBuckets must run before anything that indexes the buckets: the
 * SetBucket setters do so without checks.
 */
#include "services/render/RenderQueue.h"

#include "kernel/base/Work.h"
#include "services/graphics/Graphics.h"
#include "services/library/LibraryItem.h"
#include "services/render/Render.h"
#include "services/render/Shadow.h"

#include <algorithm>
#include <new>

// The free functions here use this state directly; the CQVRender methods reach the queue through
// their queue member.
RenderQueueState g_RenderQueue;

namespace {

// Bucket 11 starts with cleared depth and stencil, so what it draws lies over the scene.
void ClearDepthBucketBegin(uint32_t bucket) {
    (void)bucket;
    if (CQVGraphics* graphics = CQVGraphics::GetInstance()) graphics->ClearDepth();
}

// One row of fixed settings that RenderQueue_CreateBuckets copies into the bucket at index;
// insertMode has RenderBucket's meanings.
struct BucketSetting {
    uint32_t index;
    uint32_t insertMode;
    uint32_t drawsNoMesh;  // the shadow bucket: no lights, transform, material or mesh of its own
    RenderBucketCallback begin;
    RenderBucketCallback end;
    RenderItemCallback item;
    RenderItemCallback create;
    RenderItemCallback destroy;
};

// Buckets not listed insert at the front, have no callbacks and no flags.
// Bucket 3 holds the opaque scene, 4 the shadow casters (after the scene
// they fall on), 7 the translucent items far to near, 11 what is drawn over
// everything.
constexpr BucketSetting kBucketSettings[] = {
    {3, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {4, 0, 1, &ShadowBucket_Begin, &ShadowBucket_End, &ShadowBucket_DrawItem, &ShadowBucket_CreateItem,
     &ShadowBucket_DestroyItem},
    {5, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {7, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {11, 0, 0, &ClearDepthBucketBegin, nullptr, nullptr, nullptr, nullptr},
};

PlatformDevice* Device() {
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    return graphics != nullptr ? graphics->GetDevice() : nullptr;
}

// The per-subset record the queue culls with and takes the light map from;
// null when the item names no such subset.
const SubsetInfo* ItemSubsetInfo(const RenderItem* item) {
    // The bound is checked against subsetInfos rather than subsets, so an index can be valid for
    // one vector and not the other.
    if (item->mesh == nullptr || item->subset >= item->mesh->subsetInfos.size()) return nullptr;
    return &item->mesh->subsetInfos[item->subset];
}

}  // namespace

// Returns 1 when the buckets already exist or were just made, and 0 only when allocation fails.
// The () value-initialises every bucket, so any bucket not listed in the table has front
// insertion, no callbacks, all flags 0 and option 0.
int RenderQueue_CreateBuckets(RenderQueueState& state) {
    if (state.buckets != nullptr) return 1;
    state.buckets = new (std::nothrow) RenderBucket[kRenderBucketCount]();
    if (state.buckets == nullptr) return 0;
    for (const BucketSetting& setting : kBucketSettings) {
        RenderBucket& bucket = state.buckets[setting.index];
        bucket.insertMode = setting.insertMode;
        // The single flag sets all four skip flags, so bucket 4 applies no lights, transform or
        // material and draws no mesh; its item callback does the drawing.
        bucket.noLighting = bucket.noWorldTransform = bucket.noMaterial = bucket.noMeshDraw = setting.drawsNoMesh;
        bucket.beginCallback = setting.begin;
        bucket.endCallback = setting.end;
        bucket.itemCallback = setting.item;
        bucket.createCallback = setting.create;
        bucket.destroyCallback = setting.destroy;
        bucket.option = 1;
    }
    return 1;
}

// Replacing the whole state also empties the item list and the pending draws and ends any
// deferral; the items themselves are not deleted here.
void RenderQueue_Reset() {
    delete[] g_RenderQueue.buckets;
    g_RenderQueue = RenderQueueState{};
}

void RenderItem_SetRadiusScale(RenderItem* item, float factor) {
    if (item != nullptr) item->radiusScale = factor;
}

void RenderItem_SetOwner(RenderItem* item, void* owner) {
    if (item != nullptr) item->owner = owner;
}

void* RenderItem_GetOwner(const RenderItem* item) { return item != nullptr ? item->owner : nullptr; }

void RenderItem_SetDrawCallback(RenderItem* item, RenderItemCallback callback) {
    if (item != nullptr) item->drawCallback = callback;
}

// Returns null if allocation fails. listIndex records the item's slot in items, so destruction can
// remove it without a search. Create callbacks run only if the buckets already exist, once for
// each bucket bit set in the material's mask; bit 4, for example, gives the item a shadow volume.
RenderItem* CQVRender::CreateRenderItem(CQVMeshItem* mesh, uint32_t subset, CQVMaterialItem* material,
                                        const Matrix* world, uint32_t ownerId, float depthBias) {
    RenderItem* item = new (std::nothrow) RenderItem;
    if (item == nullptr) return nullptr;
    item->mesh = mesh;
    item->subset = subset;
    item->material = material;
    item->world = world;
    item->ownerId = ownerId;
    item->depthBias = depthBias;
    item->listIndex = static_cast<uint32_t>(queue.items.size());
    queue.items.push_back(item);
    if (material != nullptr && queue.buckets != nullptr) {
        for (uint32_t b = 0; b < kRenderBucketCount; ++b) {
            if ((material->bucketMask >> b & 1) && queue.buckets[b].createCallback)
                queue.buckets[b].createCallback(item);
        }
    }
    return item;
}

void CQVRender::DestroyRenderItem(RenderItem* item) {
    if (item == nullptr) return;
    if (queue.buckets != nullptr) {
        // The item may be linked anywhere: every queue is dropped, so no
        // bucket keeps a pointer to freed memory.
        for (uint32_t b = 0; b < kRenderBucketCount; ++b) queue.buckets[b].head = nullptr;
        if (item->material != nullptr) {
            for (uint32_t b = 0; b < kRenderBucketCount; ++b) {
                if ((item->material->bucketMask >> b & 1) && queue.buckets[b].destroyCallback)
                    queue.buckets[b].destroyCallback(item);
            }
        }
    }
    std::vector<RenderItem*>& items = queue.items;
    // Swap-remove: with items [A,B,C], destroying A moves C into slot 0, sets its listIndex to 0
    // and pops, giving [C,B]. If the item is the last one, it is copied onto itself and then
    // popped. The guard skips an item that is no longer listed.
    if (item->listIndex < items.size() && items[item->listIndex] == item) {
        items[item->listIndex] = items.back();
        items[item->listIndex]->listIndex = item->listIndex;
        items.pop_back();
    }
    delete item;
}

// For each item with a material, a loaded mesh and a valid subset, it asks for two prepares: the
// same material, vertex format and light map at alpha 1 and at 0.5. Identical requests collapse in
// RenderQueue_AskPrepare.
void CQVRender::PrepareRenderItems() {
    PlatformDevice* device = Device();
    if (device == nullptr) return;
    for (RenderItem* item : queue.items) {
        CQVMeshItem* mesh = item->mesh;
        if (item->material == nullptr || mesh == nullptr || !mesh->loaded || item->subset >= mesh->subsets.size())
            continue;
        const uint32_t format = mesh->subsets[item->subset].vertexFormat;
        const SubsetInfo* info = ItemSubsetInfo(item);
        const int32_t lightMap = info != nullptr ? info->lightMapId : -1;
        // Whole and faded: a fade blends, which the device draws differently.
        for (float alpha : {1.0f, 0.5f}) RenderQueue_AskPrepare(PendingDraw{item->material, format, lightMap, alpha, 0});
    }
    RenderQueue_PrepareAsked();
}

// Linear search using the defaulted ==, which compares all five fields.
void RenderQueue_AskPrepare(const PendingDraw& draw) {
    std::vector<PendingDraw>& pending = g_RenderQueue.pendingDraws;
    if (std::find(pending.begin(), pending.end(), draw) == pending.end()) pending.push_back(draw);
}

// Drains the whole list unless deferred; while preparation is deferred, the caller drains it one
// call at a time with RenderQueue_PreparePending.
void RenderQueue_PrepareAsked() {
    if (g_RenderQueue.deferPrepares) return;
    while (RenderQueue_PreparePending()) {
    }
}

void RenderQueue_DeferPrepares(bool defer) { g_RenderQueue.deferPrepares = defer; }

bool RenderQueue_PreparesPending() { return !g_RenderQueue.pendingDraws.empty(); }

// First in, first out. It returns true even when the draw is dropped (no device, no state block,
// or no live item still using the material), so callers keep looping until the list is empty. An
// entry with no material is a shadow-pass draw. A state block, plus a copy of the material
// applier's state, returns both the device and the applier to how they were.
bool RenderQueue_PreparePending() {
    std::vector<PendingDraw>& pending = g_RenderQueue.pendingDraws;
    if (pending.empty()) return false;
    const PendingDraw draw = pending.front();
    pending.erase(pending.begin());
    PlatformDevice* device = Device();
    const std::vector<RenderItem*>& items = g_RenderQueue.items;
    const auto drawn = std::find_if(items.begin(), items.end(), [&](const RenderItem* item) { return item->material == draw.material; });
    if (device == nullptr || (draw.material != nullptr && drawn == items.end())) return true;
    uint32_t saved = 0;
    if (!Succeeded(device->CreateStateBlock(D3DSBT_ALL, &saved))) return true;
    CQVRender& render = CQVRender::Get();
    const MaterialState materialState = render.Materials();
    if (draw.material == nullptr) {
        Shadow_PrepareDraws(draw.shadowDraw, 1);
    } else {
        render.ApplyMaterial((*drawn)->material, draw.alpha, draw.lightMapId);
        device->SetVertexShader(draw.vertexFormat);
        device->PrepareDraw();
    }
    device->ApplyStateBlock(saved);
    device->DeleteStateBlock(saved);
    render.Materials() = materialState;
    return true;
}

// An item that is already queued is ignored, so it enters at most one bucket chain per frame. The
// world sphere is the subset's sphere centre moved by world, and its radius is scaled: radius 2
// with radiusScale 1.5 gives 3. Culled items are not queued at all.
void CQVRender::QueueRenderItem(RenderItem* item, float frame, float alpha) {
    if (item == nullptr || item->queued || item->material == nullptr || item->world == nullptr) return;
    const SubsetInfo* info = ItemSubsetInfo(item);
    if (info == nullptr) return;
    Vec3_TransformPoint(&item->centre, info->sphere.centre, *item->world);
    item->radius = info->sphere.radius * item->radiusScale;
    float z = 0.0f;
    if (!IsSphereVisible(item->centre, item->radius, &z, item->material->fogFlag)) return;
    item->depth = z + item->depthBias;
    item->frame = frame;
    item->alpha = alpha;
    item->queued = 1;
    item->next = nullptr;
    InsertRenderItem(item, 0);
}

// Searches from firstBucket for the first bucket whose bit is set in the mask. With mask 0x18, a
// start of 0 gives bucket 3, a start of 4 gives bucket 4, and a start of 5 finds none, so queued
// is cleared and 0 is returned. Mode 1 reads tail only when head is non-null, so a tail left over
// from the last frame does no harm.
int CQVRender::InsertRenderItem(RenderItem* item, uint32_t firstBucket) {
    item->next = nullptr;
    const uint32_t mask = item->material != nullptr ? item->material->bucketMask : 0;
    uint32_t b = firstBucket;
    while (b < kRenderBucketCount && !(mask >> b & 1)) ++b;
    if (b >= kRenderBucketCount || queue.buckets == nullptr) {
        item->queued = 0;
        return 0;
    }
    RenderBucket& bucket = queue.buckets[b];
    switch (bucket.insertMode) {
    case 0:
        item->next = bucket.head;
        bucket.head = item;
        break;
    case 1:
        if (bucket.head == nullptr) bucket.head = item;
        else bucket.tail->next = item;
        bucket.tail = item;
        break;
    case 2:
    case 3: {
        // Insertion sort, largest depth first: existing depths 9 and 5 with 7 inserted give 9, 7,
        // 5. Equal depths keep their arrival order.
        RenderItem** link = &bucket.head;
        while (*link != nullptr && !((*link)->depth < item->depth)) link = &(*link)->next;
        item->next = *link;
        *link = item;
        break;
    }
    default:
        break;
    }
    return 1;
}

// begin and end callbacks run only for buckets that are non-empty. The flags are read once per
// bucket, so changes made by a callback take effect from the next bucket pass.
void CQVRender::DrawRenderBuckets() {
    PlatformDevice* device = Device();
    if (device == nullptr || queue.buckets == nullptr) return;
    Lights_BeginDraw(device, lights);
    for (uint32_t b = 0; b < kRenderBucketCount; ++b) {
        RenderBucket& bucket = queue.buckets[b];
        if (bucket.head == nullptr) continue;
        const uint32_t noLighting = bucket.noLighting, noWorld = bucket.noWorldTransform;
        const uint32_t noMaterial = bucket.noMaterial, noMesh = bucket.noMeshDraw;
        const RenderItemCallback itemCallback = bucket.itemCallback;
        if (bucket.beginCallback) bucket.beginCallback(b);
        for (RenderItem* item = bucket.head; item != nullptr;) {
            // Saved first, because InsertRenderItem overwrites next.
            RenderItem* following = item->next;
            // Once the program was asked to end the rest goes undrawn: a
            // large world's frame takes a second or more to draw. The items
            // still move on to their next buckets, as drawn ones do.
            if (!Work_QuitAsked()) {
                Work_Add(WORK_ITEM_DRAWN);
                if (!noLighting) item->lightsUsed = Lights_SelectForItem(device, lights, item->centre, item->radius);
                if (!noWorld) device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(item->world));
                if (!noMaterial) {
                    const SubsetInfo* info = ItemSubsetInfo(item);
                    ApplyMaterial(item->material, item->alpha, info != nullptr ? info->lightMapId : -1);
                }
                if (itemCallback) itemCallback(item);
                if (!noMesh) DrawRenderItemMesh(item);
            }
            // Reinsertion always targets a bucket after b, so the moved item is drawn again later
            // in this same pass.
            InsertRenderItem(item, b + 1);
            item = following;
        }
        if (bucket.endCallback) bucket.endCallback(b);
        // Every item has already moved on, so the chain is dropped; tail is left as it is.
        bucket.head = nullptr;
    }
    Lights_EndDraw(device, lights);
}

void CQVRender::DrawRenderItemMesh(RenderItem* item) {
    CQVMeshItem* mesh = item->mesh;
    if (mesh == nullptr) return;
    // A mesh that is not loaded yet is loaded on demand at draw time.
    if (!mesh->loaded) mesh->Load();
    if (item->subset >= mesh->subsets.size()) return;
    const MeshSubset& subset = mesh->subsets[item->subset];
    // The frame is truncated and then wrapped: frame 7.8 with frameCount 3 gives block 1, whose
    // indices are offset by 1 × vertexCount.
    const uint32_t frame = subset.frameCount != 0 ? static_cast<uint32_t>(static_cast<int64_t>(item->frame)) % subset.frameCount : 0;
    if (item->drawCallback) item->drawCallback(item);
    // The draw callback has already run at this point; subsets with several skinned frames, or
    // with no vertex buffer, draw nothing further here.
    if ((subset.frameCount > 1 && subset.skin != nullptr) || subset.vertexBuffer == nullptr) return;
    PlatformDevice* device = Device();
    if (device == nullptr) return;
    device->SetStreamSource(0, subset.vertexBuffer, subset.stride);
    device->SetVertexShader(subset.vertexFormat);
    device->SetIndices(subset.indexBuffer, frame * subset.vertexCount);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, subset.vertexCount, 0, subset.triangleCount);
    Work_Add(subset.triangleCount / WORK_TRIANGLES_DRAWN_PER_UNIT);
}

// bucket must be below kRenderBucketCount and the buckets must already exist, because none of the
// setters checks either.
void CQVRender::SetBucketItemCallback(uint32_t bucket, RenderItemCallback callback) {
    queue.buckets[bucket].itemCallback = callback;
}
void CQVRender::SetBucketBeginCallback(uint32_t bucket, RenderBucketCallback callback) {
    queue.buckets[bucket].beginCallback = callback;
}
void CQVRender::SetBucketEndCallback(uint32_t bucket, RenderBucketCallback callback) {
    queue.buckets[bucket].endCallback = callback;
}
void CQVRender::SetBucketCreateCallback(uint32_t bucket, RenderItemCallback callback) {
    queue.buckets[bucket].createCallback = callback;
}
void CQVRender::SetBucketDestroyCallback(uint32_t bucket, RenderItemCallback callback) {
    queue.buckets[bucket].destroyCallback = callback;
}
void CQVRender::SetBucketNoLighting(uint32_t bucket, uint32_t value) { queue.buckets[bucket].noLighting = value; }
void CQVRender::SetBucketNoWorldTransform(uint32_t bucket, uint32_t value) {
    queue.buckets[bucket].noWorldTransform = value;
}
void CQVRender::SetBucketNoMaterial(uint32_t bucket, uint32_t value) { queue.buckets[bucket].noMaterial = value; }
void CQVRender::SetBucketNoMeshDraw(uint32_t bucket, uint32_t value) { queue.buckets[bucket].noMeshDraw = value; }
void CQVRender::SetBucketOption(uint32_t bucket, uint32_t value) { queue.buckets[bucket].option = value; }
