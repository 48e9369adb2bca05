// The menu's comforts around the classic buttons: a highlight that keys and
// pads move, the settings button, the map chooser's checks, the page's entries.
// What the window keeps of them is app/menu_state.h.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/menu_state.h"
#include "runtime/input/gamepad_keys.h"
#include "runtime/texts.h"
#include "runtime/video/geometry.h"

namespace hk {

class TfrmDD;
// Our pictures with words (the settings button and the settings screen's
// heading) in the player's language.
void LoadLanguagePictures(TfrmDD& form);
// A pad button pressed while the settings screen waits for one: bound to the
// highlighted control of that column's player. False when it was not
// waiting (the button then works the screen as ever).
bool SettingsPadButton(TfrmDD& form, PadButton button);
// The map button's chooser (a cancel changes nothing).
void ChooseMap(TfrmDD& form);
// The modern chooser's check of a map it is about to answer (a host path): a
// note when the name names no file, so that the chooser stays open; else
// nothing.
std::optional<std::string> NoSuchMapRefusalIn(const std::string& path, Language language);
inline std::optional<std::string> NoSuchMapRefusal(const std::string& path) {
  return NoSuchMapRefusalIn(path, Language::Russian);
}

// Of the buttons' rectangles (an empty one is no button), the one the
// highlight moves to from rects[from] along (dx, dy): the nearest that lies
// that way, straight ahead before aside; -1 when none does.
int EntryInDirection(const std::vector<TRect>& rects, int from, int dx, int dy);

// The online screen opened straight into a room by its code (the page's
// ?room=CODE and ?watch=CODE links): joining it, or watching its match.
void EnterRoomFromLink(TfrmDD& form, const std::string& code, bool watch);
#ifdef __EMSCRIPTEN__
// The page's entries, left of the classic buttons: drawn on the menu's page,
// the one under the 14 x 13 pointer at (x, y), and what pressing one does.
void DrawPageEntries(TPixelCanvas& page, Language language, MenuEntry focus);
std::optional<MenuEntry> PageEntryAt(std::int32_t x, std::int32_t y);
TRect PageEntryRect(MenuEntry entry);
// The page's work for the entry (its caller plays the button's sound).
void PressPageEntry(MenuEntry entry);
// A room's link on this page's server (…/?room=CODE), and copying it to the
// clipboard (false where the browser refuses).
std::string RoomLinkText(const std::string& code);
bool CopyRoomLink(const std::string& code);
#endif

}  // namespace hk
