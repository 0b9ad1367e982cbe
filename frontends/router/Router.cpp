#include "frontends/router/Router.h"

#include "frontends/common/Paths.h"
#include "frontends/common/Registry.h"
#include "frontends/common/Tokenizer.h"
#include "platform/Text.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/ShellOpen.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Opens name in folder; what could not be opened is reported by the path
// it was looked for at on this disk. The path comes from the settings
// store, and the reason may repeat it: a line feed in them is no line of
// the message.
bool Open(const std::string& name, const std::string& folder) {
    const std::string path = Frontend_DiskPath(name);
    std::string why;
    if (Platform_ShellOpen(path, std::string(), folder, &why)) return true;
    Platform_MessageBox(nullptr, "Could not open " + Text_EscapeControls(path) + ": " + Text_EscapeControls(why) + ".",
                        "Error");
    return false;
}

// The ini file's name, as it is read and as its messages name it.
constexpr const char* kIniFile = "qvroute.ini";
// Its keys in their order.
enum IniKey { INI_COMPANY, INI_PRODUCT, INI_FIRST, INI_SECOND, INI_KEY_COUNT };
constexpr const char* kIniKeys[INI_KEY_COUNT] = {"company", "product", "first", "second"};

}  // namespace

// The desktop's version needs no check here: every system it runs on is
// new enough.
int Router_Run() {
    std::string why;
    std::unique_ptr<std::FILE, FileCloser> file(Frontend_OpenFile(kIniFile, &why, kFrontendTextLargest));
    if (!file) {
        Platform_MessageBox(nullptr, "Could not find initfile!\n" + Frontend_FaultText(kIniFile, {0, why}) + ".", "Error");
        return kRouterFailed;
    }
    CQVTokenizer tokens;
    if (!tokens.Read(file.get(), " =")) {
        Platform_MessageBox(nullptr, "Tokenzing.\n" + Frontend_FaultText(kIniFile, Frontend_ReadFault(tokens)) + ".",
                            "Error");
        return kRouterFailed;
    }
    // Four keys in their order; a key missing or out of place is named, so
    // that whoever wrote the file can mend it.
    const char* values[INI_KEY_COUNT] = {};
    for (size_t i = 0; i < INI_KEY_COUNT; ++i) {
        FrontendFault fault;
        values[i] = Frontend_ReadKey(tokens, kIniKeys[i], &fault);
        if (values[i] == nullptr) {
            Platform_MessageBox(nullptr, Frontend_FaultText(kIniFile, fault) + ".", "Error");
            return kRouterFailed;
        }
    }
    const char* product = values[INI_PRODUCT];
    const char* first = values[INI_FIRST];
    const char* second = values[INI_SECOND];

    CQVRegistry registry;
    std::string targetDir;
    if (!registry.ReadString(product, "TargetDir", &targetDir)) return Open(first, std::string()) ? 0 : kRouterFailed;
    // "null" opens the installation folder itself.
    const std::string relative = std::strcmp(second, kFrontendNull) == 0 ? std::string() : std::string(second);
    // A folder written with its closing separator takes no second one.
    const bool closed = !targetDir.empty() && (targetDir.back() == '\\' || targetDir.back() == '/');
    const std::string program = closed ? targetDir + relative : targetDir + "\\" + relative;
    return Open(program, Frontend_DiskPath(targetDir)) ? 0 : kRouterFailed;
}
