#include "services/mesh/MeshService.h"

#include "services/library/Library.h"

#include <cstdarg>

CQVMeshService::CQVMeshService() {
    LibraryLoaders& loaders = CQVLibrary::Get().Loaders();
    loaders.loadMesh = [](CQVMeshItem* item) { return Get().LoadMesh(item); };
    loaders.loadMotion = [](CQVMotionItem* item) { return Get().LoadMotion(item); };
}

CQVMeshService& CQVMeshService::Get() {
    static CQVMeshService service;
    return service;
}

int CQVMeshService::SetError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Get().error.SetV(format, args);
    va_end(args);
    return 0;
}

void Mesh_Reset() { CQVMeshService::Get().error.Clear(); }
