#pragma once
// The files the programs read: the game's data, init.txt, the front ends'
// menus, pictures, cursors, sounds and movies, the settings store, fonts.
// Only a regular file is one. A name that stands for a pipe, a device or a
// folder is refused at its opening, without waiting on it: a pipe's opening
// waits for a writer, and a device's reads may never end. A reader that
// takes a file whole bounds what it takes by the kind of file it reads, so
// that no file sizes the memory it is read into beyond what its kind needs.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The regular file at path (a name on this disk) opened for reading, or
// null: for anything else (errno EINVAL), for a file of more than largest
// bytes when largest is not 0 (errno EFBIG), and for a file that cannot be
// opened (errno says why). *why, when given, says why for the user: "no such
// file", "a named pipe, not a file", "larger than 1048576 bytes" ...
std::FILE* Platform_OpenRegularFile(const char* path, std::string* why = nullptr, uint64_t largest = 0);

// What a reader that refuses a file for its size says of it: "larger than
// 1048576 bytes".
std::string Platform_LargerThanText(uint64_t largest);

// The whole of a regular file of at most largest bytes, in bytes; false,
// with why, as for the opening. A file that grows past largest while it is
// read is refused as well.
bool Platform_ReadRegularFile(const char* path, uint64_t largest, std::vector<uint8_t>* bytes,
                              std::string* why = nullptr);
