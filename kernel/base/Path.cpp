#include "kernel/base/Path.h"

#include "kernel/base/Work.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path.empty() ? std::string(".") : path, error);
}

// The entry of folder whose name equals part ignoring case; the smallest
// such name when several differ only in case, so the choice never depends
// on the order the folder lists them.
// Each entry read is work (its share of the folder's reads and its name
// made): a look-up in a folder of a hundred thousand files costs what it
// takes, however often a script asks.
bool FindNoCase(const std::string& folder, std::string_view part, std::string* found) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder.empty() ? std::string(".") : folder, error);
    if (error) return false;
    bool any = false;
    for (const auto& entry : it) {
        Work_Add(WORK_FOLDER_ENTRY_READ);
        std::string name = entry.path().filename().string();
        if (EqualNoCase(name, part) && (!any || name < *found)) {
            *found = std::move(name);
            any = true;
        }
    }
    return any;
}

// True when path is folder or lies below it, both canonical.
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto part = path.begin();
    for (const auto& folderPart : folder) {
        if (part == path.end() || *part != folderPart) return false;
        ++part;
    }
    return true;
}

}  // namespace

bool Path_StaysInside(std::string_view name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t at = 0;
    while (at <= name.size()) {
        size_t end = name.find_first_of("/\\", at);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(at, end - at) == "..") return false;
        at = end + 1;
    }
    return true;
}

bool Path_Normalize(std::string_view name, std::string* normal) {
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    std::vector<std::string_view> parts;
    bool dropped = false;
    for (size_t at = 0; at <= name.size();) {
        size_t end = name.find_first_of("/\\", at);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(at, end - at);
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        dropped = dropped || part.empty() || part == "." || part == "..";
        at = end + 1;
    }
    if (!dropped) {
        normal->assign(name);
        return true;
    }
    normal->clear();
    for (const std::string_view part : parts) {
        if (!normal->empty()) *normal += '\\';
        *normal += part;
    }
    return true;
}

bool Path_WriteInside(const std::string& folder, std::string_view name, std::string* file) {
    namespace fs = std::filesystem;
    std::string normal;
    if (!Path_Normalize(name, &normal)) return false;
    *file = folder + "\\" + normal;
    // Only the folders on the way are followed; a name without one lands in
    // the folder itself.
    const size_t last = normal.find_last_of("/\\");
    if (last == std::string::npos) return true;
    std::string at = CQVFilePath(folder).Resolve();
    // Appended, not assigned: GCC 12 takes the assignment of a literal here
    // for a copy past any object's size.
    if (at.empty()) at.push_back('.');
    std::error_code error;
    const fs::path base = fs::canonical(at, error);
    // Without the folder nothing is written anywhere: the write says why.
    if (error) return true;
    // Each folder is found as CQVFilePath finds it (as written, else
    // ignoring case); one that is not there ends the walk, since the write
    // then fails. A folder that is no link lies where its parent does, so
    // only the links need their end looked up.
    std::string found;
    for (size_t start = 0; start < last;) {
        const size_t end = normal.find_first_of("/\\", start);
        const std::string_view part(normal.data() + start, end - start);
        std::string next = at + "/" + std::string(part);
        fs::file_status status = fs::symlink_status(next, error);
        if (!fs::exists(status)) {
            if (!FindNoCase(at, part, &found)) return true;
            next = at + "/" + found;
            status = fs::symlink_status(next, error);
        }
        if (fs::is_symlink(status)) {
            const fs::path target = fs::canonical(next, error);
            if (error || !IsWithin(target, base)) return false;
        }
        at = std::move(next);
        start = end + 1;
    }
    return true;
}

void Path_MakeKey(std::string_view name, std::string* key) {
    key->resize(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        (*key)[i] = c == '/' ? '\\' : LowerAscii(c);
    }
}

void Path_LowerAscii(std::string* text) {
    for (char& c : *text) c = LowerAscii(c);
}

uint32_t Path_Hash(std::string_view key) {
    // h = h * M + c over n bytes equals the sum of c[i] * M^(n-1-i); four
    // lanes over every fourth byte with M^4 break the chain of multiplies.
    constexpr uint32_t M1 = 65599u;
    constexpr uint32_t M2 = M1 * M1;
    constexpr uint32_t M3 = M2 * M1;
    constexpr uint32_t M4 = M2 * M2;
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[i]))); };
    const size_t head = key.size() % 4;
    uint32_t h = 0;
    for (size_t i = 0; i < head; ++i) h = h * M1 + byte(i);
    uint32_t lane0 = 0, lane1 = 0, lane2 = 0, lane3 = h;
    for (size_t i = head; i < key.size(); i += 4) {
        lane0 = lane0 * M4 + byte(i);
        lane1 = lane1 * M4 + byte(i + 1);
        lane2 = lane2 * M4 + byte(i + 2);
        lane3 = lane3 * M4 + byte(i + 3);
    }
    return lane0 * M3 + lane1 * M2 + lane2 * M1 + lane3;
}

CQVFilePath::CQVFilePath(std::string_view name) : m_nameSize(static_cast<uint32_t>(name.size())) {
    m_text.resize(name.size() * 2 + 1);
    char* text = m_text.data();
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    char* key = text + name.size() + 1;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        key[i] = c == '/' ? '\\' : LowerAscii(c);
    }
    m_hash = Path_Hash(std::string_view(key, name.size()));
}

std::string CQVFilePath::Resolve() const {
    std::string written(GetName());
    for (char& c : written) {
        if (c == '\\') c = '/';
    }
    if (Exists(written)) return written;

    // Walk the parts: each one that exists as written is kept, else the
    // folder is searched ignoring case; from the first part found in no
    // case on, the rest stays as written.
    std::string resolved;
    size_t at = 0;
    if (!written.empty() && written[0] == '/') {
        resolved = "/";
        at = 1;
    }
    // The name is built in place, each part appended once, so the walk is
    // linear in the length of the name; a prefix longer than any path the
    // disk can hold is not searched.
    constexpr size_t kLongestPath = 4096;
    resolved.reserve(written.size());
    bool searching = true;
    std::string found;
    while (at <= written.size()) {
        size_t end = written.find('/', at);
        if (end == std::string::npos) end = written.size();
        const std::string_view part(written.data() + at, end - at);
        const bool last = end == written.size();
        if (part.empty()) {
            if (!last) resolved += '/';
            at = end + 1;
            continue;
        }
        const size_t folderSize = resolved.size();
        resolved += part;
        if (searching && resolved.size() > kLongestPath) searching = false;
        if (searching && part != "." && part != ".." && !Exists(resolved)) {
            const std::string folder = resolved.substr(0, folderSize);
            if (FindNoCase(folder, part, &found)) {
                resolved.resize(folderSize);
                resolved += found;
            } else {
                searching = false;
            }
        }
        if (!last) resolved += '/';
        at = end + 1;
    }
    return resolved;
}
