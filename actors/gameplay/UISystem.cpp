/*
 * Runs the menu as a whole. When activated, it pauses the actor system, starts its Cursor child,
 * and on each Process tick moves the cursor by the input axes inside a reference-size area. It
 * then forwards cursor position and left-button edges to every descendant of the focused window,
 * then passes on Escape. Positions are kept in reference units; m_Scale, the viewport size over
 * the reference size, turns them into the pixel units the elements hit-test in. Activation can
 * come from its own messages, from action start/stop, or from a saved active flag at Precalculate.
 */
#include "actors/gameplay/UISystem.h"

#include "actors/gameplay/UISupport.h"
#include "actors/gameplay/UIWindow.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/base/Archive.h"
#include "services/engine/Engine.h"
#include "services/input/Input.h"
#include "services/render/View.h"

namespace {

constexpr MessageRow kUISystemRows[] = {
    SheetRow("UI System Properties", PROP_TITLE),
    FieldRow<&CQVUISystem::m_Type>(MSG_SET_UI_SYSTEM_TYPE, MSG_GET_UI_SYSTEM_TYPE, "Type:|Type0|0|", PROP_CHOICE),
    FieldRow<&CQVUISystem::m_RefWidth>(MSG_SET_UI_SYSTEM_REF_WIDTH, MSG_GET_UI_SYSTEM_REF_WIDTH, "Ref Width:",
                                       PROP_REAL)
        .Then<&CQVUISystem::RecomputeScale>(),
    FieldRow<&CQVUISystem::m_RefHeight>(MSG_SET_UI_SYSTEM_REF_HEIGHT, MSG_GET_UI_SYSTEM_REF_HEIGHT, "Ref Height:",
                                        PROP_REAL)
        .Then<&CQVUISystem::RecomputeScale>(),
    FieldRow<&CQVUISystem::m_UIActive>(MSG_SET_UI_SYSTEM_ACTIVE, MSG_GET_UI_SYSTEM_ACTIVE, "UI System active:",
                                       PROP_CHECK),
};

// The cursor link is not copied: a copy finds its own "Cursor" when it activates.
constexpr MessageTable kUISystemMessages{
    kUISystemRows,
    CopiedFields<&CQVUISystem::m_CursorX, &CQVUISystem::m_CursorY, &CQVUISystem::m_CursorDepth>()};

constexpr uint32_t LEFT_MOUSE_BUTTON = QVI_MOUSEL;

}  // namespace

CQVUISystem::CQVUISystem() { m_ClassType = CLASS_UI_SYSTEM; }

CQVUISystem::~CQVUISystem() = default;

void CQVUISystem::RecomputeScale() {
    // A 1920-pixel viewport over a reference width of 640 gives 3, so cursor x 100 is sent as
    // pixel 300.
    m_Scale.x = static_cast<float>(Graphics_GetViewportWidth()) / m_RefWidth;
    m_Scale.y = static_cast<float>(Graphics_GetViewportHeight()) / m_RefHeight;
    InvalidateTransform();
}

int CQVUISystem::Activate() {
    if (m_UIActive) return 1;
    m_ActionTime = 0.0f;
    m_UIActive = 1;
    // Records whether Escape is already down, so the press that opened the menu does not also act
    // on a page.
    m_EscapeHeld = CQVEngine::IsActionDown(QVDI_BUTTONP, 0) != 0;
    RecomputeScale();
    // Pauses the actor system with this actor passed; Deactivate undoes it with no actor.
    if (g_ActorSystem) g_ActorSystem->SetPaused(1, this, 0);
    // The cursor link is looked up by name on each activation.
    m_Cursor.SetTarget(UI_Find(this, "Cursor"));
    UI_Send(m_Cursor.target, MSG_ACTION_START);
    return 1;
}

int CQVUISystem::Deactivate() {
    if (!m_UIActive) return 1;
    // Clears both window globals, so the next activation starts with no window focused.
    g_FocusWindow = nullptr;
    g_PreviousWindow = nullptr;
    // A system that was never activated has no cursor link yet; it is found here so the cursor is
    // still stopped.
    if (m_Cursor.target == nullptr) m_Cursor.SetTarget(UI_Find(this, "Cursor"));
    UI_Send(m_Cursor.target, MSG_ACTION_STOP);
    m_UIActive = 0;
    if (g_ActorSystem) g_ActorSystem->SetPaused(0, nullptr, 0);
    return 1;
}

int CQVUISystem::HandleMessage(uint32_t id, MessageArgs args) {
    if (const RowResult row = kUISystemMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_UI_SYSTEM_ACTIVATE:
        // Already active: returns 1 without running the base handler; deactivation does the same
        // below.
        if (m_UIActive) return 1;
        Activate();
        break;
    case MSG_UI_SYSTEM_DEACTIVATE:
        if (!m_UIActive) return 1;
        Deactivate();
        break;
    case MSG_PRECALCULATE:
        RecomputeScale();
        if (m_UIActive) {
            // The flag came from a file or the sheet: activation still has to
            // run (pause, cursor), which it skips for a flag already set.
            m_UIActive = 0;
            HandleMessage(MSG_UI_SYSTEM_ACTIVATE, nullptr);
        } else {
            HandleMessage(MSG_UI_SYSTEM_DEACTIVATE, nullptr);
        }
        UI_ScheduleProcess(this);
        break;
    case MSG_CREATE:
        if (auto* source = dynamic_cast<CQVUISystem*>(Args_Pointer<CQVActor>(id, args)); source && source != this)
            kUISystemMessages.Copy(*this, *source);
        break;
    case MSG_ACTION_START:
        // Starting and stopping the actor opens and closes the menu.
        HandleMessage(MSG_UI_SYSTEM_ACTIVATE, nullptr);
        break;
    case MSG_ACTION_STOP:
        HandleMessage(MSG_UI_SYSTEM_DEACTIVATE, nullptr);
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

void CQVUISystem::Process() {
    if (!IsOperational() || !m_UIActive) return;
    // Escape counts only as a fresh press after the key held at activation has been released; once
    // false, m_EscapeHeld stays false until the next Activate.
    const bool escape = CQVEngine::WasActionPressed(QVDI_BUTTONP, 0) && !m_EscapeHeld;
    m_EscapeHeld = m_EscapeHeld && CQVEngine::IsActionDown(QVDI_BUTTONP, 0);
    CQVActor* cursor = m_Cursor.target;
    // Without a cursor nothing moves and no cursor message is sent.
    if (cursor == nullptr) return;
    // Axis value times CURSOR_SPEED each tick, then clamped to 0 through the reference size on
    // each axis.
    m_CursorX += CQVEngine::GetActionValue(QVDI_AXISX, 0) * CURSOR_SPEED;
    m_CursorY += CQVEngine::GetActionValue(QVDI_AXISY, 0) * CURSOR_SPEED;
    if (m_CursorX < 0.0f) m_CursorX = 0.0f;
    if (m_CursorY < 0.0f) m_CursorY = 0.0f;
    if (m_CursorY > m_RefHeight) m_CursorY = m_RefHeight;
    if (m_CursorX > m_RefWidth) m_CursorX = m_RefWidth;
    // Offset by CURSOR_HOT_SPOT so that point of the cursor sprite lands on the cursor position,
    // at depth m_CursorDepth.
    UI_SendValue(cursor, MSG_SET_POSITION,
                 Vector3(m_CursorX - CURSOR_HOT_SPOT, m_CursorY - CURSOR_HOT_SPOT, m_CursorDepth));

    // Scaled to pixels and truncated like the elements' rectangles; released and pressed are this
    // tick's edge flags for the left mouse button.
    UICursorArgs cursorArgs{UI_Truncate(m_Scale.x * m_CursorX), UI_Truncate(m_Scale.y * m_CursorY),
                            CQVEngine::WasKeyReleased(LEFT_MOUSE_BUTTON) ? 1u : 0u,
                            CQVEngine::WasKeyPressed(LEFT_MOUSE_BUTTON) ? 1u : 0u};
    if (g_FocusWindow == nullptr) return;
    const MessageArgs block = Args_Of(&cursorArgs);
    RecursiveCommandArgs recursive{MSG_UI_CURSOR, &block};
    // Sent as a recursive command, so every descendant of the focused window, map-input rows
    // included, receives MSG_UI_CURSOR.
    g_FocusWindow->HandleMessage(MSG_RECURSIVE_COMMAND, Args_Of(&recursive));
    // Escape is handled after the cursor, and only while a window still has focus.
    if (escape && g_FocusWindow) g_FocusWindow->PressEscape();
}

int CQVUISystem::Serialize(CQVActorArchive* archive, uint32_t flags) {
    if (!CQVActor::Serialize(archive, flags)) return 0;
    // The fields exist from version 1; an older archive leaves them at their current values.
    if (archive->version >= 1) {
        archive->SerializeDword(&m_Type);
        archive->SerializeDword(&m_RefWidth);
        archive->SerializeDword(&m_RefHeight);
        archive->SerializeDword(&m_UIActive);
    }
    // A menu read from a file takes the viewport's pixel scale at
    // "Precalculate"; a live menu written out (the start scene saved while
    // its menu runs) keeps the scale its buttons are hit at.
    if (archive->direction == ARCHIVE_READING) {
        m_Scale.x = 1.0f;
        m_Scale.y = 1.0f;
    }
    return archive->HasFailed() ? 0 : 1;
}

void CQVUISystem::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_UI_SYSTEM];
    record.Define("UI System", "UI System", {CLASS_BASE, CLASS_UI_SYSTEM});
    // Declares the class with its base chain and attaches the sheet built from kUISystemRows.
    kUISystemMessages.AddSheet(record);
}
