/*
 * Runs the launcher once: makes the shared shell context, has it read the menu description, then
 * shows the menu dialog until it closes, setting exit status 1 on any failure along the way.
 */
#include "frontends/launcher/LauncherApp.h"

#include "frontends/launcher/ShellContext.h"
#include "frontends/launcher/ShellDlg.h"
#include "platform/shell/MessageBox.h"

#include <memory>
#include <new>

void Launcher_Message(const std::string& text) { Platform_MessageBox(nullptr, text, kLauncherName); }

void Launcher_Message(const std::string& text, const std::string& detail) {
    Launcher_Message(detail.empty() ? text : text + "\n" + detail);
}

bool CQVLauncherApp::InitInstance() {
    std::unique_ptr<ShellContext> context(new (std::nothrow) ShellContext());
    if (!context) {
        Launcher_Message("Error allocating context");
        m_ExitStatus = 1;
        return false;
    }
    // The context is published before Parse so that parsing and the dialog can reach it. It is
    // cleared on every later way out, before the unique_ptr frees the context.
    g_ShellContext = context.get();
    std::string why;
    if (!context->Parse(&why)) {
        Launcher_Message("Error creating context", why);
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
