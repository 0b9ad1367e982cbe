#pragma once
// The pieces the sample's menus are made of, each made from the UI classes
// with the actor system's factory under an id of the file it goes into:
// pages (UI Windows), pictures (UI Sprites), texts (UI Texts) and buttons
// (a UI Button whose plate is its hot rectangle, with its label on the
// plate, a glow while the cursor is over it and a script run when the
// button is released over it). Positions are the menu's reference units
// (800 x 600), relative to the parent.

#include "kernel/actors/Actor.h"
#include "tools/content/MenuPictures.h"

#include <cstdint>
#include <string>

struct SampleUiColour {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

class SampleUi {
public:
    // Ids from first to last (that file's range); fonts and pictures by ids.
    SampleUi(uint32_t firstId, uint32_t lastId, const MenuPictureIds& items = {});

    bool ok = true;     // cleared when an actor cannot be made
    std::string error;  // the first that could not

    CQVActor* Make(uint32_t classType, const char* name, CQVActor* parent);
    // A page: it starts, stops and takes focus only when a script says so,
    // never with the actor it stands under.
    CQVActor* Page(const char* name, CQVActor* parent);
    // A picture of a menu material, its corner (or centre) at (x, y).
    CQVActor* Picture(const char* name, CQVActor* parent, const char* material, float x, float y, float width,
                      float height, bool centred = true, SampleUiColour colour = {});
    // A text-table key drawn in the title or the label font, centred on (x, y).
    CQVActor* Text(const char* name, CQVActor* parent, const char* key, bool title, float x, float y,
                   SampleUiColour colour = {});
    // A button centred on (x, y) with a plate of width x height and a label
    // (a text named "Text", so that a script may rewrite it), running the
    // script when released over.
    CQVActor* Button(const char* name, CQVActor* parent, const char* key, float x, float y, float width, float height,
                     const std::string& script);
    // A dialog page in the middle of the screen: its plate and its text
    // (the first "Text" under it, as the menus find it), over a backdrop of
    // its own when it shows without the page behind it; the caller adds its
    // buttons, below the text.
    CQVActor* Dialog(const char* name, CQVActor* parent, bool backdrop = false);
    // A dialog without buttons, news that shows while the work goes on: its
    // text (of one line or several) in the middle of its plate.
    CQVActor* Notice(const char* name, CQVActor* parent);
    // A dialog's "OK" button, running the script; Escape presses it.
    CQVActor* OkButton(CQVActor* dialog, const std::string& script);
    // The menu's mouse cursor under the UI System.
    CQVActor* Cursor(CQVActor* menu);

    // A child that starts and stops only when its owner says so (the
    // action children of buttons and key bindings).
    static void KeepFromParent(CQVActor* actor);
    // A script run by "Action Start".
    static void OnStart(CQVActor* actor, const std::string& script);
    // Escape presses the button while its page has the focus (its
    // "Default"): the choice that leaves the page and changes nothing.
    static void PressedByEscape(CQVActor* button);
    // The actor's path from the root ("/Scenery/Menu/MainMenu"), as a
    // script names it.
    static std::string PathOf(const CQVActor* actor);

    const MenuPictureIds& Items() const { return m_Items; }

private:
    uint32_t m_NextId;
    uint32_t m_LastId;
    MenuPictureIds m_Items;
};
