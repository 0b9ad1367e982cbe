/*
 * Plays short wave files as button sounds and gives movies a sound sink, all on one sound device
 * opened lazily. g_SoundMutex guards the device, the current wave buffer and the cache of
 * preloaded files; it is recursive and is also handed to movie sound, so movie workers take the
 * same lock. Platform_LoadSound reads and checks a file ahead of time into g_Loaded.
 * Platform_PlaySound uses that copy or reads the file afresh, copies its samples into a new static
 * buffer and replaces the previous wave buffer, so one wave sound plays at a time.
 */
#include "platform/shell/ShellSound.h"

#include "platform/File.h"
#include "platform/sound/MovieSound.h"
#include "platform/sound/SoundDevice.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Wave sounds are static buffers filled once; movie streams ask only for volume.
constexpr uint32_t kWaveBuffer = SOUND_CAPS_STATIC | SOUND_CAPS_VOLUME;
constexpr uint32_t kStreamBuffer = SOUND_CAPS_VOLUME;
// Button sounds are short; a longer file is not a button sound.
constexpr uint64_t kLongestWave = 64 << 20;

// The output and the one wave sound; movie workers reach the device too.
std::recursive_mutex g_SoundMutex;
std::unique_ptr<PlatformSoundDevice> g_Device;
bool g_DeviceTried = false;
PlatformSoundBuffer* g_Wave = nullptr;
// Files read ahead of their first play, by name.
std::map<std::string, std::vector<uint8_t>> g_Loaded;

// Opens the device once, in stereo at 44100 Hz and 16 bits. g_DeviceTried records a failure, so
// later calls return null without retrying until Platform_CloseSound clears it. Callers hold
// g_SoundMutex.
PlatformSoundDevice* Device() {
    if (!g_Device && !g_DeviceTried) {
        g_DeviceTried = true;
        SoundOpenResult result = SOUND_OPEN_OK;
        g_Device = PlatformSoundDevice::Open(2, 44100, 16, &result);
    }
    return g_Device.get();
}

// Little-endian reads, as RIFF stores its numbers.
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The format and samples of a RIFF wave file; every chunk is checked
// against the bytes that remain.
bool ParseWave(const std::vector<uint8_t>& file, PlatformSoundFormat* format, const uint8_t** samples,
               uint32_t* bytes) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    size_t at = 12;
    // Walks the chunks after the 12-byte header while a full 8-byte chunk header remains; fmt must
    // come before data.
    while (file.size() - at >= 8) {
        const uint8_t* chunk = file.data() + at;
        const uint32_t size = U32(chunk + 4);
        const size_t remaining = file.size() - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // fmt needs the 16 bytes of the basic wave format, all within the file.
            if (size < 16 || size > remaining) return false;
            format->formatTag = U16(chunk + 8);
            format->channels = U16(chunk + 10);
            format->sampleRate = U32(chunk + 12);
            format->bitsPerSample = U16(chunk + 22);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return false;
            *samples = chunk + 8;
            // A data chunk that claims more than the file holds plays what is there.
            *bytes = static_cast<uint32_t>(std::min<size_t>(size, remaining));
            // The length is cut down to a multiple of the format's block align; a zero align, or a
            // chunk shorter than one block, is refused.
            const uint32_t align = format->BlockAlign();
            if (align == 0) return false;
            *bytes -= *bytes % align;
            return *bytes > 0;
        }
        if (size > remaining) return false;
        // Chunks are padded to even sizes, so an odd size skips one byte more.
        at += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace

// The file is parsed only to refuse what Platform_PlaySound could not play; the bytes are kept,
// not the parse result. The device is opened here as well, ahead of the first play.
bool Platform_LoadSound(const std::string& path) {
    std::vector<uint8_t> file;
    PlatformSoundFormat format;
    const uint8_t* samples = nullptr;
    uint32_t bytes = 0;
    if (path.empty() || !Platform_ReadRegularFile(path.c_str(), kLongestWave, &file) ||
        !ParseWave(file, &format, &samples, &bytes))
        return false;
    std::lock_guard<std::recursive_mutex> lock(g_SoundMutex);
    Device();
    // Loading the same path again replaces its bytes.
    g_Loaded[path] = std::move(file);
    return true;
}

bool Platform_PlaySound(const std::string& path) {
    if (path.empty()) return false;
    std::lock_guard<std::recursive_mutex> lock(g_SoundMutex);
    std::vector<uint8_t> read;
    // read is filled only when the path was not preloaded; file then refers to whichever holds the
    // bytes, and samples points into it. The lock keeps g_Loaded unchanged until the copy below is
    // done.
    const auto loaded = g_Loaded.find(path);
    if (loaded == g_Loaded.end() && !Platform_ReadRegularFile(path.c_str(), kLongestWave, &read)) return false;
    const std::vector<uint8_t>& file = loaded != g_Loaded.end() ? loaded->second : read;
    PlatformSoundFormat format;
    const uint8_t* samples = nullptr;
    uint32_t bytes = 0;
    if (!ParseWave(file, &format, &samples, &bytes)) return false;
    PlatformSoundDevice* device = Device();
    if (device == nullptr) return false;
    PlatformSoundBuffer* buffer = device->CreateBuffer(format, bytes, kWaveBuffer, false);
    if (buffer == nullptr) return false;
    void* target = buffer->Lock(0, bytes);
    // The comma runs the copy before Unlock, and only when Lock gave memory.
    const bool ok = target != nullptr && (std::memcpy(target, samples, bytes), buffer->Unlock(0, bytes));
    if (!ok) {
        delete buffer;
        return false;
    }
    // The previous wave buffer is deleted only after the new one is filled, so a failed play
    // leaves the old sound playing.
    delete g_Wave;
    g_Wave = buffer;
    return g_Wave->Play(false);
}

void Platform_StopSound() {
    std::lock_guard<std::recursive_mutex> lock(g_SoundMutex);
    delete g_Wave;
    g_Wave = nullptr;
}

bool Platform_IsSoundPlaying() {
    std::lock_guard<std::recursive_mutex> lock(g_SoundMutex);
    return g_Wave != nullptr && g_Wave->IsPlaying();
}

// The movie sound gets the mutex so its workers lock alongside the wave sound; Device() may be
// null when no device opened, and Create receives it as is.
std::unique_ptr<MovieAudioSink> Platform_CreateMovieSound(const MovieInfo& info) {
    std::lock_guard<std::recursive_mutex> lock(g_SoundMutex);
    return PlatformMovieSound::Create(Device(), info, kStreamBuffer, &g_SoundMutex);
}

// Buffers are freed before the device; g_DeviceTried is reset so a later call opens a device
// again.
void Platform_CloseSound() {
    std::lock_guard<std::recursive_mutex> lock(g_SoundMutex);
    delete g_Wave;
    g_Wave = nullptr;
    g_Loaded.clear();
    g_Device.reset();
    g_DeviceTried = false;
}
