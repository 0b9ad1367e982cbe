#pragma once
// The desktop's "open" verb: starts a program, or opens a document, folder
// or address with the desktop's opener (xdg-open), without waiting for it.

#include <string>
#include <vector>

// An address rather than a file name: a scheme of two or more letters,
// digits, '+', '-' or '.' (a letter first) and a colon, as in "http://...",
// "https://..." or "mailto:..." (a drive letter such as "C:" is no scheme).
bool Platform_IsAddress(const std::string& name);

// file is a name on this disk or an address. A file that can be run
// starts with the parameters as its arguments; a name without a folder
// part that is no file here is looked up on PATH; other files, folders and
// addresses (as they are) go to xdg-open. The program starts in folder
// when one is given, else in the current folder. False when nothing could
// be started (a file that does not exist, a program or xdg-open missing or
// refused), with why in *error.
bool Platform_ShellOpen(const std::string& file, const std::string& parameters, const std::string& folder,
                        std::string* error = nullptr);

// Parameters as arguments: split at blanks and tabs, a stretch between
// double quotes kept in one argument (the quotes dropped).
std::vector<std::string> Platform_SplitParameters(const std::string& parameters);
