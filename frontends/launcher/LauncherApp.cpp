#include "frontends/launcher/LauncherApp.h"

#include "frontends/launcher/ShellContext.h"
#include "frontends/launcher/ShellDlg.h"
#include "platform/shell/MessageBox.h"

#include <memory>
#include <new>

void Launcher_Message(const std::string& text) { Platform_MessageBox(nullptr, text, kLauncherName); }

void Launcher_PictureRefused(const std::string& file, const std::string& why) {
    Launcher_Message("Could not read the picture " + file + ": " + why + ".");
}

bool CQVLauncherApp::InitInstance() {
    std::unique_ptr<ShellContext> context(new (std::nothrow) ShellContext());
    if (!context) {
        Launcher_Message("Error allocating context");
        m_ExitStatus = 1;
        return false;
    }
    g_ShellContext = context.get();
    if (!context->Parse()) {
        Launcher_Message("Error creating context");
        g_ShellContext = nullptr;
        m_ExitStatus = 1;
        return false;
    }
    {
        CQVShellDlg shell;
        if (shell.DoModal() < 0) m_ExitStatus = 1;
    }
    g_ShellContext = nullptr;
    return false;
}
