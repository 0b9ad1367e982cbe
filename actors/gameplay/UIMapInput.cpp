/*
 * Drives one row of the key-binding menu. On creation it builds its Frame, Text, Label and two
 * highlight children. At Precalculate it links those children and either snapshots or restores its
 * action's bindings. It then reacts to cursor messages forwarded by the UI system: a release
 * inside the frame rectangle sets m_Focused, and Update waits CAPTURE_DELAY, then polls
 * Input_CaptureKey each frame and binds the first non-Escape key as the action's primary. After a
 * binding, the Text child is redrawn and ShowSharedKeys rewrites the page's shared-keys note from
 * the map-input rows the page returns.
 */
#include "actors/gameplay/UIMapInput.h"

#include "actors/gameplay/UIText.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassMessages.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/EngineMessages.h"
#include "kernel/actors/MessageArgs.h"
#include "kernel/actors/MessageIds.h"
#include "kernel/actors/Registries.h"
#include "kernel/base/Archive.h"
#include "services/input/Input.h"

#include <algorithm>
#include <bit>
#include <map>
#include <vector>

namespace {

// Picking an action goes through SetAction, so a number outside the actions leaves m_Action as it
// was; the Axis check box fills m_AxisMode.
constexpr MessageRow kUIMapInputRows[] = {
    SheetRow("UI Map Input", PROP_TITLE),
    FieldRow<&CQVUIMapInput::m_Action>(
        MSG_SET_UI_MAPINPUT_MAP, MSG_GET_UI_MAPINPUT_MAP,
        "Map To:|Axis X|1|Axis Y|2|Axis X|3|Axis W|4|Axis 0|5|Axis 1|6|Axis 2|7|Axis 3|8|Forward|9|Backward|10|Left|11|"
        "Right|12|Select|13|Start|14|Jump|15|Action|16|Crouch|17|Reload|18|Drop|19|Light|20|Next|21|Prev|22|"
        "Cancel|23|Stats|24|Fire 1|25|Fire 2|26|Knock|27|Slowmotion|28|Run Toggle|29|Escape|30|Pause|31|"
        "Inventory Special|32|",
        PROP_CHOICE)
        .StoredBy<&CQVUIMapInput::SetAction>(),
    BoolRow<&CQVUIMapInput::m_AxisMode>(MSG_SET_UI_MAPINPUT_IS_AXIS, MSG_GET_UI_MAPINPUT_IS_AXIS, "Axis:", PROP_CHECK),
};

// The child links are not copied: a copy looks up its own at "Precalculate".
constexpr MessageTable kUIMapInputMessages{
    kUIMapInputRows,
    CopiedFields<&CQVUIMapInput::m_SavedPrimary, &CQVUIMapInput::m_SavedSecondary, &CQVUIMapInput::m_Focused,
                 &CQVUIMapInput::m_Rect, &CQVUIMapInput::m_Over, &CQVUIMapInput::m_Time,
                 &CQVUIMapInput::m_ActionValue>()};

// The one binding row the menu edits.
constexpr uint32_t BINDING_ROW = 0;

// An empty name, meaning no key in that slot, stays empty instead of being looked up in the text
// table, so callers can test it with empty().
std::string KeyText(const std::string& name) { return name.empty() ? name : UI_Translate(name); }

// The keys of the Escape action leave a page or give up a wait (the UI
// System sees to both); they are never bound here.
bool IsEscapeKey(uint32_t code) {
    // Checks both slots of the row 0 entry at index QVDI_BUTTONP; since BINDING_ROW is 0, that
    // index is QVDI_BUTTONP itself.
    return code == Input_GetBinding(BINDING_ROW * kInputRowSize + QVDI_BUTTONP, 0) ||
           code == Input_GetBinding(BINDING_ROW * kInputRowSize + QVDI_BUTTONP, 1);
}

}  // namespace

CQVUIMapInput::CQVUIMapInput() { m_ClassType = CLASS_UI_MAP_INPUT; }

// 0, a new element's default, fails this test, so the binding work below does nothing until an
// action is picked.
bool CQVUIMapInput::HasAction() const { return m_Action >= 1 && m_Action <= kInputActionCount; }

void CQVUIMapInput::SetAction(uint32_t action) {
    // A number outside the actions would reach another row's bindings.
    if (action >= 1 && action <= kInputActionCount) m_Action = action;
}

std::string CQVUIMapInput::BindingLabel() const {
    if (!HasAction()) return std::string();
    const std::string primary = KeyText(Input_GetBindingName(m_Action, 0, BINDING_ROW));
    const std::string secondary = KeyText(Input_GetBindingName(m_Action, 1, BINDING_ROW));
    // The primary is tested first, so a secondary with no primary still gives ""; primary Space
    // and secondary Enter give "Space / Enter".
    if (primary.empty()) return std::string();
    return secondary.empty() ? primary : primary + " / " + secondary;
}

void CQVUIMapInput::ShowBindings() {
    // Does nothing until OnPrecalculate has linked the Text child.
    if (m_Text.target) UI_SendText(m_Text.target, MSG_SET_UI_TEXT_TEXT, BindingLabel().c_str());
}

void CQVUIMapInput::ShowSharedKeys(uint32_t first) {
    // Cleared here and on every row found below, so the page's other rows skip their own rebuild
    // in this frame's Update.
    m_SharedKeysStale = 0;
    CQVActor* page = m_Parent;
    while (page && page->m_ClassType != CLASS_UI_WINDOW) page = page->m_Parent;
    if (page == nullptr) page = m_Parent;
    CQVActor* note = UI_Find(page, SHARED_KEYS_TEXT);
    if (note == nullptr) return;
    std::vector<CQVActor*> found;
    CollectDescendantsArgs collect{CLASS_UI_MAP_INPUT, CLASS_UI_WINDOW, &found};
    // The page fills found with its map-input descendants, and they are read in the order it
    // returns them.
    page->HandleMessage(MSG_COLLECT_DESCENDANTS, Args_Of(&collect));
    // The page's keys in its rows' order, each with the actions holding it
    // (a bit each) and where it was first seen, to name it; each action
    // named by its first row's label. Rows of one action share nothing.
    struct Key {
        uint32_t code, action, slot;
        uint64_t actions;
    };
    std::vector<Key> keys;
    std::map<uint32_t, size_t> keyAt;
    std::string labels[kInputActionCount + 1];
    for (CQVActor* actor : found) {
        auto* element = dynamic_cast<CQVUIMapInput*>(actor);
        if (element == nullptr) continue;
        element->m_SharedKeysStale = 0;
        if (!element->HasAction()) continue;
        const uint32_t action = element->m_Action;
        // Only an action's first row names it: its Label child's text, or the element's name when
        // the label is missing or blank.
        if (labels[action].empty()) {
            const auto* label = dynamic_cast<const CQVUIText*>(element->m_Label.target);
            labels[action] = label && !label->m_Text.empty() ? label->m_Text : element->m_Name;
        }
        for (uint32_t slot = 0; slot < 2; ++slot) {
            // A zero code is an empty slot and is skipped, so an unbound slot never counts as
            // shared.
            const uint32_t code = Input_GetBinding(BINDING_ROW * kInputRowSize + action, slot);
            if (code == 0) continue;
            // emplace inserts only when a code is first seen, so the key keeps that row's action
            // and slot for its display name; later holders only add their bit.
            const auto [at, added] = keyAt.emplace(code, keys.size());
            if (added) keys.push_back({code, action, slot, 0});
            // One bit per action number, 1 to 32, so 64 bits hold every action; a key held by
            // actions 15 and 16 gets bits 15 and 16.
            keys[at->second].actions |= uint64_t{1} << action;
        }
    }
    // With the example above, popcount 2 keeps the key; a key with one action bit is dropped.
    std::erase_if(keys, [](const Key& k) { return std::popcount(k.actions) < 2; });
    // Moves the key just bound to the front without reordering the rest; with the default first of
    // 0, nothing moves, because zero codes were never added.
    std::stable_partition(keys.begin(), keys.end(), [first](const Key& k) { return k.code == first; });
    const auto nameOf = [](const Key& k) { return KeyText(Input_GetBindingName(k.action, k.slot, BINDING_ROW)); };
    std::string text;
    // Only the first SHARED_KEYS_NAMED keys get a full sentence, with their actions listed in
    // action-number order and joined by " + ".
    for (size_t i = 0; i < keys.size() && i < SHARED_KEYS_NAMED; ++i) {
        std::string actions;
        for (uint32_t action = 1; action <= kInputActionCount; ++action) {
            if (keys[i].actions & (uint64_t{1} << action)) actions += (actions.empty() ? "" : " + ") + labels[action];
        }
        // The template's %s slots take the key name and then the action list, for example "Space
        // does Jump + Action at once."
        text += UI_FillText(UI_TranslateOr("KEY_SHARED", "%s does %s at once."), {nameOf(keys[i]), actions});
    }
    if (keys.size() > SHARED_KEYS_NAMED) {
        std::string others;
        // The remaining keys are only named, comma-separated, in one trailing sentence.
        for (size_t i = SHARED_KEYS_NAMED; i < keys.size(); ++i) others += (others.empty() ? "" : ", ") + nameOf(keys[i]);
        text += UI_FillText(UI_TranslateOr("KEYS_SHARED_TOO", " Shared too: %s."), {others});
    }
    // Sent even when no key is shared, so an empty text replaces an earlier note.
    UI_SendText(note, MSG_SET_UI_TEXT_TEXT, text.c_str());
}

void CQVUIMapInput::BuildChildren() {
    // Without the actor system nothing is created; otherwise five children are made under this
    // element, and OnPrecalculate later finds them by these names.
    if (!g_ActorSystem) return;
    auto make = [this](uint32_t type, const char* name) {
        return g_ActorSystem->CreateActor(type, name, nullptr, this, ACTOR_ID_ANY, 1, 1);
    };
    CQVActor* frame = make(CLASS_UI_SPRITE, "Frame");
    CQVActor* text = make(CLASS_UI_TEXT, "Text");
    CQVActor* label = make(CLASS_UI_TEXT, "Label");
    make(CLASS_BASE, "On_Input_Over");
    make(CLASS_BASE, "On_Input_Focus");
    // The label is end-aligned 20 units left of the origin, so its text ends there; the key text
    // and the frame share a point 40 units to the right.
    UI_SendValue(label, MSG_SET_POSITION, Vector3(-20.0f, 0.0f, 0.0f));
    UI_SendText(label, MSG_SET_UI_TEXT_TEXT, "Label:");
    UI_SendValue<uint32_t>(label, MSG_SET_UI_TEXT_ALIGN_X, UI_ALIGN_END);
    UI_SendValue<uint32_t>(label, MSG_SET_UI_TEXT_ALIGN_Y, UI_ALIGN_CENTRE);
    UI_SendValue(text, MSG_SET_POSITION, Vector3(40.0f, 0.0f, 0.0f));
    UI_SendText(text, MSG_SET_UI_TEXT_TEXT, "Text");
    UI_SendValue<uint32_t>(text, MSG_SET_UI_TEXT_ALIGN_X, UI_ALIGN_CENTRE);
    UI_SendValue<uint32_t>(text, MSG_SET_UI_TEXT_ALIGN_Y, UI_ALIGN_CENTRE);
    UI_SendValue(frame, MSG_SET_POSITION, Vector3(40.0f, 0.0f, 0.0f));
}

void CQVUIMapInput::OnPrecalculate() {
    // Links are looked up by name each time; this is how a copy, whose links are not copied, gets
    // its own.
    m_Frame.SetTarget(UI_Find(this, "Frame"));
    m_Text.SetTarget(UI_Find(this, "Text"));
    m_Label.SetTarget(UI_Find(this, "Label"));
    if (m_Frame.target) {
        UIRectF frame{0.0f, 0.0f, 0.0f, 0.0f};
        UIRectF* out = &frame;
        // The frame sprite writes its aligned rectangle through the pointer; if nothing answers,
        // the zero rectangle stays.
        m_Frame.target->HandleMessage(MSG_UI_RECT_FLOAT, Args_Of(&out));
        // Truncated the same way UISystem truncates the cursor position, so OnCursor's hit test
        // compares values in the same whole units.
        m_Rect = UIRect{UI_Truncate(frame.left), UI_Truncate(frame.top), UI_Truncate(frame.right),
                        UI_Truncate(frame.bottom)};
    }
    m_OverActor.SetTarget(UI_Find(this, "On_Input_Over"));
    m_FocusActor.SetTarget(UI_Find(this, "On_Input_Focus"));
    // Both highlight actors start stopped, whatever state they were in before.
    UI_Send(m_OverActor.target, MSG_ACTION_STOP);
    UI_Send(m_FocusActor.target, MSG_ACTION_STOP);
    if (HasAction()) {
        // CODE_UNSET means nothing has been saved yet, so the live bindings become the saved
        // state; otherwise the saved codes are written back over the live ones.
        if (m_SavedPrimary == CODE_UNSET) {
            m_SavedPrimary = Input_GetBinding(m_Action, 0);
            m_SavedSecondary = Input_GetBinding(m_Action, 1);
        } else {
            // The saved codes go back in their places: the secondary bound
            // first, so that the primary pushes it into the second slot.
            Input_BindKey(m_Action, 0, BINDING_ROW);
            // Only a real code is bound back; a secondary of 0 or CODE_UNSET is skipped.
            if (m_SavedSecondary != 0 && m_SavedSecondary != CODE_UNSET)
                Input_BindKey(m_Action, m_SavedSecondary, BINDING_ROW);
            // A primary of 0 is skipped the same way; it cannot be CODE_UNSET here, because that
            // case took the other branch.
            if (m_SavedPrimary != 0) Input_BindKey(m_Action, m_SavedPrimary, BINDING_ROW);
        }
    }
    ShowBindings();
    // Told once the page shows, by its first row to update: each row of a
    // large page telling it at once would read the page once a row.
    m_SharedKeysStale = 1;
}

void CQVUIMapInput::OnCursor(MessageArgs args) {
    // Ignored while the element is inactive (m_ActionValue 0) or when the message does not carry a
    // full UICursorArgs block.
    if (!IsOperational() || m_ActionValue == 0.0f || !args.Holds(0, sizeof(UICursorArgs))) return;
    const auto cursor = Args_Get<UICursorArgs>(args);
    if (m_Rect.Contains(cursor.x, cursor.y)) {
        // Focus needs a release (not a press) inside the frame while unfocused, more than
        // FOCUS_DELAY after activation or the last focus change; with FOCUS_DELAY 0.5, a click at
        // m_Time 0.3 is ignored.
        if (cursor.released && !m_Focused && m_Time > FOCUS_DELAY) {
            UI_Send(this, MSG_ON_UI_MAPINPUT_GET_FOCUS);
            m_Focused = 1;
            // Resetting m_Time here starts the CAPTURE_DELAY count that Update checks.
            m_Time = 0.0f;
            // The next capture compares with the keys as they are now.
            Input_CaptureKey();
            Input_CaptureAxis();
        }
        // Over and out are sent only on a change, so the highlight starts once per entry, not on
        // every cursor message.
        if (!m_Over) {
            UI_Send(this, MSG_ON_UI_MAPINPUT_OVER);
            m_Over = 1;
        }
    } else {
        if (m_Over) {
            UI_Send(this, MSG_ON_UI_MAPINPUT_OUT);
            m_Over = 0;
        }
        // A press anywhere outside the frame drops focus; the lose-focus message goes out even
        // when the element had no focus.
        if (cursor.pressed) {
            UI_Send(this, MSG_ON_UI_MAPINPUT_LOSE_FOCUS);
            m_Focused = 0;
        }
    }
}

// Returns false with no message when not focused; otherwise it stops the focus highlight and
// resets m_Time, which restarts the FOCUS_DELAY wait before another click counts.
bool CQVUIMapInput::EndKeyWait() {
    if (!m_Focused) return false;
    UI_Send(this, MSG_ON_UI_MAPINPUT_LOSE_FOCUS);
    m_Focused = 0;
    m_Time = 0.0f;
    return true;
}

int CQVUIMapInput::HandleMessage(uint32_t id, MessageArgs args) {
    // Sheet rows are tried first; a row that ends the message returns its result without reaching
    // the switch or the base class.
    if (const RowResult row = kUIMapInputMessages.Apply(*this, id, args); row.Ends()) return row.result;
    switch (id) {
    case MSG_CREATE:
        // A source means a copy: fields come over only from another map-input element, and no
        // children are built; with no source, the element is new and builds its children.
        if (CQVActor* source = Args_Pointer<CQVActor>(id, args)) {
            if (auto* element = dynamic_cast<CQVUIMapInput*>(source); element && element != this)
                kUIMapInputMessages.Copy(*this, *element);
        } else {
            BuildChildren();
        }
        break;
    case MSG_PRECALCULATE:
        OnPrecalculate();
        break;
    case MSG_ACTION_START:
        // Resetting m_Time makes FOCUS_DELAY count from the moment the row becomes active.
        m_ActionValue = 1.0f;
        m_Time = 0.0f;
        break;
    case MSG_ACTION_START_POST:
        // After the start, both highlight children are stopped again, so a newly active row shows
        // neither over nor focus until the cursor calls for it.
        UI_Send(m_OverActor.target, MSG_ACTION_STOP);
        UI_Send(m_FocusActor.target, MSG_ACTION_STOP);
        break;
    case MSG_ACTION_STOP_POST:
        // A zero m_ActionValue makes OnCursor and the capture in Update ignore this element.
        m_ActionValue = 0.0f;
        break;
    case MSG_UI_CURSOR:
        OnCursor(args);
        break;
    case MSG_ON_UI_MAPINPUT_OVER:
        UI_Send(m_OverActor.target, MSG_ACTION_START);
        break;
    case MSG_ON_UI_MAPINPUT_OUT:
        UI_Send(m_OverActor.target, MSG_ACTION_STOP);
        break;
    case MSG_ON_UI_MAPINPUT_GET_FOCUS:
        UI_Send(m_FocusActor.target, MSG_ACTION_START);
        break;
    case MSG_ON_UI_MAPINPUT_LOSE_FOCUS:
        UI_Send(m_FocusActor.target, MSG_ACTION_STOP);
        break;
    default:
        break;
    }
    // Every message, handled or not, also reaches the base actor.
    return CQVActor::HandleMessage(id, args);
}

void CQVUIMapInput::Update() {
    if (!IsOperational()) return;
    // Only the first row of a page to update after Precalculate rebuilds the note, because
    // ShowSharedKeys clears the flag on every row it finds.
    if (m_SharedKeysStale) ShowSharedKeys();
    if (m_ActionValue != 0.0f) {
        // Time advances only while the row is active.
        m_Time += UI_RefreshClock(this);
        // Capture starts once more than CAPTURE_DELAY has passed since focus reset m_Time to 0.
        if (m_Focused && m_Time > CAPTURE_DELAY) {
            if (m_AxisMode) {
                // Axes are sampled but never bound.
                Input_CaptureAxis();
            } else if (const uint32_t code = Input_CaptureKey(); code != 0 && !IsEscapeKey(code)) {
                // The new key comes first and the former first second; the
                // key that is first already stays so, and the second with it.
                if (HasAction() && code != Input_GetBinding(BINDING_ROW * kInputRowSize + m_Action, 0))
                    Input_BindKey(m_Action, code, BINDING_ROW);
                // The wait ends after any accepted key, so pressing the current primary again just
                // closes the wait.
                EndKeyWait();
                ShowBindings();
                // Passing the new code puts its sharing, if any, first in the note.
                ShowSharedKeys(code);
            }
        }
    }
    CQVActor::Update();
}

int CQVUIMapInput::Serialize(CQVActorArchive* archive, uint32_t flags) {
    if (!CQVActor::Serialize(archive, flags)) return 0;
    // The fields exist from version 1; an older archive leaves them at their current values.
    if (archive->version >= 1) {
        // The file holds the bindings as they are now.
        if (archive->direction != ARCHIVE_READING && HasAction()) {
            // When writing, the live bindings are copied into the saved fields first, so a reload
            // restores what was bound at save time.
            m_SavedPrimary = Input_GetBinding(m_Action, 0);
            m_SavedSecondary = Input_GetBinding(m_Action, 1);
        }
        // The saved codes read here are the ones OnPrecalculate writes back; this field order has
        // to match existing files.
        archive->SerializeDword(&m_Action);
        archive->SerializeDword(&m_SavedPrimary);
        archive->SerializeDword(&m_SavedSecondary);
        archive->SerializeDword(&m_AxisMode);
    }
    m_AxisMode = 0;
    // Any failure recorded by the archive during the calls above turns into a 0 result.
    return archive->HasFailed() ? 0 : 1;
}

void CQVUIMapInput::RegisterProperties() {
    // Declares the class with its base chain and attaches the sheet built from kUIMapInputRows.
    ClassRecord& record = g_ClassRecords[CLASS_UI_MAP_INPUT];
    record.Define("UI Map Input", "UI Map Input", {CLASS_BASE, CLASS_UI_MAP_INPUT});
    kUIMapInputMessages.AddSheet(record);
}
