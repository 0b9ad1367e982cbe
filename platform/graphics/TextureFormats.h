#pragma once
// How each texture and surface format is laid out in memory, turned to and
// from 32-bit ARGB, and handed to GL.

#include "platform/graphics/D3D8Types.h"

#include <cstddef>

class PlatformTexture;

// One texel or 4x4 block of a format to and from ARGB. A block codec reads
// and writes 16 texels, rows of four, top first: the encoder's rows are
// packed, the decoder's stride texels apart (so a block expands straight
// into the level's rows).
using TexelDecode = void (*)(const uint8_t* in, uint32_t* argb, size_t stride);
using TexelEncode = void (*)(const uint32_t* argb, uint8_t* out);

struct TextureFormatInfo {
    D3DFORMAT format;
    uint32_t bytesPerBlock;  // bytes per pixel, or per 4x4 block when blockSize is 4
    uint32_t blockSize;
    uint32_t glInternal, glFormat, glType;  // the layout GL holds or, for blocks, the compressed format
    int32_t swizzle[4];      // GL swizzle of r, g, b, a (all 0: keep the default)
    TexelDecode decode;
    TexelEncode encode;
    bool premultiplied;      // colour is stored multiplied by alpha
};

// Null for a format the device cannot hold.
const TextureFormatInfo* TextureFormat_Find(D3DFORMAT format);

// Bytes of one row of a level (a row of blocks for block formats), and its rows.
uint32_t TextureFormat_Pitch(const TextureFormatInfo& info, uint32_t width);
uint32_t TextureFormat_Rows(const TextureFormatInfo& info, uint32_t height);

// What the encoder went through on this thread since it began, for the
// work its callers count: the texels it converted to a format, and those of
// them it packed into blocks. It adds to them a row (or a row of blocks) at
// a time and then reports progress (platform/Progress.h).
struct TextureEncodeWork {
    uint64_t texels = 0;
    uint64_t texelsPacked = 0;
};
TextureEncodeWork TextureFormat_WorkDone();

// Whole surfaces between ARGB rows (top first, width apart) and a format.
// Encoding premultiplies the colour of formats that store it so unless
// premultiplied says the pixels already are. For block formats, expanded
// (when given) receives the texels the written blocks decode to, width apart.
// False when a report answered stop: the rows after it are not written.
bool TextureFormat_Encode(const TextureFormatInfo& info, const uint32_t* argb, uint32_t width, uint32_t height,
                          uint8_t* out, uint32_t pitch, bool premultiplied, uint32_t* expanded = nullptr);
void TextureFormat_Decode(const TextureFormatInfo& info, const uint8_t* bits, uint32_t pitch, uint32_t width,
                          uint32_t height, uint32_t* argb);

// Halves a level with a box filter: each texel of the smaller level is the
// rounded mean of the (up to) 2x2 texels it covers.
void TextureFormat_Downsample(const uint32_t* argb, uint32_t width, uint32_t height, uint32_t* out,
                              uint32_t outWidth, uint32_t outHeight);

// Adds area (texels) to a level's written rectangle, what its next upload sends.
void TextureFormat_MarkWritten(RECT* written, const RECT& area);
// Sends what was written into a level's CPU copy since its last upload to
// its GL texture: the whole level the first time, then only the written
// rectangle (whole rows of blocks for block formats). The texture is bound
// for the call. Compressed levels go as blocks when the texture is held
// compressed, else as decoded texels; expanded, when given, holds those
// texels for the whole level already (width apart).
void TextureFormat_Upload(PlatformTexture& texture, uint32_t level, const uint32_t* expanded = nullptr);
