#pragma once
// The command line the tools share: --help or -h prints the usage on
// standard output and ends with 0; an option the tool does not know, or an
// argument missing, prints it on standard error and ends with 2, before
// anything is written.

#include <cstdio>
#include <cstring>

// True when an argument asks for the usage.
inline bool Tool_AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

// An option ("-x", "--name=value") rather than a folder or a number: a
// folder named so would be taken for a mistyped option.
inline bool Tool_IsOption(const char* argument) { return argument[0] == '-' && argument[1] != '\0'; }

// Prints the usage where it belongs; the tool's exit status.
inline int Tool_Usage(const char* usage, bool asked) {
    std::fputs(usage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}
