#pragma once
// The mesh service: mesh items' geometry read from their ".qvm" and ".anb"
// files, motion items' tracks from their ".mot" files, meshes built at run
// time from arrays, and its own error text. One object per process, made
// on first use; it answers the library's mesh and motion loads from then on.

#include "kernel/base/ErrorText.h"
#include "kernel/base/Maths.h"

#include <cstdint>

class CQVMeshItem;
class CQVMotionItem;

class CQVMeshService {
public:
    static CQVMeshService& Get();

    // The item's geometry from its ".qvm" or ".anb" file by the extension
    // (any case); 1, or 0 with the error text set.
    int LoadMesh(CQVMeshItem* item);
    // A ".qvm" file into the item's skinned flag, subsets and bones.
    int ReadMeshFile(CQVMeshItem* item, const char* path, uint32_t unused);
    // A private one-subset mesh from arrays (normals and colours may be
    // null), owned by the caller; null with the error text set on failure.
    CQVMeshItem* CreateMesh(const Vector3* positions, const Vector3* normals, const uint32_t* colors,
                            const Vector2* texCoords, const uint16_t* indices, uint32_t vertexCount,
                            uint32_t triangleCount);
    // Frees the mesh's collision data; deletes it unless the library holds it.
    void ReleaseMesh(CQVMeshItem* mesh);
    // A motion item's tracks from its ".mot" file (other files read nothing),
    // laid out relative to its companion motion when its name asks for one;
    // 1, or 0 with the error text set.
    int LoadMotion(CQVMotionItem* item);
    // The tracks of a ".mot" file appended to the item; 1, or 0 with the error text set.
    int ReadMotionFile(CQVMotionItem* item, const char* path, uint32_t unused);

    // Formats into the service's error text; always 0.
    static int SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    const char* GetErrorText() const { return error.Get(); }
    const ErrorText& Error() const { return error; }

private:
    CQVMeshService();
    friend void Mesh_Reset();

    ErrorText error;
};

// The mesh service back to its start: no error text.
void Mesh_Reset();
