// The missions' globals: the mission clock and the key actors under the
// Inventory, and the "Menu" whose save-or-continue page the Inventory opens
// when a mission is completed: "Save Game" hands over to the save-game menu
// (the menu's "SaveGame", in its save state) and "Continue" leaves the menu,
// whereupon the next mission starts.

#include "actors/gameplay/UISprite.h"
#include "actors/gameplay/UISupport.h"
#include "actors/gameplay/UIText.h"
#include "kernel/actors/ActorSystem.h"
#include "kernel/actors/ClassTypes.h"
#include "kernel/actors/MessageIds.h"
#include "services/library/Library.h"
#include "services/library/LibraryItem.h"
#include "tools/content/ImageWriter.h"
#include "tools/sampledata/SampleMission.h"
#include "tools/sampledata/SampleMissionParts.h"

#include <string>
#include <utility>
#include <vector>

namespace {

enum : uint32_t {
    TEXTURE_ARROW = MISSION_MENU_FIRST,
    MATERIAL_SHADE = MISSION_MENU_FIRST + 10,
    MATERIAL_PANEL,
    MATERIAL_ARROW,
    FONT_TITLE = MISSION_MENU_FIRST + 20,
    FONT_LABEL,
};

// A white arrow with a dark rim, its tip at the top left; the rest clear.
std::vector<uint32_t> Arrow() {
    std::vector<uint32_t> pixels(32 * 32, 0x00000000u);
    for (uint32_t y = 0; y < 24; ++y) {
        for (uint32_t x = 0; x <= y / 2 + 1; ++x)
            pixels[y * 32 + x] = (x == 0 || x == y / 2 + 1 || y == 23) ? 0xFF101010u : 0xFFFFFFFFu;
    }
    return pixels;
}

// Stand-ins of the menu's items in the engine's item table while the
// globals are made, so that the sprites and texts keep their items' names.
void StandIns() {
    const struct {
        uint32_t id;
        const char* name;
        bool font;
    } items[] = {{MATERIAL_SHADE, "Mission_Menu_Shade", false}, {MATERIAL_PANEL, "Mission_Menu_Panel", false},
                 {MATERIAL_ARROW, "Mission_Menu_Cursor", false}, {FONT_TITLE, "Mission Menu Title", true},
                 {FONT_LABEL, "Mission Menu Label", true}};
    for (const auto& item : items) {
        if (g_Library.At(item.id) != nullptr) continue;
        CQVLibraryItem* standIn = item.font ? static_cast<CQVLibraryItem*>(new CQVFontItem)
                                            : static_cast<CQVLibraryItem*>(new CQVMaterialItem);
        standIn->name = item.name;
        standIn->loaded = 1;
        g_Library.SetItem(item.id, standIn);
    }
}

CQVUISprite* Sprite(SampleLevel& level, const char* name, CQVActor* parent, uint32_t material, const Vector3& at,
                    float width, float height, ColorValue colour) {
    auto* sprite = static_cast<CQVUISprite*>(level.Make(CLASS_UI_SPRITE, name, parent));
    if (sprite == nullptr) return nullptr;
    sprite->m_MaterialId = static_cast<int32_t>(material);
    sprite->m_Position = at;
    sprite->m_Width = width;
    sprite->m_Height = height;
    sprite->HandleMessage(MSG_SET_UI_SPRITE_COLOR, Args_Of(&colour));
    return sprite;
}

CQVUIText* Text(SampleLevel& level, const char* name, CQVActor* parent, const char* text, uint32_t font,
                const Vector3& at, ColorValue colour) {
    auto* label = static_cast<CQVUIText*>(level.Make(CLASS_UI_TEXT, name, parent));
    if (label == nullptr) return nullptr;
    label->m_Type = CQVUIText::TYPE_LITERAL;
    label->m_FontId = static_cast<int32_t>(font);
    label->m_Position = at;
    label->m_AlignX = UI_ALIGN_CENTRE;
    label->m_AlignY = UI_ALIGN_CENTRE;
    label->HandleMessage(MSG_SET_UI_TEXT_COLOR, Args_Of(&colour));
    label->HandleMessage(MSG_SET_UI_TEXT_TEXT, Args_Of(text));
    return label;
}

// A button of the page: a panel with its label, whose release runs the script.
void Button(SampleLevel& level, const char* name, CQVActor* page, const char* label, float y,
            const std::string& script) {
    CQVActor* button = level.Make(CLASS_UI_BUTTON, name, page);
    if (button == nullptr) return;
    button->m_Position = Vector3(400.0f, y, 0.0f);
    if (CQVUISprite* panel = Sprite(level, "Panel", button, MATERIAL_PANEL, Vector3(0.0f, 0.0f, 0.0f), 300.0f, 60.0f,
                                    {0.18f, 0.22f, 0.4f, 0.9f})) {
        panel->m_AlignX = panel->m_AlignY = UI_ALIGN_CENTRE;
    }
    Text(level, "Label", button, label, FONT_LABEL, Vector3(0.0f, 0.0f, 0.0f), {1.0f, 1.0f, 1.0f, 1.0f});
    CQVActor* up = level.Make(CLASS_BASE, "On_Input_Up", button);
    if (up == nullptr) return;
    // Started by its button's release alone, not with the page.
    up->m_ActionFlags |= ACTION_BLOCK_START_FROM_PARENT;
    Mission_Script(level, up, "Up", MSG_ACTION_START, script);
}

// A key actor under the Inventory: the Player starts it when its key goes down.
void KeyAction(SampleLevel& level, CQVActor* inventory, const char* name, const char* script) {
    if (CQVActor* key = level.Make(CLASS_BASE, name, inventory)) Mission_Script(level, key, name, MSG_ACTION_START, script);
}

}  // namespace

void MissionMenu_AddItems(SampleLevel& level) {
    const std::vector<uint32_t> arrow = Arrow();
    level.Written(ImageWriter_Save((level.data / "mission_arrow.tga").string(),
                                   ImageWriter_Tga(arrow.data(), 32, 32, {})),
                  "mission_arrow.tga");
    level.library->AddTexture(TEXTURE_ARROW, "Mission Arrow", "mission_arrow.tga", 32, 32);
    const auto material = [&](uint32_t id, const char* name, std::vector<uint32_t> textures) {
        CQVMaterialItem* item = level.library->AddMaterial(id, name, std::move(textures));
        if (item == nullptr) {
            level.ok = false;
            return item;
        }
        item->material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        item->stateFlagB = 1;  // unlit: a quad shows its texture times its colour
        return item;
    };
    // The page's shade and panels take their colour's alpha; the cursor its texture's.
    if (CQVMaterialItem* shade = material(MATERIAL_SHADE, "Mission_Menu_Shade", {})) shade->useAlpha = 1;
    if (CQVMaterialItem* panel = material(MATERIAL_PANEL, "Mission_Menu_Panel", {})) panel->useAlpha = 1;
    if (CQVMaterialItem* cursor = material(MATERIAL_ARROW, "Mission_Menu_Cursor", {TEXTURE_ARROW})) cursor->blendIndex = 1;
    level.library->AddFont(FONT_TITLE, "Mission Menu Title", "DejaVu Sans", 28)->flags = 1;
    level.library->AddFont(FONT_LABEL, "Mission Menu Label", "DejaVu Sans", 18);
}

void SampleMission_AddGlobals(SampleLevel& level, CQVActor* global) {
    CQVActor* inventory = CQVActorSystem::GetActorById(ACTOR_ID_INVENTORY);
    if (global == nullptr || inventory == nullptr) {
        level.ok = false;
        return;
    }
    StandIns();
    // The mission clock the HUD shows: fifteen minutes counting down from
    // the start of each mission (the time line runs backwards), its last
    // minute blinking red.
    if (CQVActor* clock = level.Make(CLASS_TIMER, "MissionTime", inventory)) {
        Sample_Send(clock, MSG_SET_TOTAL_TIME, kSampleMissionClock);
        Sample_Send(clock, MSG_SET_TIMER_START_TIME, kSampleMissionClock);
        Sample_Send(clock, MSG_SET_TIMER_MULTIPLIER, -1.0f);
    }
    // Return and the right mouse button use what is within reach ahead: a
    // knock opens the character's "Action" volume for a frame. R reloads
    // the weapon in hand.
    KeyAction(level, inventory, "Return", "[ga]GA1.cc_knock();");
    KeyAction(level, inventory, "RMouseButton", "[ga]GA1.cc_knock();");
    KeyAction(level, inventory, "pow2", "[ga]GA1.cc_reload();");

    CQVActor* menu = level.Make(CLASS_UI_SYSTEM, "Menu", global);
    if (menu == nullptr) return;
    CQVActor* page = level.Make(CLASS_UI_WINDOW, "SaveContinueMenu", menu);
    if (page == nullptr) return;
    Sprite(level, "Shade", page, MATERIAL_SHADE, Vector3(0.0f, 0.0f, 0.0f), 800.0f, 600.0f, {0.02f, 0.03f, 0.06f, 0.85f});
    Text(level, "Title", page, "MISSION COMPLETED", FONT_TITLE, Vector3(400.0f, 170.0f, 0.0f), {1.0f, 0.85f, 0.35f, 1.0f});
    // "Save Game" opens the save-game menu in its save state; "Continue"
    // closes the page and the menu, and the next mission starts.
    Button(level, "Button_Save", page, "SAVE GAME", 290.0f,
           "parent/parent.action_stop();\nparent/parent/parent/SaveGame.save_game_set_state_save();\n"
           "parent/parent/parent/SaveGame.action_start();");
    Button(level, "Button_Continue", page, "CONTINUE", 390.0f,
           "parent/parent.action_stop();\nparent/parent/parent.ui_system_deactivate();");
    if (CQVUISprite* cursor = Sprite(level, "Cursor", menu, MATERIAL_ARROW, Vector3(0.0f, 0.0f, 0.0f), 32.0f, 32.0f,
                                     {1.0f, 1.0f, 1.0f, 1.0f}))
        cursor->m_Cursor = 1;
}
