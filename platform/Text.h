#pragma once
// Text encodings: the game's texts are Windows-1252; the toolkits take UTF-8.

#include <cstdint>
#include <string>

std::string Text_Cp1252ToUtf8(const std::string& text);
// The Unicode code point of one Windows-1252 byte; U+FFFD for the five bytes without a character.
uint32_t Text_Cp1252CodePoint(unsigned char byte);

// The text as a terminal shows it harmlessly and readably: valid UTF-8 stays
// as it is, while control characters (C0, DEL, and the C1 range U+0080 to
// U+009F, whose CSI starts a terminal command as ESC [ does), the
// bidirectional controls and marks (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069, which reorder what is shown around them) and
// every byte that is not part of valid UTF-8 (a raw 0x9B is the terminal's
// CSI too) are written as \xHH, byte by byte. With keepLineFeeds a line
// feed stays, for messages of several lines.
std::string Text_Printable(const std::string& text, bool keepLineFeeds = false);

// A name or other text that stands inside a message of several lines: C0
// control characters (the line feed and carriage return among them) and
// DEL written as \xHH, every other byte kept, so that the message can still
// be converted from its encoding and made printable as a whole afterwards
// (Text_Printable with keepLineFeeds) without a line feed of the name
// passing for one of the message's own lines.
std::string Text_EscapeControls(const std::string& text);
