#pragma once
// The pictures of the game's menus, drawn here: the backdrop, the plates of
// the buttons and their glow under the cursor, the dialog plate, the frame
// of a key binding and its glow while it waits for a key, the mouse
// cursor, and the save slots' pictures (an empty slot, and one for each
// mission a slot can hold); written as TGA files into a data folder and
// entered in a library as unlit materials under the names the menus and
// the save-game menu use ("Menu_SaveSlot", "Menu_SaveSlot_%02d" ...), with
// the menus' two fonts.

#include "tools/content/LibraryFile.h"

#include <cstdint>
#include <filesystem>

struct MenuPictureIds {
    uint32_t firstTexture = 2000;   // one texture per picture, in a row
    uint32_t firstMaterial = 2040;  // one material per picture, in the same order
    uint32_t titleFont = 2080;      // "Menu Title"
    uint32_t labelFont = 2081;      // "Menu Label"
};

// Names of the materials, in id order from firstMaterial, and of the fonts.
inline constexpr const char* kMenuBackdrop = "Menu_Backdrop";
inline constexpr const char* kMenuPlate = "Menu_Plate";
inline constexpr const char* kMenuGlow = "Menu_Glow";
inline constexpr const char* kMenuDialog = "Menu_Dialog";
inline constexpr const char* kMenuKeyFrame = "Menu_KeyFrame";
inline constexpr const char* kMenuKeyWait = "Menu_KeyWait";
inline constexpr const char* kMenuCursor = "Menu_Cursor";
inline constexpr const char* kMenuSaveSlot = "Menu_SaveSlot";  // then "Menu_SaveSlot_01" ...
inline constexpr const char* kMenuTitleFont = "Menu Title";
inline constexpr const char* kMenuLabelFont = "Menu Label";

// The cursor's hot spot is this many pixels right of and below the
// picture's corner, where the UI System puts the corner.
inline constexpr uint32_t kMenuCursorHotSpot = 8;

// Writes the files into dataFolder and adds the items, with a save-slot
// picture for missions 1 to missions; false when a file cannot be written.
bool MenuPictures_Add(LibraryFile& library, const std::filesystem::path& dataFolder, uint32_t missions,
                      const MenuPictureIds& ids = {});
