/*
 * Maps registry-style key paths to files under the user's configuration folder and reads and
 * writes their name=value lines. SettingsStore_KeyFile turns a path into a file name, and every
 * public call starts from it; an empty result stops the call. Reads parse the whole file through
 * ReadValues and ParseLine into an ordered list. Writes read that list, change or append one
 * entry, serialize it again with Escape and hand the bytes to ReplaceFile. A write needs the key's
 * file to exist already, which SettingsStore_CreateKey provides.
 */
#include "platform/shell/SettingsStore.h"

#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// A key's file holds a few short values; the store writes none larger than
// this, and reads none: a file in a key's place that is larger (or is no
// regular file: a pipe, a device) is none of its keys.
constexpr uint64_t kLargestKeyFile = 1 << 20;

// Only A to Z fold, so bytes above 127 (Windows-1252 letters) compare exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Sizes first, then byte by byte under LowerAscii: "Width" matches "WIDTH" but not "Width ".
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// An empty or relative XDG_CONFIG_HOME is ignored, so keys never land relative to the current
// folder; the fallback appends /.config to HOME.
std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config";
}

// Only names escape '=', because ParseLine splits at the first unescaped '=' and keeps any later
// '=' in the value. Example: name "a=b" with value "c=d" is written as a\=b=c=d.
std::string Escape(const std::string& text, bool name) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '=':
            if (name) {
                out += "\\=";
                break;
            }
            [[fallthrough]];
        default: out += c;
        }
    }
    return out;
}

// One line into its name and value; false for a line that holds no value.
bool ParseLine(const std::string& line, std::string* name, std::string* value) {
    // out switches from the name to the value at the first unescaped '='; later '=' characters go
    // into the value as they are.
    std::string* out = name;
    bool separated = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // A backslash takes the next byte as it is, except n and r, which become line ends; a
        // backslash that ends the line stays a plain backslash.
        if (c == '\\' && i + 1 < line.size()) {
            c = line[++i];
            if (c == 'n') c = '\n';
            if (c == 'r') c = '\r';
        } else if (c == '=' && !separated) {
            separated = true;
            out = value;
            continue;
        }
        *out += c;
    }
    // A line without '=' or with an empty name is dropped, so blank lines and stray text read as
    // no value.
    return separated && !name->empty();
}

// False only when the file cannot be read as a regular file within kLargestKeyFile; a readable
// file with no valid lines gives true and an empty list.
bool ReadValues(const std::string& file, Values* values) {
    std::vector<uint8_t> bytes;
    if (!Platform_ReadRegularFile(file.c_str(), kLargestKeyFile, &bytes)) return false;
    std::string line;
    auto take = [&]() {
        std::string name, value;
        if (ParseLine(line, &name, &value)) values->emplace_back(std::move(name), std::move(value));
        line.clear();
    };
    // Lines split at line feeds only; a carriage return before one stays part of the value.
    for (const uint8_t c : bytes) {
        if (c == '\n') {
            take();
        } else {
            line += static_cast<char>(c);
        }
    }
    // A last line without a line feed still counts.
    if (!line.empty()) take();
    return true;
}

// write may take fewer bytes than asked; the loop resumes at done until all are written, and a
// zero or negative result ends it with false.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The new contents beside the file, then renamed over it.
bool ReplaceFile(const std::string& file, const std::string& bytes) {
    // mkstemp replaces the six X with a unique suffix; the temporary file sits in the key's own
    // folder, so the rename stays within one file system.
    std::string temporary = file + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    struct stat old {};
    // The new file keeps the old file's permission bits; a new key gets 0644.
    const mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    // fsync runs before the rename so the renamed file already holds its data. close is checked
    // even when an earlier step failed, so the descriptor is released in every case.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    // On any failure the temporary file is removed and the key's file is left untouched.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// Makes each folder above the file, top down; the search starts at 1 so the leading '/' yields no
// empty name. A folder that already exists passes, anything else in its place fails. For
// /c/A/B.conf it tries /c, then /c/A.
bool MakeFolders(const std::string& file) {
    for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
        const std::string folder = file.substr(0, at);
        if (::mkdir(folder.c_str(), 0755) != 0) {
            struct stat info {};
            if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
        }
    }
    return true;
}

}  // namespace

// Splits at backslashes, and every part must be non-empty, so an empty path or a leading, trailing
// or doubled backslash gives an empty result. Example: with XDG_CONFIG_HOME=/c, "software\A\B"
// gives /c/A/B.conf.
std::string SettingsStore_KeyFile(const std::string& keyPath) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (true) {
        const size_t end = keyPath.find('\\', at);
        std::string part = keyPath.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos ||
            part.find('\0') != std::string::npos)
            return {};
        parts.push_back(std::move(part));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // Only a leading SOFTWARE, in any case, is dropped; a path of SOFTWARE alone leaves no parts
    // and is rejected.
    if (EqualNoCase(parts.front(), "SOFTWARE")) parts.erase(parts.begin());
    if (parts.empty()) return {};
    std::string file = ConfigHome();
    for (const std::string& part : parts) file += "/" + part;
    return file + ".conf";
}

bool SettingsStore_KeyExists(const std::string& keyPath) {
    const std::string file = SettingsStore_KeyFile(keyPath);
    if (file.empty()) return false;
    struct stat info {};
    // A key exists only as a readable regular file: a folder or an unreadable file of that name is
    // no key.
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), R_OK) == 0;
}

bool SettingsStore_CreateKey(const std::string& keyPath) {
    if (SettingsStore_KeyExists(keyPath)) return true;
    const std::string file = SettingsStore_KeyFile(keyPath);
    // Folders first, then an empty file written through ReplaceFile.
    return !file.empty() && MakeFolders(file) && ReplaceFile(file, std::string());
}

// The first name matching without regard to A-to-Z case wins; *value is written only on a match.
bool SettingsStore_ReadValue(const std::string& keyPath, const std::string& name, std::string* value) {
    const std::string file = SettingsStore_KeyFile(keyPath);
    Values values;
    if (file.empty() || !ReadValues(file, &values)) return false;
    for (const auto& entry : values) {
        if (EqualNoCase(entry.first, name)) {
            *value = entry.second;
            return true;
        }
    }
    return false;
}

bool SettingsStore_WriteValue(const std::string& keyPath, const std::string& name, const std::string& value) {
    const std::string file = SettingsStore_KeyFile(keyPath);
    Values values;
    // An empty name is refused, since ParseLine would drop its line on the next read.
    if (name.empty() || file.empty() || !SettingsStore_KeyExists(keyPath) || !ReadValues(file, &values)) return false;
    bool found = false;
    for (auto& entry : values) {
        // Every entry with the name in any case is replaced in place and takes the caller's
        // spelling, so duplicate entries all get the new value.
        if (EqualNoCase(entry.first, name)) {
            entry = {name, value};
            found = true;
        }
    }
    if (!found) values.emplace_back(name, value);
    std::string bytes;
    for (const auto& entry : values) bytes += Escape(entry.first, true) + "=" + Escape(entry.second, false) + "\n";
    // Contents larger than kLargestKeyFile are not written, since reads would then reject the
    // whole file.
    return bytes.size() <= kLargestKeyFile && ReplaceFile(file, bytes);
}
