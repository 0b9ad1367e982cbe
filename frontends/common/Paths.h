#pragma once
// File names as the front ends' files write them ("shellmedia\menu.bmp")
// and the files on this disk.

#include <cstdint>
#include <cstdio>
#include <string>

// '\' is a folder separator, and a folder or file that does not exist as
// written is found whatever its case. An address ("http://...",
// "mailto:...") names no file: it stays as written.
std::string Frontend_DiskPath(const std::string& name);
// Opens the file a name gives for reading its bytes (text files keep their
// line ends: the tokenizer drops a carriage return); null when it is not a
// file that can be read, or holds more than largest bytes (when largest is
// not 0), with why in *why.
std::FILE* Frontend_OpenFile(const std::string& name, std::string* why = nullptr, uint64_t largest = 0);
// The most bytes a menu description, a button file or the router's ini
// file may hold: they are a few dozen short lines, read whole into memory.
constexpr uint64_t kFrontendTextLargest = 1 << 20;
