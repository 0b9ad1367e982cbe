/*
 * Starts programs, or hands other targets to xdg-open, through posix_spawn, without waiting for
 * them. Platform_ShellOpen sends an address to the opener. Otherwise it makes the name absolute
 * against folder, then runs an executable regular file with the split parameters, sends any other
 * existing path to the opener, and tries a bare name on PATH. Each started process id is kept in
 * g_Started and reaped without blocking at the start of the next Platform_ShellOpen call.
 */
#include "platform/shell/ShellOpen.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace {

// Programs started earlier, reaped as they end so none lingers.
std::vector<pid_t> g_Started;

// waitpid with WNOHANG returns 0 while the child still runs; any other result (ended and reaped,
// or an error) drops the id.
void ReapEnded() {
    std::erase_if(g_Started, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool IsProgram(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// argv points into program and arguments, which outlive the spawn call. A non-empty folder is
// entered by the child before it runs the program.
bool Spawn(const std::string& program, bool searchPath, const std::vector<std::string>& arguments,
           const std::string& folder, std::string* error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int result = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                                  : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number rather than setting errno; ENOENT from a PATH search is
    // reported as not found.
    if (result != 0) {
        if (error != nullptr) {
            *error = result == ENOENT && searchPath ? program + " was not found"
                                                    : program + " could not be started (" + std::strerror(result) + ")";
        }
        return false;
    }
    // Kept so ReapEnded can collect it later.
    g_Started.push_back(pid);
    return true;
}

// Documents, folders and addresses open with the desktop's opener.
bool OpenWithDesktop(const std::string& target, const std::string& folder, std::string* error) {
    // Only a failure to start xdg-open is seen here; what xdg-open does afterwards is not checked.
    if (Spawn("xdg-open", true, {target}, folder, error)) return true;
    if (error != nullptr) *error = "there is no program to open it with: " + *error;
    return false;
}

}  // namespace

// A quote toggles quoting, is dropped, and marks an argument even when nothing else is in it: a
// b"c d" gives a and "bc d", and "" gives one empty argument.
std::vector<std::string> Platform_SplitParameters(const std::string& parameters) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false, quoted = false;
    for (char c : parameters) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(current);
    return arguments;
}

// colon < 2 rejects one-letter schemes, so C:\file stays a file name. Example: "mailto:x" has its
// colon at 6 with only letters before it, so it is an address.
bool Platform_IsAddress(const std::string& name) {
    const size_t colon = name.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = name[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool Platform_ShellOpen(const std::string& file, const std::string& parameters, const std::string& folder,
                        std::string* error) {
    ReapEnded();
    if (file.empty()) {
        if (error != nullptr) *error = "there is nothing to open";
        return false;
    }
    if (Platform_IsAddress(file)) return OpenWithDesktop(file, folder, error);
    // A relative name counts from the folder the program is started in; it
    // is made absolute, since the start changes folder before it runs.
    std::string located = !folder.empty() && file[0] != '/' ? folder + "/" + file : file;
    // absolute resolves a name that is still relative against the current folder; lexically_normal
    // folds "." and ".." without touching the disk. On error the joined name is kept as it is.
    std::error_code absoluteError;
    const std::filesystem::path absolute = std::filesystem::absolute(located, absoluteError);
    if (!absoluteError) located = absolute.lexically_normal().string();
    // An executable regular file runs directly, with no PATH search.
    if (IsProgram(located)) return Spawn(located, false, Platform_SplitParameters(parameters), folder, error);
    if (Exists(located)) return OpenWithDesktop(located, folder, error);
    // A bare name that is nothing here is searched on PATH; a name with a slash that does not
    // exist fails.
    if (file.find('/') == std::string::npos) return Spawn(file, true, Platform_SplitParameters(parameters), folder, error);
    if (error != nullptr) *error = "there is no such file or folder";
    return false;
}
