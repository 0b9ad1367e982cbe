#include "tools/content/MenuPictures.h"

#include "services/library/LibraryItem.h"
#include "tools/content/ImageWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// A texture item kept at its file's size and format.
constexpr uint32_t kOwnSizeAndFormat = 4;

struct Picture {
    std::string name;  // the material's name; the file is the name with ".tga"
    uint32_t width, height;
    std::function<uint32_t(uint32_t x, uint32_t y)> pixel;  // in pixels, rows from the top
    bool blended;
};

uint32_t Argb(float a, float r, float g, float b) {
    const auto c = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Pixels from the nearest edge of a width x height picture.
uint32_t EdgeDistance(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return std::min({x, y, width - 1 - x, height - 1 - y});
}

// A plate: a rim of `rim` pixels in one colour around a fill in another;
// the outermost pixel of each corner is left clear, so the plate reads as
// rounded.
uint32_t Plate(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t rim, uint32_t rimColour,
               uint32_t fillColour) {
    const bool cornerX = x == 0 || x == width - 1, cornerY = y == 0 || y == height - 1;
    if (cornerX && cornerY) return 0;
    return EdgeDistance(x, y, width, height) < rim ? rimColour : fillColour;
}

// A plate's picture, blended by its alpha.
Picture PlatePicture(const char* name, uint32_t width, uint32_t height, uint32_t rim, uint32_t rimColour,
                     uint32_t fillColour) {
    return {name, width, height,
            [=](uint32_t x, uint32_t y) { return Plate(x, y, width, height, rim, rimColour, fillColour); }, true};
}

// Deep blue at the top to near black at the bottom, with faint diagonal
// bands, behind the main menu.
uint32_t Backdrop(uint32_t x, uint32_t y) {
    const float t = static_cast<float>(y) / 127.0f;
    const float band = ((x + y) / 8) % 2 == 0 ? 0.02f : 0.0f;
    return Argb(1.0f, 0.11f - 0.08f * t + band, 0.18f - 0.14f * t + band, 0.36f - 0.28f * t + band);
}

// A white arrow with a black rim whose tip is the hot spot.
uint32_t Cursor(uint32_t x, uint32_t y) {
    const int px = static_cast<int>(x) - static_cast<int>(kMenuCursorHotSpot);
    const int py = static_cast<int>(y) - static_cast<int>(kMenuCursorHotSpot);
    constexpr int kLength = 22;
    if (px < 0 || py < 0 || py >= kLength) return 0;
    const int width = py / 2 + 1;
    if (px > width) return 0;
    const bool rim = px == 0 || px == width || py == kLength - 1;
    return rim ? Argb(1.0f, 0.0f, 0.0f, 0.0f) : Argb(1.0f, 1.0f, 1.0f, 1.0f);
}

// A saved mission's picture: a room in the mission's own colour (its
// walls, a lighter floor) with one pale column for each mission number.
uint32_t Mission(uint32_t x, uint32_t y, uint32_t mission) {
    const float hue = static_cast<float>(mission) * 2.1f;
    const float r = 0.55f + 0.35f * std::cos(hue), g = 0.45f + 0.3f * std::cos(hue - 2.1f),
                b = 0.45f + 0.35f * std::cos(hue + 2.1f);
    if (EdgeDistance(x, y, 64, 40) < 2) return Argb(1.0f, 0.9f, 0.85f, 0.6f);
    for (uint32_t column = 0; column < mission && column < 6; ++column) {
        const uint32_t left = 10 + column * 8;
        if (x >= left && x < left + 4 && y >= 8 && y < 30) return Argb(1.0f, 0.92f, 0.92f, 0.88f);
    }
    if (y >= 28) return Argb(1.0f, r * 0.6f + 0.3f, g * 0.6f + 0.3f, b * 0.6f + 0.3f);
    return Argb(1.0f, r * 0.7f, g * 0.7f, b * 0.7f);
}

std::vector<Picture> Pictures(uint32_t missions) {
    const uint32_t clear = 0;
    std::vector<Picture> pictures = {
        {kMenuBackdrop, 128, 128, Backdrop, false},
        PlatePicture(kMenuPlate, 128, 32, 2, Argb(1.0f, 0.55f, 0.65f, 0.95f), Argb(0.85f, 0.1f, 0.15f, 0.35f)),
        PlatePicture(kMenuGlow, 128, 32, 3, Argb(1.0f, 1.0f, 0.8f, 0.3f), Argb(0.15f, 1.0f, 0.85f, 0.4f)),
        // Opaque: a dialog stands over the page beneath it (the yes/no box
        // over the save slots' pictures), which must not show through.
        PlatePicture(kMenuDialog, 64, 64, 2, Argb(1.0f, 0.7f, 0.75f, 0.9f), Argb(1.0f, 0.05f, 0.07f, 0.15f)),
        PlatePicture(kMenuKeyFrame, 128, 24, 1, Argb(1.0f, 0.75f, 0.75f, 0.8f), Argb(0.5f, 0.0f, 0.0f, 0.05f)),
        PlatePicture(kMenuKeyWait, 128, 24, 2, Argb(1.0f, 1.0f, 0.55f, 0.15f), Argb(0.35f, 1.0f, 0.55f, 0.15f)),
        {kMenuCursor, 32, 32, Cursor, true},
        // An empty slot: a dashed grey outline round a dark window.
        {kMenuSaveSlot, 64, 40,
         [](uint32_t x, uint32_t y) {
             const uint32_t edge = EdgeDistance(x, y, 64, 40);
             if (edge == 0) return ((x + y) / 4) % 2 == 0 ? Argb(1.0f, 0.6f, 0.6f, 0.65f) : clear;
             return Argb(0.6f, 0.05f, 0.05f, 0.1f);
         },
         true},
    };
    for (uint32_t mission = 1; mission <= missions; ++mission) {
        char name[32];
        std::snprintf(name, sizeof name, "%s_%02u", kMenuSaveSlot, mission);
        pictures.push_back({name, 64, 40, [mission](uint32_t x, uint32_t y) { return Mission(x, y, mission); }, false});
    }
    return pictures;
}

}  // namespace

bool MenuPictures_Add(LibraryFile& library, const std::filesystem::path& dataFolder, uint32_t missions,
                      const MenuPictureIds& ids) {
    const std::vector<Picture> pictures = Pictures(missions);
    for (uint32_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        std::vector<uint32_t> pixels(size_t{p.width} * p.height);
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) pixels[size_t{y} * p.width + x] = p.pixel(x, y);
        const std::string file = p.name + ".tga";
        if (!ImageWriter_Save((dataFolder / file).string(), ImageWriter_Tga(pixels.data(), p.width, p.height, TgaWriteOptions{})))
            return false;
        // Drawn at their size or stretched over a plate: sharp whatever the
        // texture options ask of the level's textures, one level, no mips
        // to blur them.
        CQVTextureItem* texture = library.AddTexture(ids.firstTexture + i, p.name, file, p.width, p.height);
        CQVMaterialItem* material = library.AddMaterial(ids.firstMaterial + i, p.name, {ids.firstTexture + i});
        // An id taken already: the library keeps why and writes nothing.
        if (texture == nullptr || material == nullptr) return false;
        texture->textureType = kOwnSizeAndFormat;
        texture->mipLevels = 1;
        material->material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        material->stateFlagB = 1;  // unlit: a quad shows its texture times its colour
        if (p.blended) material->blendIndex = 1;  // the texture's alpha
    }
    CQVFontItem* title = library.AddFont(ids.titleFont, kMenuTitleFont, "DejaVu Sans", 30);
    if (title == nullptr) return false;
    title->flags = 1;  // bold
    return library.AddFont(ids.labelFont, kMenuLabelFont, "DejaVu Sans", 18) != nullptr;
}
