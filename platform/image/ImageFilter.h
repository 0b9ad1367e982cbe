#pragma once
// Scaling of ARGB pixels (rows top first) for texture sizes and mip chains.
//
// Both filters make their result a row at a time and add what each row went
// through to the thread's image work (Image.h): the source pixels read (the
// values a scale's first pass made, for its second), and the words of the
// result made room for and written. They report progress after each row;
// told to stop, they give no pixels.

#include <cstdint>
#include <vector>

// The pixels at another size: a target pixel averages the source area it
// covers when shrinking, and blends the nearest source pixels when growing.
// Empty when a report said stop.
std::vector<uint32_t> Image_Resize(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t newWidth,
                                   uint32_t newHeight);

// The next mip level: half the width and height (at least 1), each pixel
// the mean of the 2x2 it covers (the device's box filter). Empty when a
// report said stop.
std::vector<uint32_t> Image_NextMip(const uint32_t* pixels, uint32_t width, uint32_t height);
