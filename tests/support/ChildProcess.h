#pragma once
// Starting one of the build's programs as a player would (the game in its
// data folder) and waiting for it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Starts a program of the build (from QV_BIN_DIR) with these arguments, in
// folder when one is given, its standard error into the file errors when one
// is given, with env as its environment (this process's by default); its
// pid, or -1 when it could not be started.
inline pid_t StartProgram(const std::string& program, std::vector<std::string> arguments,
                          const std::filesystem::path& folder = {}, const std::filesystem::path& errors = {},
                          char* const* env = environ) {
    const char* bin = std::getenv("QV_BIN_DIR");
    const std::string binary = std::string(bin ? bin : ".") + "/" + program;
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (!errors.empty()) posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Exit status of the child (128 + signal when killed), or -1 while it is
// still running after the timeout. A reaped child's pid is set to -1.
inline int WaitChildExit(pid_t& pid, int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// Waits until the child has its own handler for the signal (the signal is
// among those its /proc status says it catches), so that a signal sent then
// is served by the program, not ended by the default action; false when
// the child ended first (it is left to be waited for) or did not set one
// within timeoutMs, which only a hung run reaches.
inline bool WaitUntilCaught(pid_t pid, int signal, int timeoutMs) {
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        if (std::FILE* file = std::fopen(status.c_str(), "r")) {
            char line[256];
            unsigned long long caught = 0;
            bool found = false;
            while (!found && std::fgets(line, sizeof line, file) != nullptr)
                found = std::sscanf(line, "SigCgt: %llx", &caught) == 1;
            std::fclose(file);
            if (found && (caught >> (signal - 1) & 1) != 0) return true;
        }
        // Ended (left for the caller to reap)?
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// This process's environment with changes, for StartProgram: "NAME=value"
// sets NAME, a bare "NAME" leaves it out.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::vector<std::string>& changes) {
        const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
        for (char** e = environ; *e != nullptr; ++e) {
            bool changed = false;
            for (const std::string& change : changes) changed = changed || nameOf(change) == nameOf(*e);
            if (!changed) m_Entries.emplace_back(*e);
        }
        for (const std::string& change : changes) {
            if (change.find('=') != std::string::npos) m_Entries.push_back(change);
        }
        for (std::string& entry : m_Entries) m_Pointers.push_back(entry.data());
        m_Pointers.push_back(nullptr);
    }
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;
    char* const* Get() const { return m_Pointers.data(); }

private:
    std::vector<std::string> m_Entries;
    std::vector<char*> m_Pointers;
};
