/*
 * Tracks which menu page takes input through two globals: the focused window and the one before
 * it. Starting a window's action focuses it through its own SetFocus message, which rebuilds its
 * button list and lets the buttons of the page it replaces go. Stopping the action hands focus
 * back to the remembered page and leaves the stopped window as the memory. Update stops at any
 * window without focus, so its subtree is neither updated nor drawn. Escape goes through
 * PressEscape, where a key binding that waits takes it before the default button.
 */
#include "actors/gameplay/UIWindow.h"

#include "actors/gameplay/UIButton.h"
#include "actors/gameplay/UIMapInput.h"
#include "actors/gameplay/UISupport.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/base/Archive.h"

#include <strings.h>

CQVUIWindow* g_FocusWindow = nullptr;
CQVUIWindow* g_PreviousWindow = nullptr;

namespace {

constexpr MessageRow kUIWindowRows[] = {
    SheetRow("UI Window Properties", PROP_TITLE),
    FieldRow<&CQVUIWindow::m_Type>(MSG_SET_UI_WINDOW_TYPE, MSG_GET_UI_WINDOW_TYPE, "Type:|Type0|0|", PROP_CHOICE),
};

// Besides the type row, a clone copies the focus flag, both lists of button links and the current
// button.
constexpr MessageTable kUIWindowMessages{
    kUIWindowRows, CopiedFields<&CQVUIWindow::m_HasFocus, &CQVUIWindow::m_Buttons, &CQVUIWindow::m_CurrentButton,
                                &CQVUIWindow::m_NamedButtons>()};

constexpr const char* kNamedButtonPrefix = "Button_";
// The length of "Button_", used in the prefix compare.
constexpr size_t kNamedButtonPrefixLength = 7;

std::vector<ActorLink> LinksTo(const std::vector<CQVActor*>& actors) {
    std::vector<ActorLink> links(actors.size());
    for (size_t i = 0; i < actors.size(); ++i) links[i].SetTarget(actors[i]);
    return links;
}

}  // namespace

CQVUIWindow::CQVUIWindow() { m_ClassType = CLASS_UI_WINDOW; }

// Departing clears either global that names this window, so neither is left pointing at a
// destroyed page.
CQVUIWindow::~CQVUIWindow() { Depart(); }

void CQVUIWindow::OnDepart() {
    if (g_FocusWindow == this) g_FocusWindow = nullptr;
    if (g_PreviousWindow == this) g_PreviousWindow = nullptr;
    CQVActor::OnDepart();
}

std::vector<CQVActor*> CQVUIWindow::Buttons() const {
    std::vector<CQVActor*> buttons;
    for (const ActorLink& link : m_Buttons) {
        if (link.target) buttons.push_back(link.target);
    }
    return buttons;
}

void CQVUIWindow::PressDefaultButton() {
    for (CQVActor* actor : Buttons()) {
        if (actor->m_ClassType != CLASS_UI_BUTTON) continue;
        auto* button = static_cast<CQVUIButton*>(actor);
        // When several buttons are default, collection order decides: only the first clickable one
        // is pressed.
        if (!button->m_Default || !button->Clickable()) continue;
        UI_Send(button, MSG_ON_UI_BUTTON_DOWN);
        UI_Send(button, MSG_ON_UI_BUTTON_UP);
        return;
    }
}

void CQVUIWindow::PressEscape() {
    // The key bindings are looked for only when Escape is pressed: the page
    // keeps no list of them.
    std::vector<CQVActor*> elements;
    CollectDescendantsArgs collect{CLASS_UI_MAP_INPUT, CLASS_UI_WINDOW, &elements};
    HandleMessage(MSG_COLLECT_DESCENDANTS, Args_Of(&collect));
    bool waited = false;
    for (CQVActor* element : elements) {
        // EndKeyWait is called first in the expression, so every binding gets it, even after an
        // earlier one has reported a wait.
        if (auto* binding = dynamic_cast<CQVUIMapInput*>(element)) waited = binding->EndKeyWait() || waited;
    }
    if (!waited) PressDefaultButton();
}

void CQVUIWindow::TakeFocus() {
    // A window that left the world neither takes the focus nor gives it back.
    if (HasDeparted()) return;
    m_HasFocus = 1;
    // The list is rebuilt each time focus is taken, so buttons added or removed since then are
    // picked up.
    m_Buttons.clear();
    m_CurrentButton = 0;
    std::vector<CQVActor*> found;
    CollectDescendantsArgs collect{CLASS_UI_BUTTON, CLASS_UI_WINDOW, &found};
    HandleMessage(MSG_COLLECT_DESCENDANTS, Args_Of(&collect));
    m_Buttons = LinksTo(found);

    // With A focused and B taking focus, the previous window becomes A and the focus becomes B.
    CQVUIWindow* old = g_FocusWindow;
    g_PreviousWindow = old;
    g_FocusWindow = this;
    // The old page's buttons under the cursor are left; the list is read
    // again after each send, whose scripts may change the windows.
    for (size_t i = 0; old && g_PreviousWindow == old && i < old->m_Buttons.size(); ++i) {
        CQVActor* button = old->m_Buttons[i].target;
        if (button && button->m_ClassType == CLASS_UI_BUTTON && static_cast<CQVUIButton*>(button)->m_Over)
            UI_Send(button, MSG_ON_UI_BUTTON_OUT);
    }
    // The action time starts again from zero, and Update adds to it while the window has focus.
    m_ActionTime = 0.0f;
}

void CQVUIWindow::GiveFocusBack() {
    // Trace: when B stops after A, focus returns to A, A's own TakeFocus runs, and then the
    // previous window becomes B. When focus and memory are already one window, the globals stay as
    // they are. This window loses its focus flag and enabled bit in every case, departed or not.
    if (!HasDeparted() && g_FocusWindow != g_PreviousWindow) {
        g_FocusWindow = g_PreviousWindow;
        UI_Send(g_FocusWindow, MSG_UI_WINDOW_SET_FOCUS);
        g_PreviousWindow = this;
    }
    m_HasFocus = 0;
    m_Activity &= ~ACTIVITY_ENABLED;
}

int CQVUIWindow::HandleMessage(uint32_t id, MessageArgs args) {
    if (const RowResult row = kUIWindowMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_UI_WINDOW_SET_FOCUS:
        TakeFocus();
        break;
    case MSG_ACTION_START:
        // Focus is taken through the message so that the full SetFocus handling, table and base
        // included, runs before the window is enabled.
        HandleMessage(MSG_UI_WINDOW_SET_FOCUS, nullptr);
        m_Activity |= ACTIVITY_ENABLED;
        break;
    case MSG_ACTION_STOP:
        GiveFocusBack();
        break;
    case MSG_PRECALCULATE:
        for (CQVActor* child : m_Children) {
            // The compare ignores case, so "button_ok" qualifies; only direct children are
            // checked.
            if (child && strncasecmp(child->m_Name.c_str(), kNamedButtonPrefix, kNamedButtonPrefixLength) == 0)
                m_NamedButtons.emplace_back().SetTarget(child);
        }
        break;
    case MSG_CREATE:
        if (auto* source = dynamic_cast<CQVUIWindow*>(Args_Pointer<CQVActor>(id, args)); source && source != this)
            kUIWindowMessages.Copy(*this, *source);
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

void CQVUIWindow::Update() {
    // Nothing under a window without focus is updated, so nothing of it is drawn.
    if (!IsOperational() || !m_HasFocus) return;
    m_ActionTime += UI_RefreshClock(this);
    CQVActor::Update();
}

int CQVUIWindow::SerializeWindowFields(CQVActor* actor, CQVActorArchive* archive, uint32_t flags, uint32_t* type) {
    // This calls the base actor's Serialize directly rather than the actor's override, so another
    // class can share this layout.
    if (!actor->CQVActor::Serialize(archive, flags)) return 0;
    if (archive->version >= 1) {
        archive->SerializeDword(type);
        uint32_t unused[3] = {0, 0, 0};
        archive->SerializeDwords(unused, 3);
    }
    return archive->HasFailed() ? 0 : 1;
}

int CQVUIWindow::Serialize(CQVActorArchive* archive, uint32_t flags) {
    return SerializeWindowFields(this, archive, flags, &m_Type);
}

void CQVUIWindow::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_UI_WINDOW];
    record.Define("UI Window", "UI Window", {CLASS_BASE, CLASS_UI_WINDOW});
    kUIWindowMessages.AddSheet(record);
}
