#pragma once
// Modal message boxes with an OK button. Without a display to show them on
// (no desktop session, or the offscreen and dummy drivers of headless runs)
// the caption and text go to standard error instead, so nothing waits for
// a click that cannot come; there, what is not printable text (a control
// character of a name read from a file) is written escaped, as \xHH.

#include "platform/Messages.h"

#include <string>

enum PlatformMessageIcon { MESSAGE_ICON_NONE, MESSAGE_ICON_ERROR, MESSAGE_ICON_EXCLAMATION };

// Text and caption are Windows-1252, lines split at line feeds. Returns
// once the box is closed. A termination signal closes the box (and a quit
// already asked for shows none): the text then goes to standard error and
// the request stays for the program's loop.
void Platform_MessageBox(HWND parent, const std::string& text, const std::string& caption,
                         PlatformMessageIcon icon = MESSAGE_ICON_NONE);
