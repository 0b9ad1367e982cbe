/*
 * Loads cursor and window-icon pictures from files and hands them to SDL. Each load reads the file
 * under a size cap and decodes the picture nearest the asked size. A cursor turns that picture
 * into an SDL colour cursor at once, while an icon keeps the decoded picture and builds a surface
 * each time it is set on a window. g_Current records the cursor last set, so destroying that
 * cursor first falls back to the default one.
 */
#include "platform/shell/Cursor.h"

#include "platform/File.h"
#include "platform/Window.h"
#include "platform/image/IconReader.h"

#include <SDL2/SDL.h>

#include <vector>

struct PlatformCursor {
    SDL_Cursor* sdl = nullptr;
};

struct PlatformIcon {
    IconPicture picture;
};

namespace {

// Cursor last passed to Platform_SetCursor, possibly null; only compared and returned here, never
// freed.
PlatformCursor* g_Current = nullptr;

// Cursor and icon files hold a few small pictures (the largest a desktop
// shows is 256 x 256 pixels, a quarter of a megabyte); a file many times
// that size is no cursor or icon.
constexpr uint64_t kLargestPictureFile = 4 << 20;

bool ReadPicture(const std::string& path, int size, IconPicture* picture, std::string* why) {
    std::vector<uint8_t> bytes;
    std::string error;
    // Both steps write into the same error, so *why gets the reason of whichever step failed
    // first; why may be null.
    if (!Platform_ReadRegularFile(path.c_str(), kLargestPictureFile, &bytes, &error) ||
        !Image_DecodeIcon(bytes.data(), bytes.size(), static_cast<uint32_t>(size), picture, &error)) {
        if (why != nullptr) *why = error;
        return false;
    }
    return true;
}

// The surface borrows picture's pixels, with rows of width * 4 bytes, so the picture must outlive
// it; each caller frees the surface before returning.
SDL_Surface* MakeSurface(IconPicture& picture) {
    return SDL_CreateRGBSurfaceWithFormatFrom(picture.pixels.data(), static_cast<int>(picture.width),
                                              static_cast<int>(picture.height), 32,
                                              static_cast<int>(picture.width * 4), SDL_PIXELFORMAT_ARGB8888);
}

}  // namespace

PlatformCursor* Platform_LoadCursorFile(const std::string& path, int size, std::string* why) {
    IconPicture picture;
    if (!ReadPicture(path, size, &picture, why)) return nullptr;
    auto* cursor = new PlatformCursor();
    // Drivers without a pointer (headless runs) make no toolkit cursor; the
    // cursor still counts as loaded.
    if (SDL_Surface* surface = MakeSurface(picture)) {
        cursor->sdl = SDL_CreateColorCursor(surface, static_cast<int>(picture.hotspotX), static_cast<int>(picture.hotspotY));
        SDL_FreeSurface(surface);
    }
    return cursor;
}

void Platform_DestroyCursor(PlatformCursor* cursor) {
    if (cursor == nullptr) return;
    // Resetting first keeps SDL from still showing a cursor that is about to be freed.
    if (g_Current == cursor) Platform_SetCursor(nullptr);
    if (cursor->sdl != nullptr) SDL_FreeCursor(cursor->sdl);
    delete cursor;
}

void Platform_SetCursor(PlatformCursor* cursor) {
    g_Current = cursor;
    // A null cursor, or one loaded without an SDL cursor, shows the default arrow.
    SDL_Cursor* sdl = cursor != nullptr && cursor->sdl != nullptr ? cursor->sdl : SDL_GetDefaultCursor();
    if (sdl != nullptr) SDL_SetCursor(sdl);
}

PlatformCursor* Platform_GetCursor() { return g_Current; }

PlatformIcon* Platform_LoadIconFile(const std::string& path, int size, std::string* why) {
    auto* icon = new PlatformIcon();
    if (!ReadPicture(path, size, &icon->picture, why)) {
        delete icon;
        return nullptr;
    }
    return icon;
}

void Platform_DestroyIcon(PlatformIcon* icon) { delete icon; }

void Platform_SetWindowIcon(HWND window, PlatformIcon* icon) {
    SDL_Window* sdl = static_cast<SDL_Window*>(Platform_GetNativeWindow(window));
    // Without a native window or an icon, the window keeps the icon it had.
    if (sdl == nullptr || icon == nullptr) return;
    if (SDL_Surface* surface = MakeSurface(icon->picture)) {
        SDL_SetWindowIcon(sdl, surface);
        SDL_FreeSurface(surface);
    }
}
