#include "services/graphics/MovieFile.h"

#include "services/graphics/Texture.h"

#include "kernel/base/FileSystem.h"
#include "kernel/base/Work.h"
#include "kernel/base/WorkLoad.h"
#include "platform/Time.h"
#include "services/sound/Sound.h"

#include <cstdint>

namespace {

// A movie's bytes from a file of the engine's file system (the disk or the
// pack archive), which keeps its handle open while the movie plays.
class EngineMovieSource : public MovieSource {
public:
    EngineMovieSource(CQVFileSystem* files, void* handle) : m_Files(files), m_Handle(handle) {}
    ~EngineMovieSource() override { m_Files->Close(m_Handle); }

    // The bytes count on the thread that reads them: the game thread's
    // while it opens the movie (looking for its streams decodes as it
    // reads), the worker's while it plays. A load told to stop on the game
    // thread ends its open there, as a failed read does.
    int Read(uint8_t* buffer, int size) override {
        if (Work_LoadStops()) return -1;
        const uint32_t read = m_Files->Read(buffer, 1, static_cast<uint32_t>(size), m_Handle);
        Work_Add(read / WORK_FILLED_BYTES_PER_UNIT);
        return static_cast<int>(read);
    }
    int64_t Seek(int64_t offset, int origin) override {
        if (m_Files->Seek(m_Handle, offset, origin) != 0) return -1;
        return m_Files->Tell(m_Handle);
    }
    int64_t GetSize() override {
        const uint64_t size = m_Files->GetSize(m_Handle);
        return size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(size);
    }

private:
    CQVFileSystem* m_Files;
    void* m_Handle;
};

double SystemSeconds() {
    int64_t count = 0, frequency = 1;
    Platform_QueryPerformanceFrequency(&frequency);
    Platform_QueryPerformanceCounter(&count);
    return static_cast<double>(count) / static_cast<double>(frequency);
}

double (*g_MovieSeconds)() = SystemSeconds;
void (*g_MovieSleep)(uint32_t) = Platform_Sleep;

}  // namespace

std::unique_ptr<PlatformMovie> MovieFile_Open(const char* path, std::string* error) {
    CQVFileSystem* files = FileSystem_GetCurrent();
    void* handle = path != nullptr ? files->Open(path, "rb") : nullptr;
    if (handle == nullptr) {
        *error = "cannot open the movie file";
        return nullptr;
    }
    return PlatformMovie::Open(std::make_unique<EngineMovieSource>(files, handle), Sound_GetDevice() != nullptr, error);
}

double MovieClock_Now() { return g_MovieSeconds(); }
void MovieClock_Sleep(uint32_t milliseconds) { g_MovieSleep(milliseconds); }

void Movie_SetClock(double (*seconds)(), void (*sleep)(uint32_t milliseconds)) {
    g_MovieSeconds = seconds != nullptr ? seconds : SystemSeconds;
    g_MovieSleep = sleep != nullptr ? sleep : Platform_Sleep;
}
