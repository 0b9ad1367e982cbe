#include "frontends/router/Router.h"

#include "frontends/common/Paths.h"
#include "frontends/common/Registry.h"
#include "frontends/common/Tokenizer.h"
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

// Opens name in folder; what could not be opened is reported.
bool Open(const std::string& name, const std::string& folder) {
    std::string why;
    if (Platform_ShellOpen(Frontend_DiskPath(name), std::string(), folder, &why)) return true;
    Platform_MessageBox(nullptr, "Could not open " + name + ": " + why + ".", "Error");
    return false;
}

}  // namespace

// The desktop's version needs no check here: every system it runs on is
// new enough.
int Router_Run() {
    std::unique_ptr<std::FILE, FileCloser> file(Frontend_OpenFile("qvroute.ini"));
    if (!file) {
        Platform_MessageBox(nullptr, "Could not find initfile!", "Error");
        return kRouterFailed;
    }
    CQVTokenizer tokens;
    if (!tokens.Read(file.get(), " =")) {
        Platform_MessageBox(nullptr, "Tokenzing.", "Error");
        return kRouterFailed;
    }
    // Four keys in their order; anything else ends the run without a word.
    const char* company = Frontend_ReadKey(tokens, "company");
    const char* product = company != nullptr ? Frontend_ReadKey(tokens, "product") : nullptr;
    const char* first = product != nullptr ? Frontend_ReadKey(tokens, "first") : nullptr;
    const char* second = first != nullptr ? Frontend_ReadKey(tokens, "second") : nullptr;
    if (second == nullptr) return kRouterFailed;

    CQVRegistry registry;
    std::string targetDir;
    if (!registry.ReadString(product, "TargetDir", &targetDir)) return Open(first, std::string()) ? 0 : kRouterFailed;
    // "null" opens the installation folder itself.
    const std::string relative = std::strcmp(second, kFrontendNull) == 0 ? std::string() : std::string(second);
    return Open(targetDir + "\\" + relative, Frontend_DiskPath(targetDir)) ? 0 : kRouterFailed;
}
