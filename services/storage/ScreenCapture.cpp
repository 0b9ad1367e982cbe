/*
 * Keeps a scaled copy of the device's back buffer as the storage service's screen capture, held in
 * the one CQVStorage state. Screen_CaptureBackBuffer fetches the back buffer and refuses sizes
 * larger than it. It reuses or remakes the image at the asked size, filling a new one with 0xFF,
 * then bilinearly scales the locked surface into its B, G, R bytes. Screen_SaveCapture writes the
 * held image as TGA, Screen_GetCapture exposes it and Screen_Reset drops it; capture and save both
 * report their bytes to Work_AddBytes.
 */
#include "services/storage/ScreenCapture.h"

#include "kernel/base/Work.h"
#include "services/graphics/Graphics.h"
#include "services/storage/SaveStorage.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<ImageBuffer>& Capture() { return CQVStorage::Get().State().capture; }

// Positions are fixed point with 15 fraction bits.
constexpr int64_t kOne = 32768;

struct Color3 {
    int64_t blue, green, red;
};

// Brings one pixel to the 0 to 255 range: R5G6B5 scales its 5, 6 and 5 bits by 8, 4 and 8, the
// 1555 formats scale 5 bits each by 8 and skip the top bit, and any other format is read as 4
// bytes with B, G, R first. R5G6B5 white 0xFFFF gives blue 248, green 252, red 248.
Color3 ReadSource(const uint8_t* row, int64_t x, D3DFORMAT format) {
    uint16_t v = 0;
    switch (format) {
    case D3DFMT_R5G6B5:
        std::memcpy(&v, row + x * 2, 2);
        return Color3{(v & 31) * 8, ((v >> 5) & 63) * 4, (v >> 11) * 8};
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        std::memcpy(&v, row + x * 2, 2);
        return Color3{(v & 31) * 8, ((v >> 5) & 31) * 8, ((v >> 10) & 31) * 8};
    default:
        return Color3{row[x * 4], row[x * 4 + 1], row[x * 4 + 2]};
    }
}

// Bilinear scaling of the locked source into the image's B, G, R bytes; the
// alpha bytes stay as they are.
void ScaleInto(ImageBuffer* image, const uint8_t* source, int64_t sourcePitch, int64_t sourceWidth,
               int64_t sourceHeight, D3DFORMAT format) {
    // The source distance per output pixel in 1/32768 units; for 640 source pixels into 160 it is
    // 640 * 32768 / 160 = 131072, four pixels.
    const int64_t stepX = sourceWidth * kOne / image->width;
    const int64_t stepY = sourceHeight * kOne / image->height;
    for (int64_t y = 0; y < image->height; ++y) {
        const int64_t qy = y * stepY;
        // The row is clamped to sourceHeight - 2 so that row1 stays inside the surface; this needs
        // at least two rows, which the caller checks.
        const int64_t sy = std::min(qy / kOne, sourceHeight - 2), ty = qy % kOne;
        const uint8_t* row0 = source + sy * sourcePitch;
        const uint8_t* row1 = row0 + sourcePitch;
        uint8_t* out = image->pixels.get() + y * image->pitch;
        for (int64_t x = 0; x < image->width; ++x, out += 4) {
            const int64_t qx = x * stepX;
            const int64_t sx = std::min(qx / kOne, sourceWidth - 2), tx = qx % kOne;
            const Color3 p00 = ReadSource(row0, sx, format), p01 = ReadSource(row0, sx + 1, format);
            const Color3 p10 = ReadSource(row1, sx, format), p11 = ReadSource(row1, sx + 1, format);
            // The four weights always add up to kOne. At tx = ty = 16384, a half, w11 = 8192, w10
            // = 8192, w01 = 8192 and w00 = 32768 - 32768 + 8192 = 8192, so each corner counts a
            // quarter.
            const int64_t w11 = ty * tx / kOne, w10 = ty - w11, w01 = tx - w11, w00 = kOne - tx - ty + w11;
            out[0] = static_cast<uint8_t>((p00.blue * w00 + p01.blue * w01 + p10.blue * w10 + p11.blue * w11) / kOne);
            out[1] = static_cast<uint8_t>((p00.green * w00 + p01.green * w01 + p10.green * w10 + p11.green * w11) / kOne);
            out[2] = static_cast<uint8_t>((p00.red * w00 + p01.red * w01 + p10.red * w10 + p11.red * w11) / kOne);
        }
    }
}

}  // namespace

void Screen_CaptureBackBuffer(int32_t width, int32_t height) {
    std::unique_ptr<ImageBuffer>& capture = Capture();
    // Sizes of zero or less return before the device is touched, and any earlier capture stays.
    if (width <= 0 || height <= 0) return;
    CQVGraphics* graphics = CQVGraphics::GetInstance();
    PlatformDevice* device = graphics != nullptr ? graphics->GetDevice() : nullptr;
    PlatformSurface* surface = nullptr;
    if (device == nullptr || !Succeeded(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface))) return;
    D3DSURFACE_DESC desc{};
    // A capture samples the back buffer: a larger one could hold nothing
    // more, only more memory and a larger file, so it is refused.
    if (!Succeeded(surface->GetDesc(&desc)) || static_cast<uint32_t>(width) > desc.Width ||
        static_cast<uint32_t>(height) > desc.Height) {
        surface->Release();
        return;
    }
    // A capture of the same size is reused, so its alpha bytes keep what they held.
    if (capture && (capture->GetWidth() != width || capture->GetHeight() != height))
        capture.reset();
    if (!capture) {
        auto image = std::make_unique<ImageBuffer>();
        if (!image->Create(width, height, 32)) {
            surface->Release();
            return;
        }
        // Alpha is never written by ScaleInto, so it stays 255, and if the lock below fails the
        // new capture is all white.
        std::memset(image->pixels.get(), 0xFF, static_cast<size_t>(image->size));
        capture = std::move(image);
    }
    // The back buffer read and the capture scaled from it.
    Work_AddBytes(uint64_t{desc.Width} * desc.Height * 4 + static_cast<uint64_t>(capture->size));
    D3DLOCKED_RECT locked{};
    // ScaleInto reads two rows and two columns, so a back buffer smaller than 2 is not scaled and
    // the capture keeps its old or white bytes.
    if (desc.Width >= 2 && desc.Height >= 2 && Succeeded(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        ScaleInto(capture.get(), static_cast<const uint8_t*>(locked.pBits), locked.Pitch, desc.Width,
                  desc.Height, desc.Format);
        surface->UnlockRect();
    }
    surface->Release();
}

// With no capture, returns 0 and writes nothing; otherwise returns what WriteTga returns.
int Screen_SaveCapture(const char* fileName) {
    if (!Capture()) return 0;
    Work_AddBytes(static_cast<uint64_t>(Capture()->size));
    return Capture()->WriteTga(fileName);
}

const ImageBuffer* Screen_GetCapture() { return Capture().get(); }

void Screen_Reset() { Capture().reset(); }
