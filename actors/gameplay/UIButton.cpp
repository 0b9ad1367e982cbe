/*
 * Runs a UI Button. It keeps a pixel rectangle, taken from a text or sprite child or from a
 * default size around its position, and tests each UI cursor message against it. Crossings and
 * presses raise button events on the button itself. Its handler turns those into Action Start and
 * Action Stop for the child links that Precalculate finds by name. While enabled, it adds its
 * clock's step to m_ActionTime.
 */
#include "actors/gameplay/UIButton.h"

#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/base/Archive.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr MessageRow kUIButtonRows[] = {
    SheetRow("UI Button Properties", PROP_TITLE),
    FieldRow<&CQVUIButton::m_Type>(MSG_SET_UI_BUTTON_TYPE, MSG_GET_UI_BUTTON_TYPE, "Type:|Type0|0|", PROP_CHOICE),
    SheetRow("Calculate Rect:|Calculate|", PROP_BUTTON, MSG_UI_BUTTON_CALCULATE_RECT),
    MemberRow<&CQVUIButton::Active, &CQVUIButton::SetActive>(MSG_SET_UI_BUTTON_ACTIVE, MSG_GET_UI_BUTTON_ACTIVE,
                                                             "Active", PROP_CHECK),
    FieldRow<&CQVUIButton::m_Static>(MSG_SET_UI_BUTTON_STATIC, MSG_GET_UI_BUTTON_STATIC, "Static", PROP_CHECK),
    FieldRow<&CQVUIButton::m_Default>(MSG_SET_UI_BUTTON_DEFAULT_BUTTON, MSG_GET_UI_BUTTON_DEFAULT_BUTTON, "Default",
                                      PROP_CHECK),
    SheetRow("Event Properties", PROP_SEPARATOR),
    SheetRow("Event", PROP_EVENT_LIST),
};

// The action children are not copied: a copy looks up its own at "Precalculate".
constexpr MessageTable kUIButtonMessages{kUIButtonRows,
                                         CopiedFields<&CQVUIButton::m_Rect, &CQVUIButton::m_Over>()};

// A button without a text or sprite child is this big around its position.
constexpr float DEFAULT_HALF_WIDTH = 60.0f;
constexpr float DEFAULT_HALF_HEIGHT = 20.0f;
constexpr int32_t DEFAULT_WIDTH = 120;
constexpr int32_t DEFAULT_HEIGHT = 40;
// Files before this version hold the started bit after the type.
constexpr uint32_t VERSION_STARTED_BIT_DROPPED = 64;

// The result stays null when no child of that class fills it in.
CQVActor* FirstChildOfClass(CQVActor* actor, uint32_t type) {
    ActorSearchByClass search{type, nullptr};
    actor->HandleMessage(MSG_FIRST_CHILD_OF_CLASS, Args_Of(&search));
    return search.result;
}

}  // namespace

CQVUIButton::CQVUIButton() { m_ClassType = CLASS_UI_BUTTON; }

void CQVUIButton::CalculateRect() {
    // A UI Text child wins over a UI Sprite child, and the chosen child writes the rectangle
    // through the pointer to m_Rect.
    CQVActor* layout = FirstChildOfClass(this, CLASS_UI_TEXT);
    if (layout == nullptr) layout = FirstChildOfClass(this, CLASS_UI_SPRITE);
    if (layout) {
        UIRect* rect = &m_Rect;
        layout->HandleMessage(MSG_UI_RECT, Args_Of(&rect));
        return;
    }
    const Vector3 world = GetWorldPosition();
    m_Rect.left = UI_Truncate(world.x - DEFAULT_HALF_WIDTH);
    m_Rect.top = UI_Truncate(world.y - DEFAULT_HALF_HEIGHT);
    // A button placed beyond the screen's reach keeps its edges at the
    // largest coordinate instead of wrapping round.
    m_Rect.right = static_cast<int32_t>(std::min<int64_t>(int64_t{m_Rect.left} + DEFAULT_WIDTH, INT32_MAX));
    m_Rect.bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{m_Rect.top} + DEFAULT_HEIGHT, INT32_MAX));
}

bool CQVUIButton::Clickable() const { return IsOperational() && (m_Activity & ACTIVITY_ENABLED) && !m_Static; }

void CQVUIButton::OnCursor(MessageArgs args) {
    // An argument block too short for UICursorArgs, or a button that cannot be clicked, leaves
    // m_Over as it was.
    if (!Clickable() || !args.Holds(0, sizeof(UICursorArgs))) return;
    const auto cursor = Args_Get<UICursorArgs>(args);
    if (m_Rect.Contains(cursor.x, cursor.y)) {
        // Over fires only on moving in. Down and Up fire on every message whose pressed or
        // released flag is set, and all of them are sent before m_Over is set.
        if (!m_Over) UI_Send(this, MSG_ON_UI_BUTTON_OVER);
        if (cursor.pressed) UI_Send(this, MSG_ON_UI_BUTTON_DOWN);
        if (cursor.released) UI_Send(this, MSG_ON_UI_BUTTON_UP);
        m_Over = 1;
    } else {
        if (m_Over) UI_Send(this, MSG_ON_UI_BUTTON_OUT);
        m_Over = 0;
    }
}

int CQVUIButton::HandleMessage(uint32_t id, MessageArgs args) {
    if (const RowResult row = kUIButtonMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_UI_BUTTON_CALCULATE_RECT:
        CalculateRect();
        break;
    case MSG_ON_UI_BUTTON_UP:
        UI_Send(m_UpAction.target, MSG_ACTION_START);
        break;
    case MSG_ON_UI_BUTTON_DOWN:
        UI_Send(m_DownAction.target, MSG_ACTION_START);
        break;
    case MSG_ON_UI_BUTTON_OVER:
        UI_Send(m_OverAction.target, MSG_ACTION_START);
        break;
    case MSG_ON_UI_BUTTON_OUT:
    // Leaving the rectangle and MSG_ACTION_START_POST both stop the over action.
    case MSG_ACTION_START_POST:
        UI_Send(m_OverAction.target, MSG_ACTION_STOP);
        break;
    case MSG_UI_CURSOR:
        OnCursor(args);
        break;
    case MSG_START:
    case MSG_ACTION_START:
        m_Activity |= ACTIVITY_ENABLED;
        // Starting also restarts m_ActionTime from zero; Update adds to it only while the button
        // is enabled.
        m_ActionTime = 0.0f;
        break;
    case MSG_STOP:
    case MSG_ACTION_STOP:
        m_Activity &= ~ACTIVITY_ENABLED;
        break;
    case MSG_PRECALCULATE:
        // The rectangle is recomputed and the three links are looked up by child name. The over
        // action is then stopped so it starts idle.
        CalculateRect();
        m_OverAction.SetTarget(UI_Find(this, "On_Input_Over"));
        m_UpAction.SetTarget(UI_Find(this, "On_Input_Up"));
        m_DownAction.SetTarget(UI_Find(this, "On_Input_Down"));
        UI_Send(m_OverAction.target, MSG_ACTION_STOP);
        break;
    case MSG_CREATE:
        // Creating from itself or from another class copies nothing.
        if (auto* source = dynamic_cast<CQVUIButton*>(Args_Pointer<CQVActor>(id, args)); source && source != this)
            kUIButtonMessages.Copy(*this, *source);
        break;
    default:
        break;
    }
    return CQVActor::HandleMessage(id, args);
}

void CQVUIButton::Update() {
    if (!IsOperational()) return;
    if (m_Activity & ACTIVITY_ENABLED) m_ActionTime += UI_RefreshClock(this);
    CQVActor::Update();
}

int CQVUIButton::Serialize(CQVActorArchive* archive, uint32_t flags) {
    if (!CQVActor::Serialize(archive, flags)) return 0;
    const uint32_t version = archive->version;
    if (version >= 1) {
        archive->SerializeDword(&m_Type);
        // These older files hold a started word between type and static. Loading applies it
        // through SetActive, and saving writes the current Active value.
        if (version < VERSION_STARTED_BIT_DROPPED) {
            uint32_t started = Active();
            archive->SerializeDword(&started);
            SetActive(started);
        }
        archive->SerializeDword(&m_Static);
        archive->SerializeDword(&m_Default);
    }
    return archive->HasFailed() ? 0 : 1;
}

void CQVUIButton::RegisterProperties() {
    ClassRecord& record = g_ClassRecords[CLASS_UI_BUTTON];
    record.Define("UI Button", "UI Button", {CLASS_BASE, CLASS_UI_BUTTON});
    kUIButtonMessages.AddSheet(record);
}
