#pragma once
// The largest file of each kind that the game reads, each far above what a
// file of its kind holds (the sample's largest are a few hundred KiB). A
// larger file is refused from its size, before any of it is read: no file
// sizes the memory, nor the time, that its reading takes beyond what its
// kind needs. Sound streams and movies are read a piece at a time as they
// play, and need no bound.

#include <cstdint>

// "text.txt": pairs of texts of at most 4,095 characters each.
constexpr uint64_t kLargestTextTable = uint64_t{16} << 20;
// Pictures read whole and decoded: the decoders' largest picture, 4096 x
// 4096 pixels of 32 bits with its mip levels, takes 85 MiB.
constexpr uint64_t kLargestPicture = uint64_t{128} << 20;
// Meshes (".qvm") and vertex-animated meshes (".anb"); an ".anb" file's
// frames are drawn from buffers of at most 256 MiB.
constexpr uint64_t kLargestMesh = uint64_t{256} << 20;
// Motions (".mot"): key tracks of a skeleton's bones.
constexpr uint64_t kLargestMotion = uint64_t{64} << 20;
// A sound held whole in its buffer: over six minutes of 44.1 kHz stereo.
constexpr uint64_t kLargestWholeSound = uint64_t{64} << 20;
// Actor files: levels, globals and saved worlds. A world of as many actors
// as a load takes saves to far less (a few hundred bytes an actor).
constexpr uint64_t kLargestActorFile = uint64_t{1} << 30;
// The resource library: at most 7,000 items, with their names and groups.
constexpr uint64_t kLargestLibrary = uint64_t{64} << 20;
