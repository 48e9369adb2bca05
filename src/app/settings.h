// The player's settings: volumes, stereo effects, both players' keys and the
// window. Kept in $XDG_CONFIG_HOME/hoverkin/settings.ini as "name = value"
// lines under [sections]; lines the game does not know are kept as they are,
// so a newer game's settings survive an older one.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/computer_seat.h"
#include "input/player_keys.h"
#include "runtime/input/key_codes.h"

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

struct Settings {
  static constexpr int kMaxWindowScale = 4;

  AudioSettings audio;
  // keys[0] is player 1's.
  std::array<KeySet, 2> keys{kClassicKeys1, kClassicKeys2};
  // seats[0] is player 1's; both are people unless chosen otherwise.
  std::array<PlayerSeat, 2> seats{};
  bool fullscreen = true;
  // In a window, the picture's scale; 0 = the largest that fits the desktop.
  int windowScale = 0;
  // The address last joined online ("HOST" or "HOST:PORT"), offered again
  // next time; empty until the player has joined once.
  std::string lastAddress;
  // Online: how long a silent peer is waited for before the session is lost.
  static constexpr int kDefaultResumeSeconds = 20;
  static constexpr int kMinResumeSeconds = 2, kMaxResumeSeconds = 300;
  int resumeSeconds = kDefaultResumeSeconds;
  // Lines of the file the game does not know, with the section they were in.
  std::vector<std::pair<std::string, std::string>> otherLines;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// Whether `text` may be kept as the last online address: 1..64 characters
// of letters, digits, '.', '-' and ':' (a name or IPv4 address, a port).
bool PlausibleAddress(std::string_view text);

// The computer players the settings seat, as --computer would name them.
std::vector<ai::ComputerChoice> ComputerChoices(const std::array<PlayerSeat, 2>& seats);

// A key bound to more than one control (of either player): each such control
// as player index * kControlCount + control.
std::vector<int> DoublyBoundControls(const std::array<KeySet, 2>& keys);

// The text of a settings file, and back. Parsing fails (nullopt, with the
// reason) on anything that is not a settings file: then the defaults apply.
std::string FormatSettings(const Settings& settings);
std::optional<Settings> ParseSettings(std::string_view text, std::string& why);

// Where the settings live: $XDG_CONFIG_HOME/hoverkin/settings.ini, or
// ~/.config/hoverkin/settings.ini; "" when neither variable is set.
std::string DefaultSettingsPath();

struct LoadedSettings {
  Settings settings;
  // Empty when all went well or there was no file; else one message, in
  // Russian, for the player.
  std::string message;
};
// No file: the defaults, no message. A damaged or unreadable file: the
// defaults and a message; a damaged file is moved aside to "PATH.damaged" so
// that the next save does not lose what the player may want back.
LoadedSettings LoadSettings(const std::string& path);

// Writes to a temporary file beside `path` and renames it over, creating the
// folder if needed. False with a Russian message on failure; `path` is then
// untouched.
bool SaveSettings(const Settings& settings, const std::string& path, std::string& error);

// Key names: in the file ("W", "UP", "NUMPAD7"; any code also as 0xNN), and
// for the screen (Russian where the key has a word).
std::string KeyFileName(std::uint8_t scanCode);
std::optional<std::uint8_t> KeyFromFileName(std::string_view name);
std::string KeyLabel(std::uint8_t scanCode);

}  // namespace hk
