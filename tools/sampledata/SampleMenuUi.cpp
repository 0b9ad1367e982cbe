/*
 * Builds the menus' UI actors through the actor system's factory, giving each the next id of a
 * fixed range. Make is the one path to a new actor: Picture and Text configure a sprite or text by
 * messages, Button joins a plate, a label, a glow child and a release child, and Dialog, Notice
 * and OkButton set plates, texts and buttons on pages. A failure is sticky: ok is cleared and
 * error keeps the first message, while later calls still try and return null where they cannot
 * make an actor, so callers check ok after building.
 */
#include "tools/sampledata/SampleMenuUi.h"

#include "actors/gameplay/UISupport.h"
#include "kernel/actors/ActorScript.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "tools/sampledata/SampleLevel.h"

#include <cstdio>

namespace {

// The glow round a plate under the cursor stands this far out of it.
constexpr float kGlowMargin = 6.0f;
// The middle of the 800 x 600 reference screen, where dialogs and their OK button are centred.
constexpr float kCentreX = 400.0f, kCentreY = 300.0f;
// The dialogs' plate, and where a dialog's text stands above its buttons.
constexpr float kDialogWidth = 480.0f, kDialogHeight = 170.0f;
constexpr float kDialogTextAboveButtons = 25.0f;

ColorValue Colour(const SampleUiColour& c) { return ColorValue{c.r, c.g, c.b, c.a}; }

}  // namespace

SampleUi::SampleUi(uint32_t firstId, uint32_t lastId, const MenuPictureIds& items)
    : m_NextId(firstId), m_LastId(lastId), m_Items(items) {}

CQVActor* SampleUi::Make(uint32_t classType, const char* name, CQVActor* parent) {
    // An actor is made only while the next id is in range and there is a parent. With ids 1000 to
    // 1999, a thousand actors succeed and the next call fails.
    CQVActor* actor = m_NextId <= m_LastId && parent != nullptr
                          ? g_ActorSystem->CreateActor(classType, name, nullptr, parent, m_NextId, 1, 0)
                          : nullptr;
    if (actor == nullptr) {
        std::fprintf(stderr, "qv_make_sample: cannot make the menu's \"%s\" (class %u)\n", name, classType);
        // Only the first failure's message is kept, so the reason reported is the earliest one.
        if (ok) error = "cannot make the menu's \"" + std::string(name) + "\"";
        ok = false;
        return nullptr;
    }
    // The id advances only after a success, so a failed make uses up no id.
    ++m_NextId;
    return actor;
}

void SampleUi::KeepFromParent(CQVActor* actor) {
    // Both flags are set, so the parent's start and its stop both leave this actor alone.
    if (actor) actor->m_ActionFlags |= ACTION_BLOCK_START_FROM_PARENT | ACTION_BLOCK_STOP_FROM_PARENT;
}

void SampleUi::OnStart(CQVActor* actor, const std::string& script) {
    if (actor) Sample_AddScript(actor, "Run", MSG_ACTION_START, script);
}

void SampleUi::PressedByEscape(CQVActor* button) {
    if (button) UI_SendValue<uint32_t>(button, MSG_SET_UI_BUTTON_DEFAULT_BUTTON, 1);
}

std::string SampleUi::PathOf(const CQVActor* actor) {
    std::string path;
    // The loop stops at the actor without a parent, so the root adds no name. An actor with no
    // parent yields an empty path.
    for (const CQVActor* walk = actor; walk != nullptr && walk->m_Parent != nullptr; walk = walk->m_Parent)
        path = "/" + walk->m_Name + path;
    return path;
}

CQVActor* SampleUi::Page(const char* name, CQVActor* parent) {
    CQVActor* page = Make(CLASS_UI_WINDOW, name, parent);
    KeepFromParent(page);
    return page;
}

CQVActor* SampleUi::Picture(const char* name, CQVActor* parent, const char* material, float x, float y, float width,
                            float height, bool centred, SampleUiColour colour) {
    CQVActor* picture = Make(CLASS_UI_SPRITE, name, parent);
    if (picture == nullptr) return nullptr;
    UI_SendText(picture, MSG_SET_UI_SPRITE_MATERIAL, material);
    UI_SendValue(picture, MSG_SET_POSITION, Vector3(x, y, 0.0f));
    UI_SendValue(picture, MSG_SET_UI_SPRITE_WIDTH, width);
    UI_SendValue(picture, MSG_SET_UI_SPRITE_HEIGHT, height);
    // One flag sets both axes. A centred picture has its middle at (x, y), and an uncentred one
    // has its corner there.
    const uint32_t align = centred ? UI_ALIGN_CENTRE : UI_ALIGN_START;
    UI_SendValue(picture, MSG_SET_UI_SPRITE_ALIGN_X, align);
    UI_SendValue(picture, MSG_SET_UI_SPRITE_ALIGN_Y, align);
    UI_SendValue(picture, MSG_SET_UI_SPRITE_COLOR, Colour(colour));
    return picture;
}

CQVActor* SampleUi::Text(const char* name, CQVActor* parent, const char* key, bool title, float x, float y,
                         SampleUiColour colour) {
    CQVActor* text = Make(CLASS_UI_TEXT, name, parent);
    if (text == nullptr) return nullptr;
    UI_SendValue<int32_t>(text, MSG_SET_UI_TEXT_FONT, static_cast<int32_t>(title ? m_Items.titleFont : m_Items.labelFont));
    UI_SendValue(text, MSG_SET_POSITION, Vector3(x, y, 0.0f));
    UI_SendValue(text, MSG_SET_UI_TEXT_ALIGN_X, UI_ALIGN_CENTRE);
    UI_SendValue(text, MSG_SET_UI_TEXT_ALIGN_Y, UI_ALIGN_CENTRE);
    UI_SendValue(text, MSG_SET_UI_TEXT_COLOR, Colour(colour));
    UI_SendText(text, MSG_SET_UI_TEXT_TEXT, key);
    return text;
}

CQVActor* SampleUi::Button(const char* name, CQVActor* parent, const char* key, float x, float y, float width,
                           float height, const std::string& script) {
    CQVActor* button = Make(CLASS_UI_BUTTON, name, parent);
    if (button == nullptr) return nullptr;
    UI_SendValue(button, MSG_SET_POSITION, Vector3(x, y, 0.0f));
    // The plate is the button's first picture and no text stands beside
    // it, so the plate, not the label, is where the button is hit.
    CQVActor* plate = Picture("Plate", button, kMenuPlate, 0.0f, 0.0f, width, height);
    // The label is a child of the plate, so (0, 0) puts it on the plate's own point.
    Text("Text", plate, key, false, 0.0f, 0.0f);
    CQVActor* over = Make(CLASS_BASE, "On_Input_Over", button);
    KeepFromParent(over);
    // The glow is kGlowMargin larger than the plate in each dimension. A 160 x 40 plate gets a 166
    // x 46 glow.
    Picture("Glow", over, kMenuGlow, 0.0f, 0.0f, width + kGlowMargin, height + kGlowMargin);
    CQVActor* up = Make(CLASS_BASE, "On_Input_Up", button);
    KeepFromParent(up);
    // The script runs when the "On_Input_Up" child is started.
    OnStart(up, script);
    return button;
}

CQVActor* SampleUi::Dialog(const char* name, CQVActor* parent, bool backdrop) {
    CQVActor* dialog = Page(name, parent);
    // The backdrop fills the whole 800 x 600 screen from its corner, so it is not centred.
    if (backdrop) Picture("Backdrop", dialog, kMenuBackdrop, 0.0f, 0.0f, 800.0f, 600.0f, false);
    Picture("Plate", dialog, kMenuDialog, kCentreX, kCentreY, kDialogWidth, kDialogHeight);
    // The text stands 25 units above the centre, at y 275, clear of the OK button at y 340.
    Text("Text", dialog, "", false, kCentreX, kCentreY - kDialogTextAboveButtons);
    return dialog;
}

CQVActor* SampleUi::Notice(const char* name, CQVActor* parent) {
    CQVActor* notice = Page(name, parent);
    Picture("Plate", notice, kMenuDialog, kCentreX, kCentreY, kDialogWidth, kDialogHeight);
    // The text's block, however many lines, is centred on its point.
    Text("Text", notice, "", false, kCentreX, kCentreY);
    return notice;
}

CQVActor* SampleUi::OkButton(CQVActor* dialog, const std::string& script) {
    // The OK button's 160 x 40 plate is centred 40 units below the screen's middle.
    CQVActor* ok = Button("Ok", dialog, "OK", kCentreX, kCentreY + 40.0f, 160.0f, 40.0f, script);
    PressedByEscape(ok);
    return ok;
}

CQVActor* SampleUi::Cursor(CQVActor* menu) {
    CQVActor* cursor = Picture("Cursor", menu, kMenuCursor, 0.0f, 0.0f, 32.0f, 32.0f, false);
    UI_SendValue<uint32_t>(cursor, MSG_SET_UI_SPRITE_CURSOR, 1);
    return cursor;
}
