#pragma once
// QVRoute: reads "qvroute.ini" in the current folder, looks up in the
// settings store where its product is installed, and opens the configured
// program there, or the fallback program or document when the product is
// not installed. Then it ends.

// The run's end when the ini file is missing, can't be read or lacks a
// key, or nothing could be opened (after any message): a script or
// desktop that starts the router can tell it failed.
constexpr int kRouterFailed = 1;

// The whole run; 0 when the program or its fallback was started.
int Router_Run();
