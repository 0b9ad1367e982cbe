#include "services/mesh/MeshService.h"

#include "services/library/Library.h"

#include <cstdarg>

namespace {

// A failed load's error text goes to the library as well.
int Told(int result) {
    if (result != 1) CQVLibrary::SetError("%s", CQVMeshService::Get().Error().Get());
    return result;
}

}  // namespace

CQVMeshService::CQVMeshService() {
    LibraryLoaders& loaders = CQVLibrary::Get().Loaders();
    // The library says why an item's file was refused: it hears the reason.
    loaders.loadMesh = [](CQVMeshItem* item) { return Told(Get().LoadMesh(item)); };
    loaders.loadMotion = [](CQVMotionItem* item) { return Told(Get().LoadMotion(item)); };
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
