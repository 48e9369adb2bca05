// The player's settings: volumes, stereo effects, both players' keys and the
// window. Kept in $XDG_CONFIG_HOME/hoverkin/settings.ini as "name = value"
// lines under [sections]; lines the game does not know are kept as they are,
// so a newer game's settings survive an older one.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/computer_seat.h"
#include "input/player_keys.h"
#include "runtime/input/gamepad_keys.h"
#include "runtime/input/key_codes.h"
#include "runtime/texts.h"

namespace hk {

// One player's seven controls, as scan codes, in this order.
enum class PlayerControl : std::uint8_t { Right, Down, Up, Left, Gun, Rocket, Bomb };
inline constexpr std::size_t kControlCount = 7;
using KeySet = std::array<std::uint8_t, kControlCount>;

inline constexpr KeySet kClassicKeys1{DIK_D, DIK_S, DIK_W, DIK_A, DIK_Y, DIK_U, DIK_I};
inline constexpr KeySet kClassicKeys2{DIK_RIGHT, DIK_DOWN, DIK_UP, DIK_LEFT, DIK_NUMPAD7, DIK_NUMPAD8, DIK_NUMPAD9};

// A player's bound keys as the table the computer player presses.
inline PlayerKeys BoundKeys(const KeySet& k) { return {k[0], k[1], k[2], k[3], k[4], k[5], k[6]}; }

// What the mix reads: volumes 0..100, and whether effects are placed in
// stereo.
struct AudioSettings {
  int musicVolume = 100;
  int effectsVolume = 100;
  bool stereo = true;
  friend bool operator==(const AudioSettings&, const AudioSettings&) = default;
};

// Who plays a side: a person at the keys, or the computer at a level. The
// level is kept while a person plays, for the next time the computer does.
struct PlayerSeat {
  bool computer = false;
  ai::Level level = ai::Level::Normal;
  friend bool operator==(const PlayerSeat&, const PlayerSeat&) = default;
};

// Where each line of the file read stood, so that saving writes the file
// back in the player's own order: comments, blank lines and lines the game
// does not know where they were, each setting in its place. It is not a
// setting: two settings that differ only here are equal.
struct SettingsLayout {
  enum class Kind : std::uint8_t {
    Header,   // a section's header as written
    Setting,  // a setting the game knows: `text` is its name
    Other,    // the next `count` of Settings::otherLines
    Blank,    // `count` blank lines
    Title,    // the game's own first line
  };
  struct Item {
    Kind kind;
    std::uint32_t count = 1;
    std::string text;
  };
  std::vector<Item> items;
  friend bool operator==(const SettingsLayout&, const SettingsLayout&) { return true; }
};

// How matches are counted: each on its own, or a series that the first to
// win 3 (or 5) matches takes. The rules of a match are the same in all.
enum class MatchFormat : std::uint8_t { Single, FirstTo3, FirstTo5 };
// The wins that take a series (0 for single matches).
inline int WinsToTake(MatchFormat f) { return f == MatchFormat::FirstTo3 ? 3 : f == MatchFormat::FirstTo5 ? 5 : 0; }

struct Settings {
  static constexpr int kMaxWindowScale = 4;

  AudioSettings audio;
  // keys[0] is player 1's.
  std::array<KeySet, 2> keys{kClassicKeys1, kClassicKeys2};
  // The pad buttons of both players' controls; pads[0] is player 1's.
  std::array<PadButtons, 2> pads{kClassicPadButtons, kClassicPadButtons};
  // seats[0] is player 1's; both are people unless chosen otherwise.
  std::array<PlayerSeat, 2> seats{};
  bool fullscreen = true;
  // In a window, the picture's scale; 0 = the largest that fits the desktop.
  int windowScale = 0;
  // The address last joined online ("HOST" or "HOST:PORT"), offered again
  // next time; empty until the player has joined once.
  std::string lastAddress;
  // The room server ("HOST" or "HOST:PORT", port 7642 unless given) the
  // online screen's rooms go through; empty: none, and the screen says how
  // to set one.
  std::string roomServer;
  // Online: how long a silent peer is waited for before the session is lost.
  static constexpr int kDefaultResumeSeconds = 20;
  static constexpr int kMinResumeSeconds = 2, kMaxResumeSeconds = 300;
  int resumeSeconds = kDefaultResumeSeconds;
  // The map last chosen in the menu (its name, no folder or ".hmf"), played
  // again after a restart; empty: the game's own first map.
  std::string map;
  MatchFormat matchFormat = MatchFormat::Single;
  // The language the player chose; none: the system's (the game) or Russian
  // (the runner), see TfrmDD::Lang.
  std::optional<Language> language;
  // Lines of the file the game does not know, with the section they were in.
  std::vector<std::pair<std::string, std::string>> otherLines;
  // Empty for settings not read from a file: then the game's own layout.
  SettingsLayout layout;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// Whether `text` may be kept as the last online address: 1..64 characters
// of letters, digits, '.', '-' and ':' (a name or IPv4 address, a port).
bool PlausibleAddress(std::string_view text);
// Whether `text` may be kept as the chosen map's name: 1..64 bytes of text
// that name a file in the maps folder and nothing outside it (no folder
// separators, no ".." alone, no control characters).
bool PlausibleMapName(std::string_view text);

// The computer players the settings seat, as --computer would name them.
std::vector<ai::ComputerChoice> ComputerChoices(const std::array<PlayerSeat, 2>& seats);

// A key bound to more than one control (of either player): each such control
// as player index * kControlCount + control.
std::vector<int> DoublyBoundControls(const std::array<KeySet, 2>& keys);

// A settings file is a few kilobytes; one with many comments may be far
// larger. Above this it is no settings file, and the game never writes one
// this large either, so that what it writes it reads back.
inline constexpr std::size_t kMaxSettingsFileSize = 1024 * 1024;
// A file the game could not read whole is kept as PATH.damaged, then
// PATH.damaged.1 ... up to this many copies; none is ever overwritten.
inline constexpr int kMaxDamagedCopies = 10;

// The text of a settings file, and back. Reading goes line by line: a line
// that is not understood (no "=", a bad value for a known setting, a broken
// section header and the lines under it, bytes that are not text) is left
// out and counted, and every other line counts. A UTF-8 byte order mark is
// skipped; section and setting names and key names are read in any case.
struct ParsedSettings {
  Settings settings;
  std::size_t badLines = 0;
  // The first few of them, as "строка N: why" (in `language`), for the player.
  std::vector<std::string> problems;
};
ParsedSettings ReadSettingsText(std::string_view text, Language language = Language::Russian);
std::string FormatSettings(const Settings& settings);
// All or nothing: nullopt, with the first bad line as the reason (in the
// language the text's own `[game] language` chooses, else `fallback`),
// unless every line is understood.
std::optional<Settings> ParseSettings(std::string_view text, std::string& why, Language fallback = Language::Russian);

// Where the settings live: $XDG_CONFIG_HOME/hoverkin/settings.ini, or
// ~/.config/hoverkin/settings.ini; "" when neither variable is set.
std::string DefaultSettingsPath();

struct LoadedSettings {
  Settings settings;
  // Empty when all went well or there was no file; else one message for the
  // player, in the language the file chooses, else in LoadSettings' fallback.
  std::string message;
};
// No file: the defaults, no message. A file with lines the game does not
// understand: every line it does, and a message naming the others. A file
// that cannot be read (too large, not a file, a read error): the defaults
// and a message. The file itself is left as it is; saving keeps it (see
// SaveSettings). Also removes temporaries that earlier runs killed while
// saving left beside the file.
LoadedSettings LoadSettings(const std::string& path, Language fallback = Language::Russian);
// The same reading, touching nothing on disk: for a file that is only read
// (the runner's --settings), never saved.
LoadedSettings ReadSettingsFile(const std::string& path, Language fallback = Language::Russian);

// Writes to a temporary file beside `path` and renames it over, creating the
// folder if needed. When `path` is a symbolic link the file it leads to is
// written, so the link stays. A file there that cannot be read whole (damaged,
// too large, unreadable) is first kept as PATH.damaged[.N]. False with a
// message in `language` naming the file on failure; `path` is then untouched.
bool SaveSettings(const Settings& settings, const std::string& path, std::string& error,
                  Language language = Language::Russian);

// Temporaries "PATH.tmpPID" beside `path` (and beside the file a link leads
// to) of processes no longer running, or older than an hour, are removed.
void RemoveStaleSettingsTemporaries(const std::string& path);

// Key names: in the file ("W", "UP", "NUMPAD7"; any code also as 0xNN; read
// in any case), and for the screen (in `language` where the key has a word).
std::string KeyFileName(std::uint8_t scanCode);
std::optional<std::uint8_t> KeyFromFileName(std::string_view name);
std::string KeyLabel(std::uint8_t scanCode, Language language = Language::Russian);
// Pad button names: in the file ("A", "DPAD_UP"; read in any case), and for
// the screen. Start is no name: it pauses, and is never bound.
std::string_view PadButtonFileName(PadButton button);
std::optional<PadButton> PadButtonFromFileName(std::string_view name);
std::string PadButtonLabel(PadButton button, Language language);

}  // namespace hk
