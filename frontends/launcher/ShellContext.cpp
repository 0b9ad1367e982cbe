/*
 * Finds the launcher's menu description, the first ".shl" file in the media folder, and fills
 * ShellContext from it. A fixed table pairs each key, in the order the file must give them, with
 * its kind of value and member pointers into ShellContext. ParseTokens walks that table once and
 * writes through those pointers. Parse finds and opens the file, tokenizes it on spaces and '=',
 * then calls ParseTokens. Open and read failures show a launcher message, while a key fault is
 * returned through why.
 */
#include "frontends/launcher/ShellContext.h"

#include "frontends/common/Paths.h"
#include "frontends/common/Tokenizer.h"
#include "frontends/launcher/LauncherApp.h"
#include "platform/File.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

// Null until a context is assigned; the menu window's Create refuses to open while it is null.
ShellContext* g_ShellContext = nullptr;

namespace {

enum class ValueKind { Text, Flag, List };

// The keys of a menu description in their order. A list key's value is a
// count; as many pairs of a label (dropped) and a file name follow.
struct ShellKey {
    const char* key;
    ValueKind kind;
    // Only the members a kind uses are set: Text uses text, Flag uses number, and List uses number
    // for the count and list for the file names.
    std::string ShellContext::*text;
    int32_t ShellContext::*number;
    std::vector<std::string> ShellContext::*list;
};

const ShellKey kShellKeys[] = {
    {"app_name", ValueKind::Text, &ShellContext::applicationName, nullptr, nullptr},
    {"app_icon", ValueKind::Text, &ShellContext::iconFile, nullptr, nullptr},
    {"app_cursor_lo", ValueKind::Text, &ShellContext::normalCursorFile, nullptr, nullptr},
    {"app_cursor_hi", ValueKind::Text, &ShellContext::hoverCursorFile, nullptr, nullptr},
    {"app_fullscreen", ValueKind::Flag, nullptr, &ShellContext::fullScreen, nullptr},
    {"app_drawrects", ValueKind::Flag, nullptr, &ShellContext::drawRects, nullptr},
    {"bg_image", ValueKind::Text, &ShellContext::backgroundImage, nullptr, nullptr},
    {"num_movies", ValueKind::List, nullptr, &ShellContext::movieCount, &ShellContext::movieFiles},
    {"play_movie", ValueKind::Flag, nullptr, &ShellContext::playMovie, nullptr},
    {"num_buttons", ValueKind::List, nullptr, &ShellContext::buttonCount, &ShellContext::buttonFiles},
};

bool IsShl(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // Lowercases ASCII A–Z only, so ".SHL" and ".Shl" both match.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension == ".shl";
}

// The first ".shl" file of the folder, the case of the folder's and the
// file's names aside; in name order, so the choice is the same every run.
std::string FindDescription() {
    std::error_code error;
    // The error_code form turns a missing or unreadable folder into an empty result rather than an
    // exception.
    std::filesystem::directory_iterator it(Frontend_DiskPath(kShellMediaFolder), error);
    if (error) return {};
    std::vector<std::string> found;
    for (const auto& entry : it) {
        // An entry whose type cannot be read counts as not a regular file and is skipped.
        if (entry.is_regular_file(error) && IsShl(entry.path())) found.push_back(entry.path().string());
    }
    if (found.empty()) return {};
    // Takes the smallest full path string, so "shellmedia/a.shl" wins over "shellmedia/b.SHL".
    return *std::min_element(found.begin(), found.end());
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool ShellContext::ParseTokens(CQVTokenizer& tokens, FrontendFault* fault) {
    for (const ShellKey& key : kShellKeys) {
        const char* value = Frontend_ReadKey(tokens, key.key, fault);
        if (value == nullptr) return false;
        // A key whose value is the null marker leaves its field as it was.
        const bool set = std::strcmp(value, kFrontendNull) != 0;
        switch (key.kind) {
        case ValueKind::Text:
            if (set) this->*key.text = value;
            break;
        case ValueKind::Flag:
            // Only the exact text "true" gives 1; "TRUE" or "1" give 0.
            if (set) this->*key.number = std::strcmp(value, "true") == 0 ? 1 : 0;
            break;
        case ValueKind::List:
            // With a null count, the loop still reads pairs for the field's current count, 0 by
            // default. For "num_buttons = 2", two label/file pairs follow, and a file given as
            // null is dropped, so the list can be shorter than the count.
            if (set) this->*key.number = Frontend_ReadInt(value);
            // A negative count is a huge one: the pairs then run out.
            for (uint32_t pair = 0; pair < static_cast<uint32_t>(this->*key.number); ++pair) {
                const char* label = tokens.NextToken();
                // A missing label skips the second read, so both kinds of early end reach the same
                // fault.
                const char* file = label != nullptr ? tokens.NextToken() : nullptr;
                if (file == nullptr) {
                    if (fault != nullptr) *fault = {0, std::string("the file ends inside the pairs after \"") + key.key + "\""};
                    return false;
                }
                if (std::strcmp(file, kFrontendNull) != 0) (this->*key.list).push_back(file);
            }
            break;
        }
    }
    return true;
}

bool ShellContext::Parse(std::string* why) {
    const std::string path = FindDescription();
    if (path.empty()) {
        Launcher_Message("Error! Did not find .shl file. Exiting...");
        return false;
    }
    // The file as the launcher's files name theirs.
    const std::string name = kShellMediaPrefix + std::filesystem::path(path).filename().string();
    std::string openWhy;
    // FileCloser closes the file on every return path below.
    std::unique_ptr<std::FILE, FileCloser> file(Platform_OpenRegularFile(path.c_str(), &openWhy, kFrontendTextLargest));
    if (!file) {
        Launcher_Message("Error! Did not find .shl file. Exiting...", Frontend_FaultText(name, {0, openWhy}) + ".");
        return false;
    }
    CQVTokenizer tokens;
    if (!tokens.Read(file.get(), " =")) {
        Launcher_Message("Error! Could not parse file. Exiting...", Frontend_FaultText(name, Frontend_ReadFault(tokens)) + ".");
        return false;
    }
    FrontendFault fault;
    if (ParseTokens(tokens, &fault)) return true;
    // Unlike the failures above, a key fault shows no message here; the caller receives the file,
    // line and reason.
    if (why != nullptr) *why = Frontend_FaultText(name, fault) + ".";
    return false;
}
