#include "services/render/Shadow.h"

#include "platform/Window.h"
#include "services/graphics/Graphics.h"
#include "services/library/LibraryItem.h"
#include "services/render/Render.h"
#include "services/render/RenderQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

const Vector3 g_ShadowLightOffset(60.0f, 300.0f, -60.0f);

namespace {

constexpr uint32_t kPositionStride = 12;
constexpr uint32_t kEdgeBytes = 2 * 3 * kPositionStride;
constexpr uint32_t kTriangleBytes = 3 * kPositionStride;
constexpr uint32_t kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr uint32_t kQuadColor = 0x99000000;
// How much deeper the volumes are drawn, in depth-buffer units (a 24-bit
// buffer has 2^24 steps): far more than the rounding between two draws of
// one surface, and about half a world unit 400 units from a camera whose
// near plane is at 5.
constexpr float kVolumeDepthPush = 1.0f / 65536.0f;
// Casters this close to the point above the camera cast nothing: the camera
// would stand inside their volume.
constexpr float kMinCasterDistance = 200.0f;
// Debug keys: 'V' shows the volumes in wireframe instead of darkening, 'C'
// leaves only the caps.
constexpr int kShowVolumesKey = 'V';
constexpr int kCapsOnlyKey = 'C';

inline bool Failed(HRESULT result) { return !Succeeded(result); }

struct QuadVertex {
    float x, y, z, rhw;
    uint32_t color;
};
static_assert(sizeof(QuadVertex) == 20);

// The pixels (a rectangle of the viewport) the volumes drawn so far can have
// reached: outside it the stencil still holds the 0 the frame cleared it to,
// so the darkening quad, which changes only pixels whose count is at least
// 1, needs to cover no more.
struct StencilArea {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool empty = true;
    void Add(float l, float t, float r, float b) {
        if (empty) {
            left = l, top = t, right = r, bottom = b;
            empty = false;
            return;
        }
        left = std::min(left, l), top = std::min(top, t), right = std::max(right, r), bottom = std::max(bottom, b);
    }
};

struct ShadowPass {
    PlatformVertexBuffer* quad = nullptr;
    PlatformTexture* savedTextures[2] = {};
    // The debug keys as they were when the bucket began.
    bool showVolumes = false;
    bool capsOnly = false;
    // The projection as it was when the bucket began; the volumes draw with it pushed deeper.
    D3DMATRIX savedProjection{};
    // The edge list of the build, kept between builds so that a frame allocates nothing.
    ShadowEdge* edges = nullptr;
    uint32_t edgeRoom = 0;
    D3DVIEWPORT8 viewport{};  // as the bucket began
    StencilArea area;
    bool drawsAsked = false;  // a caster's item asked for the pass's draws to be prepared
};

ShadowPass g_Shadow;

PlatformDevice* Device() {
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    return graphics != nullptr ? graphics->GetDevice() : nullptr;
}

bool KeyHeld(int key) { return Platform_GetAsyncKeyState(key) != 0; }

const MeshSubset* FirstSubset(const RenderItem* item) {
    if (item == nullptr || item->mesh == nullptr || item->mesh->subsets.empty()) return nullptr;
    return &item->mesh->subsets[0];
}

ShadowEdge* EdgeList(uint32_t count) {
    if (count > g_Shadow.edgeRoom) {
        delete[] g_Shadow.edges;
        g_Shadow.edges = new (std::nothrow) ShadowEdge[count];
        g_Shadow.edgeRoom = g_Shadow.edges != nullptr ? count : 0;
    }
    return g_Shadow.edges;
}

inline void Put(uint8_t*& out, const Vector3& p) {
    std::memcpy(out, &p, kPositionStride);
    out += kPositionStride;
}

// Where the volume of the item (its box through the world, view and
// projection set on the device) can reach the viewport, added to the area
// of the pass. False when it lies wholly outside the view and so reaches no
// pixel at all.
bool AddVolumeArea(PlatformDevice* device, const CQVShadowVolume& volume, const Matrix& world) {
    if (volume.capTriangles == 0 && volume.sideTriangles == 0) return false;
    D3DMATRIX deviceView{}, deviceProjection{};
    device->GetTransform(D3DTS_VIEW, &deviceView);
    device->GetTransform(D3DTS_PROJECTION, &deviceProjection);
    Matrix view, projection, toView, toClip;
    std::memcpy(&view, &deviceView, sizeof view);
    std::memcpy(&projection, &deviceProjection, sizeof projection);
    Mat4_Multiply(&toView, world, view);
    Mat4_Multiply(&toClip, toView, projection);
    const Vector3& low = volume.boundsLow;
    const Vector3& high = volume.boundsHigh;
    // The planes of the view volume every corner lies beyond, in clip space
    // (x and y within -w..w, z within 0..w): one such plane leaves the whole
    // box outside.
    uint32_t outsideAll = 0x3F;
    bool behind = false, placed = false;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    const D3DVIEWPORT8& vp = g_Shadow.viewport;
    for (uint32_t corner = 0; corner < 8; ++corner) {
        const Vector3 p(corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z);
        const float(*m)[4] = toClip.m;
        const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
        const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
        const float z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
        const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
        const uint32_t outside = (x < -w ? 1u : 0u) | (x > w ? 2u : 0u) | (y < -w ? 4u : 0u) | (y > w ? 8u : 0u) |
                                 (z < 0.0f ? 16u : 0u) | (z > w ? 32u : 0u);
        outsideAll &= outside;
        // A corner at or behind the eye has no place on the screen.
        if (!(w > 1e-4f)) {
            behind = true;
            continue;
        }
        const float sx = static_cast<float>(vp.X) + (x / w + 1.0f) * 0.5f * static_cast<float>(vp.Width);
        const float sy = static_cast<float>(vp.Y) + (1.0f - y / w) * 0.5f * static_cast<float>(vp.Height);
        if (!placed) {
            left = right = sx;
            top = bottom = sy;
            placed = true;
        }
        left = std::min(left, sx), right = std::max(right, sx), top = std::min(top, sy), bottom = std::max(bottom, sy);
    }
    if (outsideAll != 0) return false;
    const float vx0 = static_cast<float>(vp.X), vy0 = static_cast<float>(vp.Y);
    const float vx1 = vx0 + static_cast<float>(vp.Width), vy1 = vy0 + static_cast<float>(vp.Height);
    if (behind || !placed || !std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) {
        g_Shadow.area.Add(vx0, vy0, vx1, vy1);
        return true;
    }
    // A pixel on the box's edge counts: one pixel more each way.
    g_Shadow.area.Add(std::clamp(std::floor(left) - 1.0f, vx0, vx1), std::clamp(std::floor(top) - 1.0f, vy0, vy1),
                      std::clamp(std::ceil(right) + 1.0f, vx0, vx1), std::clamp(std::ceil(bottom) + 1.0f, vy0, vy1));
    return true;
}

// The first frame with a shadow must not wait for the device to build what
// the volumes and the darkening quad draw with: each is prepared with the
// pass's states at start-up. Draws 0 and 1 are the passes over the volumes
// (front faces count up, back faces down), draw 2 the darkening quad, which
// draws after the pass has turned depth writes back on.
void PrepareShadowDraw(PlatformDevice* device, uint32_t draw) {
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    if (draw < 2) {
        device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_CULLMODE, draw == 0 ? D3DCULL_CCW : D3DCULL_CW);
        device->SetRenderState(D3DRS_STENCILPASS, draw == 0 ? D3DSTENCILOP_INCR : D3DSTENCILOP_DECR);
        device->SetVertexShader(D3DFVF_XYZ);
    } else {
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        device->SetVertexShader(kQuadFvf);
    }
    device->PrepareDraw();
}

// Draws first to first + count - 1, the device left as the pass leaves it.
void PrepareShadowDraws(PlatformDevice* device, uint32_t first, uint32_t count) {
    for (uint32_t draw = first; draw < first + count && draw < kShadowPreparedDraws; ++draw) {
        PrepareShadowDraw(device, draw);
    }
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device->SetRenderState(D3DRS_STENCILENABLE, 0);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    CQVRender::Get().ForceRenderStates(0xFFFFFFFF);
}

}  // namespace

void Shadow_PrepareDraws(uint32_t first, uint32_t count) {
    if (PlatformDevice* device = Device()) PrepareShadowDraws(device, first, count);
}

void Shadow_CreateScreenQuad() {
    PlatformDevice* device = Device();
    if (device == nullptr || g_Shadow.quad != nullptr) return;
    D3DVIEWPORT8 viewport{};
    device->GetViewport(&viewport);
    const float w = static_cast<float>(viewport.Width), h = static_cast<float>(viewport.Height);
    const QuadVertex corners[4] = {{0.0f, 0.0f, 0.0f, 1.0f, kQuadColor},
                                   {w, 0.0f, 0.0f, 1.0f, kQuadColor},
                                   {0.0f, h, 0.0f, 1.0f, kQuadColor},
                                   {w, h, 0.0f, 1.0f, kQuadColor}};
    if (Failed(device->CreateVertexBuffer(sizeof corners, D3DUSAGE_WRITEONLY, kQuadFvf, D3DPOOL_MANAGED,
                                          &g_Shadow.quad)))
        return;
    uint8_t* data = nullptr;
    if (Succeeded(g_Shadow.quad->Lock(0, sizeof corners, &data, 0))) {
        std::memcpy(data, corners, sizeof corners);
        g_Shadow.quad->Unlock();
    }
}

void Shadow_ReleaseScreenQuad() {
    if (g_Shadow.quad != nullptr) g_Shadow.quad->Release();
    delete[] g_Shadow.edges;
    g_Shadow = ShadowPass{};
}

HRESULT ShadowVolume_Create(CQVShadowVolume* volume, uint32_t edgeCapacity, uint32_t triangleCount) {
    PlatformDevice* device = Device();
    if (device == nullptr || volume == nullptr) return E_FAIL;
    ShadowVolume_Release(volume);
    // A mesh without triangles still gets buffers, so that a later build
    // only needs to know their size.
    const uint32_t edges = edgeCapacity != 0 ? edgeCapacity : 1;
    const uint32_t triangles = triangleCount != 0 ? triangleCount : 1;
    if (Failed(device->CreateVertexBuffer(edges * kEdgeBytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_DEFAULT,
                                          &volume->sideBuffer)))
        return E_FAIL;
    if (Failed(device->CreateVertexBuffer(triangles * kTriangleBytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZ,
                                          D3DPOOL_DEFAULT, &volume->capBuffer))) {
        ShadowVolume_Release(volume);
        return E_FAIL;
    }
    volume->edgeCapacity = edges;
    volume->triangleCapacity = triangles;
    return S_OK;
}

void ShadowVolume_Release(CQVShadowVolume* volume) {
    if (volume == nullptr) return;
    if (volume->sideBuffer != nullptr) volume->sideBuffer->Release();
    if (volume->capBuffer != nullptr) volume->capBuffer->Release();
    volume->sideBuffer = volume->capBuffer = nullptr;
    volume->edgeCapacity = volume->triangleCapacity = 0;
}

void ShadowVolume_ToggleEdge(ShadowEdge* edges, uint32_t* count, uint16_t a, uint16_t b) {
    for (uint32_t i = 0; i < *count; ++i) {
        if ((edges[i].a == a && edges[i].b == b) || (edges[i].a == b && edges[i].b == a)) {
            if (*count > 1) edges[i] = edges[*count - 1];
            --*count;
            return;
        }
    }
    edges[(*count)++] = ShadowEdge{a, b};
}

HRESULT ShadowVolume_Build(CQVShadowVolume* volume, const RenderItem* item, const Vector3& light) {
    volume->sideTriangles = volume->capTriangles = 0;
    const MeshSubset* subset = FirstSubset(item);
    if (subset == nullptr || subset->vertexBuffer == nullptr || subset->indexBuffer == nullptr) return S_OK;
    const uint32_t triangles = subset->triangleCount;
    if (triangles > volume->triangleCapacity || triangles * 3 > volume->edgeCapacity) {
        if (Failed(ShadowVolume_Create(volume, triangles * 3, triangles))) return E_FAIL;
    }
    const BufferReadLock vertexLock(subset->vertexBuffer);
    const BufferReadLock indexLock(subset->indexBuffer);
    const uint8_t* vertices = vertexLock.data();
    const uint8_t* indexBytes = indexLock.data();
    if (vertices == nullptr || indexBytes == nullptr) return E_FAIL;
    ShadowEdge* edges = EdgeList(triangles * 3);
    if (edges == nullptr && triangles != 0) return E_OUTOFMEMORY;

    uint8_t* cap = nullptr;
    if (triangles != 0 && Failed(volume->capBuffer->Lock(0, triangles * kTriangleBytes, &cap, 0))) return E_FAIL;
    uint32_t edgeCount = 0;
    const uint32_t stride = subset->stride;
    // Every point written is a corner of the mesh's triangles, or one moved by -light.
    Vector3 low(0.0f, 0.0f, 0.0f), high(0.0f, 0.0f, 0.0f);
    for (uint32_t t = 0; t < triangles; ++t) {
        uint16_t index[3];
        std::memcpy(index, indexBytes + t * 6, sizeof index);
        const Vector3 p0 = Vertex_GetPosition(vertices, stride, index[0]);
        const Vector3 p1 = Vertex_GetPosition(vertices, stride, index[1]);
        const Vector3 p2 = Vertex_GetPosition(vertices, stride, index[2]);
        if (t == 0) low = high = p0;
        for (const Vector3* p : {&p0, &p1, &p2}) {
            Vec3_Minimize(&low, low, *p);
            Vec3_Maximize(&high, high, *p);
        }
        const Vector3 normal = Vec3_CrossProduct(p2 - p1, p1 - p0);
        if (Vec3_Dot(normal, p0 - light) >= 0.0f) {
            ShadowVolume_ToggleEdge(edges, &edgeCount, index[0], index[1]);
            ShadowVolume_ToggleEdge(edges, &edgeCount, index[1], index[2]);
            ShadowVolume_ToggleEdge(edges, &edgeCount, index[2], index[0]);
            Put(cap, p0);
            Put(cap, p2);
            Put(cap, p1);
        } else {
            Put(cap, p0 - light);
            Put(cap, p2 - light);
            Put(cap, p1 - light);
        }
        ++volume->capTriangles;
    }
    if (triangles != 0) volume->capBuffer->Unlock();
    volume->boundsLow = low - light;
    volume->boundsHigh = high - light;
    Vec3_Minimize(&volume->boundsLow, volume->boundsLow, low);
    Vec3_Maximize(&volume->boundsHigh, volume->boundsHigh, high);
    if (edgeCount == 0) return S_OK;

    // Only the bytes written this time are sent to the device.
    uint8_t* side = nullptr;
    if (Failed(volume->sideBuffer->Lock(0, edgeCount * kEdgeBytes, &side, 0))) return E_FAIL;
    for (uint32_t e = 0; e < edgeCount; ++e) {
        const Vector3 a = Vertex_GetPosition(vertices, stride, edges[e].a);
        const Vector3 b = Vertex_GetPosition(vertices, stride, edges[e].b);
        Put(side, a);
        Put(side, b);
        Put(side, a - light);
        Put(side, b);
        Put(side, b - light);
        Put(side, a - light);
        volume->sideTriangles += 2;
    }
    volume->sideBuffer->Unlock();
    return S_OK;
}

HRESULT ShadowVolume_BuildForItem(RenderItem* item, const Vector3& light) {
    CQVShadowVolume* volume = item->shadowVolume;
    volume->spare[0] = volume->spare[1] = 0;
    return ShadowVolume_Build(volume, item, light);
}

void ShadowVolume_Draw(const CQVShadowVolume* volume, PlatformDevice* device) {
    device->SetVertexShader(D3DFVF_XYZ);
    if (volume->capTriangles != 0) {
        device->SetStreamSource(0, volume->capBuffer, kPositionStride);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, volume->capTriangles);
    }
    if (!g_Shadow.capsOnly && volume->sideTriangles != 0) {
        device->SetStreamSource(0, volume->sideBuffer, kPositionStride);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, volume->sideTriangles);
    }
}

void ShadowVolume_DrawStencil(RenderItem* item) {
    PlatformDevice* device = Device();
    if (device == nullptr || item->shadowVolume == nullptr) return;
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(item->world));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    ShadowVolume_Draw(item->shadowVolume, device);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
    ShadowVolume_Draw(item->shadowVolume, device);
}

void Shadow_DrawScreenQuad() {
    PlatformDevice* device = Device();
    if (device == nullptr || g_Shadow.quad == nullptr) return;
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetVertexShader(kQuadFvf);
    device->SetStreamSource(0, g_Shadow.quad, sizeof(QuadVertex));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

bool Shadow_GetReachedArea(RECT* area) {
    const StencilArea& a = g_Shadow.area;
    if (a.empty) return false;
    *area = RECT{static_cast<int32_t>(a.left), static_cast<int32_t>(a.top), static_cast<int32_t>(a.right),
                 static_cast<int32_t>(a.bottom)};
    return true;
}

void ShadowBucket_CreateItem(RenderItem* item) {
    // The first caster has the pass's draws prepared, with the level's own
    // draws, or now when nothing defers them.
    if (!g_Shadow.drawsAsked) {
        g_Shadow.drawsAsked = true;
        for (uint32_t draw = 0; draw < kShadowPreparedDraws; ++draw) RenderQueue_AskPrepare(PendingDraw{nullptr, 0, -1, 1.0f, draw});
        RenderQueue_PrepareAsked();
    }
    CQVShadowVolume* volume = new (std::nothrow) CQVShadowVolume;
    if (volume == nullptr) return;
    const MeshSubset* subset = FirstSubset(item);
    const uint32_t triangles = subset != nullptr ? subset->triangleCount : 0;
    // Buffers that cannot be made now are made by the first build.
    ShadowVolume_Create(volume, triangles * 3, triangles);
    item->shadowVolume = volume;
}

void ShadowBucket_DestroyItem(RenderItem* item) {
    if (item->shadowVolume == nullptr) return;
    ShadowVolume_Release(item->shadowVolume);
    delete item->shadowVolume;
    item->shadowVolume = nullptr;
}

void ShadowBucket_Begin(uint32_t bucket) {
    (void)bucket;
    PlatformDevice* device = Device();
    if (device == nullptr) return;
    g_Shadow.showVolumes = KeyHeld(kShowVolumesKey);
    g_Shadow.capsOnly = KeyHeld(kCapsOnlyKey);
    device->GetViewport(&g_Shadow.viewport);
    g_Shadow.area = StencilArea{};
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    // The cap over a caster's lit faces lies exactly on them, and drawn in
    // the other winding with other vertices its depth lands a rounding step
    // either side of theirs: counted at some lit pixels and not at others,
    // it would stripe or darken every caster's lit side (and light the part
    // of it that lies in another caster's shadow). The volumes are drawn a
    // little deeper, so that a cap on a surface always stays behind it.
    // Adding the push times w to the projected z moves every volume point
    // the same step deeper after the divide, near or far.
    device->GetTransform(D3DTS_PROJECTION, &g_Shadow.savedProjection);
    D3DMATRIX pushed = g_Shadow.savedProjection;
    for (int row = 0; row < 4; ++row) pushed.m[row][2] += kVolumeDepthPush * pushed.m[row][3];
    device->SetTransform(D3DTS_PROJECTION, &pushed);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    if (g_Shadow.showVolumes) {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    } else {
        // The volumes leave the colour buffer as it is.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    }
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    for (uint32_t stage = 0; stage < 2; ++stage) {
        if (g_Shadow.savedTextures[stage] != nullptr) g_Shadow.savedTextures[stage]->Release();
        g_Shadow.savedTextures[stage] = nullptr;
        device->GetTexture(stage, &g_Shadow.savedTextures[stage]);
        device->SetTexture(stage, nullptr);
    }
}

void ShadowBucket_DrawItem(RenderItem* item) {
    if (item->shadowVolume == nullptr || item->world == nullptr) return;
    if (item->drawCallback) item->drawCallback(item);
    const Matrix& world = *item->world;
    const Vector3 position(world.m[3][0], world.m[3][1], world.m[3][2]);
    Matrix inverse;
    Mat4_Inverse(&inverse, world);
    Vector3 light = g_ShadowLightOffset;
    light += position;
    Vec3_TransformPoint(&light, light, inverse);
    const Vector3& camera = *CQVRender::Get().GetCameraPosition();
    const Vector3 above(camera.x + 0.5f * g_ShadowLightOffset.x, camera.y + 0.5f * g_ShadowLightOffset.y,
                        camera.z + 0.5f * g_ShadowLightOffset.z);
    if (!(Vec3_Length(position - above) > kMinCasterDistance)) return;
    if (Failed(ShadowVolume_BuildForItem(item, light))) return;
    // A volume wholly outside the view would count at no pixel.
    PlatformDevice* device = Device();
    if (device == nullptr || !AddVolumeArea(device, *item->shadowVolume, world)) return;
    ShadowVolume_DrawStencil(item);
}

void ShadowBucket_End(uint32_t bucket) {
    (void)bucket;
    PlatformDevice* device = Device();
    if (device == nullptr) return;
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device->SetTransform(D3DTS_PROJECTION, &g_Shadow.savedProjection);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    // The quad darkens only where a volume counted: outside the area the
    // volumes reached it would change nothing, so the viewport clips it to
    // that area, and with no volume drawn it is not drawn at all.
    RECT area{};
    if (!g_Shadow.showVolumes && Shadow_GetReachedArea(&area)) {
        D3DVIEWPORT8 reached = g_Shadow.viewport;
        reached.X = static_cast<uint32_t>(area.left);
        reached.Y = static_cast<uint32_t>(area.top);
        reached.Width = static_cast<uint32_t>(area.right - area.left);
        reached.Height = static_cast<uint32_t>(area.bottom - area.top);
        if (reached.Width != 0 && reached.Height != 0 && Succeeded(device->SetViewport(&reached))) {
            Shadow_DrawScreenQuad();
            device->SetViewport(&g_Shadow.viewport);
        }
    }
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_STENCILENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    for (uint32_t stage = 0; stage < 2; ++stage) {
        device->SetTexture(stage, g_Shadow.savedTextures[stage]);
        if (g_Shadow.savedTextures[stage] != nullptr) g_Shadow.savedTextures[stage]->Release();
        g_Shadow.savedTextures[stage] = nullptr;
    }
    CQVRender::Get().ForceRenderStates(0xFFFFFFFF);
}
