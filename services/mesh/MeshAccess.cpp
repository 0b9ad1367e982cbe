/*
 * Loads mesh items from ".qvm" or ".anb" files and answers bounds, shape and collision queries on
 * them by subset index. Queries that need geometry first pass through Loaded, which loads the item
 * on demand, and any query whose index is past the list gets an empty box, a zero sphere, 0 or a
 * default value. Shape type, parameter, sphere and box come from subsetInfos. Bounds and collision
 * come from the subsets' vertex data. Collision data is built per subset on request or on first
 * use, and is freed separately from the mesh.
 */
#include "services/mesh/MeshAccess.h"

#include "kernel/base/FileSystem.h"
#include "services/graphics/Graphics.h"
#include "services/library/Library.h"
#include "services/mesh/MeshFile.h"
#include "services/mesh/MeshService.h"
#include "services/mesh/MeshShapes.h"

#include <string>

namespace {

// Either the item is already loaded or a load returns 1; a failed load makes every caller return
// its empty result.
bool Loaded(CQVMeshItem* mesh) { return mesh != nullptr && (mesh->loaded || mesh->Load() == 1); }

MeshSubset* SubsetAt(CQVMeshItem* mesh, uint32_t i) {
    return mesh != nullptr && i < mesh->subsets.size() ? &mesh->subsets[i] : nullptr;
}

const SubsetInfo* InfoAt(const CQVMeshItem* mesh, uint32_t i) {
    return mesh != nullptr && i < mesh->subsetInfos.size() ? &mesh->subsetInfos[i] : nullptr;
}

// Replaces the subset list with a single subset filled by the graphics service, so an ".anb" mesh
// always has exactly one subset.
int LoadAnb(CQVMeshItem* mesh, const std::string& path) {
    mesh->subsets.clear();
    mesh->subsets.emplace_back();
    MeshSubset& subset = mesh->subsets[0];
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    if (graphics == nullptr || !graphics->ReadAnbMesh(path.c_str(), &subset.vertexBuffer, &subset.indexBuffer,
                                                      &subset.frameCount, &subset.triangleCount, &subset.vertexCount)) {
        // On failure no half-filled subset is left behind, and the mesh ends with no subsets.
        mesh->subsets.clear();
        return CQVMeshService::SetError("%s", graphics != nullptr ? graphics->GetErrorText() : "Error Can't Load Mesh");
    }
    subset.vertexFormat = kAnbVertexFormat;
    subset.stride = kAnbVertexStride;
    // The one subset's record is the library's (its material and collision
    // shape), not the file's: it stays, so that the mesh loaded again, after
    // its level was left, draws with the same material. A light map needs a
    // second set of texture coordinates, which the file does not hold.
    mesh->subsetInfos.resize(1);
    mesh->subsetInfos[0].lightMapId = -1;
    // Bounds are computed only after the stride is set, since the bounds read the vertices by
    // stride.
    Subset_UpdateBounds(&subset);
    return 1;
}

}  // namespace

int CQVMeshService::ReadMeshFile(CQVMeshItem* item, const char* path, uint32_t unused) {
    (void)unused;
    if (item == nullptr) return SetError("%s", "Error Can't Load Mesh");
    return MeshFile_ReadQvm(path, &item->skinned, &item->subsets, &item->bones);
}

int CQVMeshService::LoadMesh(CQVMeshItem* item) {
    if (item == nullptr) return SetError("%s", "Error: Load Mesh From File");
    const std::string path = item->GetFullPath();
    const char* extension = File_GetExtension(path.c_str());
    if (Library_NamesEqual(extension, ".qvm")) {
        item->subsets.clear();
        if (!ReadMeshFile(item, path.c_str(), 0)) return 0;
    } else if (Library_NamesEqual(extension, ".anb")) {
        if (!LoadAnb(item, path)) return 0;
    } else if (!Library_NamesEqual(extension, ".x")) {
        // An ".x" mesh reads nothing and keeps what it has.
        return SetError("%s", "Error Unsupported format");
    }
    // Gives one record per subset: records already present keep their values, and new ones start
    // with the defaults (shapeParam 4, no light map). For an ".x" mesh this matches whatever
    // subsets it already had.
    item->subsetInfos.resize(item->subsets.size());
    return 1;
}

Box Mesh_ComputeBounds(CQVMeshItem* mesh, uint32_t i, const Matrix* matrix) {
    // Loaded may reload the mesh and so replace its subsets; the subset is therefore looked up
    // only after this point.
    if (!Loaded(mesh)) return Box{};
    // A mesh without subsets answers from the box stored in its record, transformed by the matrix
    // or by the identity when none is given.
    if (mesh->subsets.empty()) {
        const SubsetInfo* info = InfoAt(mesh, i);
        if (info == nullptr) return Box{};
        Matrix identity;
        Mat4_Identity(&identity);
        Box box;
        Box_Transform(&box.min, &box.max, info->box.min, info->box.max, matrix != nullptr ? *matrix : identity);
        return box;
    }
    const MeshSubset* subset = SubsetAt(mesh, i);
    return subset != nullptr ? Subset_ComputeBounds(*subset, matrix) : Box{};
}

Sphere Mesh_ComputeSphere(CQVMeshItem* mesh, uint32_t i) { return Box_GetSphere(Mesh_ComputeBounds(mesh, i, nullptr)); }

uint32_t Mesh_GetFrameCount(CQVMeshItem* mesh) {
    if (mesh == nullptr) return 0;
    // Only subset 0's frame count is reported; a mesh with no subsets reports its stored
    // frameWord.
    return mesh->subsets.empty() ? mesh->frameWord : mesh->subsets[0].frameCount;
}

uint32_t Mesh_GetShapeCount(const CQVMeshItem* mesh) {
    return mesh != nullptr ? static_cast<uint32_t>(mesh->subsetInfos.size()) : 0;
}

uint32_t Mesh_GetShapeType(const CQVMeshItem* mesh, uint32_t i) {
    const SubsetInfo* info = InfoAt(mesh, i);
    return info != nullptr ? info->shapeType : SHAPE_NONE;
}

uint32_t Mesh_GetShapeParam(const CQVMeshItem* mesh, uint32_t i) {
    const SubsetInfo* info = InfoAt(mesh, i);
    // 4 matches the default shapeParam that a SubsetInfo starts with.
    return info != nullptr ? info->shapeParam : 4;
}

void Mesh_GetShapeSphere(const CQVMeshItem* mesh, uint32_t i, Sphere* sphere) {
    const SubsetInfo* info = InfoAt(mesh, i);
    *sphere = info != nullptr ? info->sphere : Sphere{};
}

void Mesh_SetShapeSphere(CQVMeshItem* mesh, uint32_t i, const Sphere& sphere) {
    if (mesh != nullptr && i < mesh->subsetInfos.size()) mesh->subsetInfos[i].sphere = sphere;
}

void Mesh_GetShapeBox(const CQVMeshItem* mesh, uint32_t i, Box* box) {
    const SubsetInfo* info = InfoAt(mesh, i);
    *box = info != nullptr ? info->box : Box{};
}

// Old collision data is dropped before the load check, so a rebuild that fails never leaves stale
// data behind. The subset is looked up again afterwards because the load may have rebuilt the
// subset list.
void Mesh_BuildShapeData(CQVMeshItem* mesh, uint32_t i) {
    if (mesh == nullptr) return;
    if (MeshSubset* subset = SubsetAt(mesh, i)) subset->shapeData.reset();
    if (!Loaded(mesh)) return;
    if (MeshSubset* subset = SubsetAt(mesh, i)) Shape_Build(subset, Mesh_GetShapeType(mesh, i));
}

void Mesh_FreeShapeData(CQVMeshItem* mesh, uint32_t i) {
    if (MeshSubset* subset = SubsetAt(mesh, i)) subset->shapeData.reset();
}

int Mesh_SweepSphere(CQVMeshItem* mesh, uint32_t i, const Vector3& centre, float radius, Vector3* push,
                     uint32_t unused) {
    (void)unused;
    *push = Vector3(0, 0, 0);
    if (!Loaded(mesh)) return 0;
    MeshSubset* subset = SubsetAt(mesh, i);
    return subset != nullptr ? Shape_SweepSphere(subset, Mesh_GetShapeType(mesh, i), centre, radius, push) : 0;
}

int Mesh_FindSurfacePoint(CQVMeshItem* mesh, uint32_t i, uint32_t selector, const Vector3& p, Vector3* point,
                          uint32_t unused, uint32_t* triangle) {
    (void)unused;
    // An index of 0xFFFFFFFF is read as subset 0.
    if (i == 0xFFFFFFFF) i = 0;
    if (!Loaded(mesh)) return 0;
    MeshSubset* subset = SubsetAt(mesh, i);
    if (subset == nullptr) return 0;
    // Only a surface has the triangles in its frame; it is built on first use as for a sweep.
    if (!subset->shapeData && Mesh_GetShapeType(mesh, i) == SHAPE_TRIANGLE_SURFACE)
        Shape_Build(subset, SHAPE_TRIANGLE_SURFACE);
    // Only triangle-surface data answers; a subset with another kind of shape, or none, returns 0.
    const auto* surface = dynamic_cast<const TriangleShapeData*>(subset->shapeData.get());
    return surface != nullptr ? Shape_FindSurfacePoint(*surface, selector, p, point, triangle) : 0;
}

int Mesh_IntersectSubset(CQVMeshItem* mesh, uint32_t i, uint32_t selector, const Vector3& p, Vector3* point,
                         Vector3* normal, uint32_t* cachedTriangle) {
    // 0xFFFFFFFF selects subset 0 here too, as in the surface-point query.
    if (i == 0xFFFFFFFF) i = 0;
    if (!Loaded(mesh)) return 0;
    const MeshSubset* subset = SubsetAt(mesh, i);
    return subset != nullptr ? Subset_IntersectPoint(*subset, selector, p, point, normal, cachedTriangle) : 0;
}
