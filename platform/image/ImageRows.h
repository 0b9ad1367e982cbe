#pragma once
// The rows of a picture as a decoder delivers them, stored into level 0 at
// the picture's own size or reduced by a power of two for what the texture
// needs (Image.h, ImageNeed): a stored pixel is then the rounded mean of the
// block of picture pixels it covers, as a shrink to that size averages them.
// Rows come one direction (top first or bottom first), each once; picture
// memory is only the level's, whatever the picture's size. What the rows
// went through is added to the thread's image work as they come (Image.h).

#include "platform/image/Image.h"

#include <cstdint>
#include <vector>

class ImageRows {
public:
    // Level 0 of width x height pixels (rows the decoder never delivers
    // stay 0), its words counted as cleared. Stopped() tells whether the
    // decode was told to stop meanwhile.
    ImageRows(uint32_t width, uint32_t height, ImageNeed need, ImageLevel* level);

    // Where the decoder writes picture row y: width ARGB pixels.
    uint32_t* Row(uint32_t y);
    // Row y is written; false when the decode is to stop (kImageStopped).
    bool Done(uint32_t y);
    // The last block of rows is stored; call once after the last row. False
    // when the decode is to stop.
    bool Finish();
    bool Stopped() const { return m_Stopped; }

    uint32_t Factor() const { return m_Factor; }

private:
    bool StoreBlock();

    ImageLevel* m_Level;
    uint32_t m_Width;
    uint32_t m_Factor = 1;
    std::vector<uint32_t> m_Row;
    // Channel sums of the block row being gathered: four per stored pixel.
    std::vector<uint64_t> m_Sums;
    uint32_t m_Block = UINT32_MAX;  // the stored row being gathered
    uint32_t m_RowsInBlock = 0;
    bool m_Stopped = false;
};

// Makes room for count pixels, cleared a megabyte at a time, each piece
// counted as it is cleared (the largest picture's level takes 64 MB, which
// a loaded machine clears in no short time): false when told to stop.
bool Image_ClearPixels(std::vector<uint32_t>* pixels, size_t count);

// The power of two a picture may be reduced by for a need (1: none).
uint32_t Image_ReductionFactor(uint32_t width, uint32_t height, ImageNeed need);
