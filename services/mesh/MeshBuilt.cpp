// Meshes built at run time from arrays (particle systems draw through
// them): one subset in system memory whose vertices the owner rewrites as
// often as it likes.

#include "services/graphics/Graphics.h"
#include "services/library/Library.h"
#include "services/mesh/MeshAccess.h"
#include "services/mesh/MeshService.h"

#include <cstring>
#include <memory>

namespace {

// Where each part of a vertex lies in a built layout; -1 where it has none.
struct BuiltLayout {
    // The vertex format code, used to choose the layout and passed when the vertex buffer is
    // created.
    uint32_t fvf;
    uint32_t stride;
    // Byte offsets within a vertex; the position always sits at offset 0.
    int normal;
    int color;
    int texCoords;
};

bool LayoutOf(uint32_t fvf, BuiltLayout* layout) {
    switch (fvf) {
    // Position 0 to 11, normal 12 to 23, colour 24 to 27, texture coordinates 28 to 35, so the
    // stride is 36. The normal-only layout puts the texture coordinates at 24 (stride 32). The
    // colour-only layout puts the colour at 12 and the texture coordinates at 16 (stride 24).
    case kBuiltFvfNormalColor: *layout = {fvf, 36, 12, 24, 28}; return true;
    case kBuiltFvfNormal: *layout = {fvf, 32, 12, -1, 24}; return true;
    case kBuiltFvfColor: *layout = {fvf, 24, -1, 12, 16}; return true;
    default: return false;
    }
}

// Fills vertices first to first + count of the layout from the arrays given.
void WriteVertices(uint8_t* data, const BuiltLayout& layout, uint32_t count, const Vector3* positions,
                   const Vector3* normals, const uint32_t* colors, const Vector2* texCoords) {
    // An array passed as null leaves its part of each vertex untouched, and so does a part the
    // layout lacks.
    for (uint32_t v = 0; v < count; ++v) {
        uint8_t* vertex = data + static_cast<size_t>(v) * layout.stride;
        if (positions != nullptr) std::memcpy(vertex, &positions[v], 12);
        if (normals != nullptr && layout.normal >= 0) std::memcpy(vertex + layout.normal, &normals[v], 12);
        if (colors != nullptr && layout.color >= 0) std::memcpy(vertex + layout.color, &colors[v], 4);
        if (texCoords != nullptr) std::memcpy(vertex + layout.texCoords, &texCoords[v], 8);
    }
}

}  // namespace

// Positions, texture coordinates and indices are required; normals and colours choose the layout.
CQVMeshItem* CQVMeshService::CreateMesh(const Vector3* positions, const Vector3* normals, const uint32_t* colors,
                                   const Vector2* texCoords, const uint16_t* indices, uint32_t vertexCount,
                                   uint32_t triangleCount) {
    if (positions == nullptr || texCoords == nullptr || indices == nullptr) {
        SetError("%s", "Error - Invalid Param!");
        return nullptr;
    }
    BuiltLayout layout{};
    // Without normals the colour layout is used whether or not colours are given. With normals,
    // colours select the normal-colour layout; otherwise the normal-only layout is used.
    LayoutOf(normals == nullptr ? kBuiltFvfColor : colors != nullptr ? kBuiltFvfNormalColor : kBuiltFvfNormal,
             &layout);
    // Indices past the vertices, or buffers past what 32 bits can size,
    // would make a mesh that draws or collides outside its buffers.
    const uint64_t vertexBytes = uint64_t{layout.stride} * vertexCount;
    // Three 16-bit indices per triangle: for example, 100 triangles take 600 bytes.
    const uint64_t indexBytes = uint64_t{triangleCount} * 6;
    bool valid = vertexBytes <= 0xFFFFFFFFu && indexBytes <= 0xFFFFFFFFu;
    // Every index is checked, and the loop stops at the first one past the vertices.
    for (uint64_t k = 0; valid && k < uint64_t{triangleCount} * 3; ++k) valid = indices[k] < vertexCount;
    if (!valid) {
        SetError("%s", "Error - Invalid Param!");
        return nullptr;
    }
    PlatformDevice* device = CQVGraphics::GetInstance() != nullptr ? CQVGraphics::GetInstance()->GetDevice() : nullptr;
    // If a later step fails and returns early, the unique pointer frees the item, and the subset's
    // destructor releases any buffer already made.
    std::unique_ptr<CQVMeshItem> mesh(new CQVMeshItem);
    mesh->subsets.emplace_back();
    MeshSubset& subset = mesh->subsets[0];
    constexpr uint32_t kUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    if (device == nullptr || !Succeeded(device->CreateVertexBuffer(static_cast<uint32_t>(vertexBytes), kUsage,
                                                                   layout.fvf, D3DPOOL_SYSTEMMEM,
                                                                   &subset.vertexBuffer))) {
        SetError("%s", "Error Vertex Buffer");
        return nullptr;
    }
    if (!Succeeded(device->CreateIndexBuffer(static_cast<uint32_t>(indexBytes), kUsage, D3DFMT_INDEX16,
                                             D3DPOOL_SYSTEMMEM, &subset.indexBuffer))) {
        SetError("%s", "Error Index Buffer");
        return nullptr;
    }
    uint8_t* indexData = nullptr;
    // The index buffer is locked first, so a failed vertex lock has to unlock it before leaving.
    if (!Succeeded(subset.indexBuffer->Lock(0, 0, &indexData, D3DLOCK_DISCARD))) {
        SetError("%s", "LockIndexBuffer");
        return nullptr;
    }
    uint8_t* vertexData = nullptr;
    if (!Succeeded(subset.vertexBuffer->Lock(0, 0, &vertexData, D3DLOCK_DISCARD))) {
        subset.indexBuffer->Unlock();
        SetError("%s", "LockVertexBuffer");
        return nullptr;
    }
    if (indexBytes > 0) std::memcpy(indexData, indices, static_cast<size_t>(indexBytes));
    // Without normals or colours the colour slot stays white.
    if (layout.color >= 0 && colors == nullptr) {
        for (uint32_t v = 0; v < vertexCount; ++v)
            std::memset(vertexData + static_cast<size_t>(v) * layout.stride + layout.color, 0xFF, 4);
    }
    // Runs after the white fill, so colours that are given overwrite the white in the colour slot.
    WriteVertices(vertexData, layout, vertexCount, positions, normals, colors, texCoords);
    subset.indexBuffer->Unlock();
    subset.vertexBuffer->Unlock();

    // Marked as loaded, so Loaded never tries to read this mesh from a file.
    mesh->loaded = 1;
    subset.frameCount = 1;
    subset.vertexCount = vertexCount;
    subset.triangleCount = triangleCount;
    subset.vertexFormat = layout.fvf;
    subset.stride = layout.stride;
    subset.fileWord = 0;
    Subset_UpdateBounds(&subset);
    // A single default record: shape type 0, parameter 4 and no light map.
    mesh->subsetInfos.assign(1, SubsetInfo{});
    return mesh.release();
}

// Rewrites subset 0 in place. A count of 0xFFFFFFFF keeps the current count, and any new count
// must fit the buffers made at creation. For example, a mesh built with 100 vertices at stride 36
// has 3600 bytes, so 120 vertices (4320 bytes) leaves everything unchanged.
void Mesh_WriteVertices(CQVMeshItem* mesh, const Vector3* positions, const Vector3* normals, const uint32_t* colors,
                        const Vector2* texCoords, uint32_t vertexCount, uint32_t triangleCount) {
    if (mesh == nullptr || mesh->subsets.empty()) return;
    MeshSubset& subset = mesh->subsets[0];
    BuiltLayout layout{};
    // Only the built layouts have known slots; other meshes keep their vertices.
    if (!LayoutOf(subset.vertexFormat, &layout) || subset.stride != layout.stride || subset.vertexBuffer == nullptr)
        return;
    const uint32_t vertices = vertexCount != 0xFFFFFFFF ? vertexCount : subset.vertexCount;
    const uint32_t triangles = triangleCount != 0xFFFFFFFF ? triangleCount : subset.triangleCount;
    // Capacity in triangles is the index bytes divided by 6; with no index buffer it is 0, so any
    // nonzero triangle count is refused.
    const size_t indexCapacity = subset.indexBuffer != nullptr ? subset.indexBuffer->bytes.size() / 6 : 0;
    if (uint64_t{vertices} * layout.stride > subset.vertexBuffer->bytes.size() || triangles > indexCapacity) return;
    subset.vertexCount = vertices;
    subset.triangleCount = triangles;
    uint8_t* data = nullptr;
    // Only the vertices are rewritten; a new triangle count changes how many of the existing
    // indices are used.
    if (!Succeeded(subset.vertexBuffer->Lock(0, 0, &data, 0))) return;
    WriteVertices(data, layout, vertices, positions, normals, colors, texCoords);
    subset.vertexBuffer->Unlock();
}

void CQVMeshService::ReleaseMesh(CQVMeshItem* mesh) {
    if (mesh == nullptr) return;
    // Collision data is freed for every subset, including on items that are not deleted.
    for (uint32_t i = 0; i < mesh->subsets.size(); ++i) Mesh_FreeShapeData(mesh, i);
    // An item of the library's table stays there, held or not.
    if (mesh->shared || g_Library.At(mesh->id) == mesh) return;
    delete mesh;
}
