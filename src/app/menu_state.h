// What the window keeps of the menu's modern parts: its entries in the
// order the highlight walks them, where our buttons stand, and the state of
// the settings and online screens. Plain data the window holds and the menu
// (menu/) works on, so the window needs nothing of the menu's code.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "game/sprite.h"

namespace hk {

// The menu's buttons in the order the highlight walks them.
enum class MenuEntry : std::uint8_t {
  Game,
  Map,
  Exit,
  Online,
  Settings,
  // The stored replays (app/replay_browser.h).
  Replays,
#ifdef __EMSCRIPTEN__
  // The page's own (menu/page_entries.cpp): the newest replay as a download,
  // and a replay file from the player's disk to play.
  DownloadReplay,
  OpenReplay,
#endif
};
#ifdef __EMSCRIPTEN__
inline constexpr int kMenuEntryCount = 8;
#else
inline constexpr int kMenuEntryCount = 6;
#endif
inline constexpr bool kOnlineMenuEntry = true;
#ifdef __EMSCRIPTEN__
// The online button: on the page, whose own entries are left of the exit
// button, it stands top right, across from «Записи», clear of the ways the
// highlight takes from the game button (right to the settings, left to the
// page's entries, up to «Записи»).
inline constexpr int kOnlineButtonX = 424, kOnlineButtonY = 54, kOnlineButtonW = 190, kOnlineButtonH = 34;
#else
// The online button: left of the exit button, the settings button's size.
inline constexpr int kOnlineButtonX = 28, kOnlineButtonY = 375, kOnlineButtonW = 190, kOnlineButtonH = 47;
#endif

// «Записи»: top left, above the title, the settings button's size; Up from
// the game button reaches it.
inline constexpr int kReplaysButtonX = 28, kReplaysButtonY = 24;

// The online screen: host, join (the address field), back; while a session
// is open, its state and a way out.
// The online screen's lists: the local network's games, the room server's
// public rooms.
enum class OnlineList : std::uint8_t { None, Lan, PublicRooms };

struct OnlineScreenState {
  int row = 0;
  std::string address;
  std::string code;  // a room's code, as typed
  // The list shown over the screen (menu/online_lists), and its highlighted row.
  OnlineList list = OnlineList::None;
  int listRow = 0;
  // What went wrong the last time a session was to open.
  std::string error;
  // A session opened here still waits: once connected, the menu comes back.
  bool waiting = false;
  // The page's room link was copied (the button says so until it is left).
  bool copied = false;
  // Whether the rows are an open session's; when that changes the highlight
  // starts afresh, on the harmless choice.
  bool sessionRows = false;
  bool leftWasDown = true;
  bool rightWasDown = true;
};

// The settings screen's rows: five general ones, the seven controls of both
// players side by side, the match format and the language, who plays each
// side and the computer's level side by side, then the two buttons side by
// side.
inline constexpr int kSettingsGeneralRows = 5;  // music, effects, stereo, screen, scale
inline constexpr int kSettingsKeyRows = 7;
// Columns of the key rows: player 1's and 2's key, then their pad buttons.
inline constexpr int kSettingsKeyColumns = 4;
inline constexpr int kSettingsFormatRow = kSettingsGeneralRows + kSettingsKeyRows;
inline constexpr int kSettingsLanguageRow = kSettingsFormatRow + 1;
inline constexpr int kSettingsSeatRow = kSettingsLanguageRow + 1;  // person or computer
inline constexpr int kSettingsLevelRow = kSettingsSeatRow + 1;                    // the computer's level
inline constexpr int kSettingsButtonRow = kSettingsLevelRow + 1;
inline constexpr int kSettingsRows = kSettingsButtonRow + 1;

struct SettingsScreenState {
  int row = 0;
  // Key rows: player 1's key, player 2's, player 1's pad button, player 2's;
  // seat and level rows: the player (0, 1); button row: reset, back.
  int column = 0;
  // Waiting for a key to bind to the highlighted control; the keys held when
  // the wait began count only once released and pressed again.
  bool capturing = false;
  std::array<std::uint8_t, 256> heldAtCapture{};
  // Waiting for a pad button to bind to the highlighted control.
  bool capturingPad = false;
  // The mouse buttons as the last pass saw them: a click acts once.
  bool leftWasDown = true;
  bool rightWasDown = true;
};

struct ModernMenu {
  MenuEntry focus = MenuEntry::Game;
  bool inSettings = false;
  SettingsScreenState screen;
  TSprite settingsButton;
  // «Записи» (kReplaysButtonX, kReplaysButtonY).
  TSprite replaysButton;
  bool inOnline = false;
  OnlineScreenState onlineScreen;
  // Where the online button is (drawn as a plate, it has no picture).
  TSprite onlineButton;
  // Pictures of the settings screen (loaded with the menu).
  TSprite settingsTitle;
  // Where the pointer was last pass: a pointer that moves onto a button
  // takes the highlight, one standing still leaves it to the keys.
  std::int32_t lastPointerX = -1;
  std::int32_t lastPointerY = -1;
  // Keys or pads were used last: the pointer is not drawn until the mouse
  // moves.
  bool pointerHidden = false;
  // Escape in the menu asks before the game closes.
  bool askingQuit = false;
  // F1's help over the menu.
  bool helpShown = false;
  // The left button as the question or the help last saw it.
  bool overlayClickHeld = true;
#ifdef __EMSCRIPTEN__
  // The left button as the last pass saw it: a click on a page entry acts
  // once, not on every pass it is held.
  bool leftWasDown = true;
#endif
};

}  // namespace hk
