// The mesh service's operations under the engine's names.

#include "services/engine/Engine.h"

#include "services/mesh/MeshService.h"

// Each method here forwards to the mesh service reference that the constructor binds to
// CQVMeshService::Get(). GetErrorText reads that service's error text alongside the engine's.
int CQVEngine::LoadMesh(CQVMeshItem* item) { return meshes.LoadMesh(item); }
int CQVEngine::ReadMeshFile(CQVMeshItem* item, const char* path, uint32_t unused) {
    return meshes.ReadMeshFile(item, path, unused);
}
// The array pointers and both counts are passed through unchanged. The engine does not check the
// arrays against vertexCount or triangleCount.
CQVMeshItem* CQVEngine::CreateMesh(const Vector3* positions, const Vector3* normals, const uint32_t* colors,
                                   const Vector2* texCoords, const uint16_t* indices, uint32_t vertexCount,
                                   uint32_t triangleCount) {
    return meshes.CreateMesh(positions, normals, colors, texCoords, indices, vertexCount, triangleCount);
}
void CQVEngine::ReleaseMesh(CQVMeshItem* mesh) { meshes.ReleaseMesh(mesh); }
int CQVEngine::LoadMotion(CQVMotionItem* item) { return meshes.LoadMotion(item); }
int CQVEngine::ReadMotionFile(CQVMotionItem* item, const char* path, uint32_t unused) {
    return meshes.ReadMotionFile(item, path, unused);
}
