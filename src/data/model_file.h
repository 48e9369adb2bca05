// Reading a chopper model file (Model.mdl): ten CR-ended text lines, eight of
// them integers converted with the run time's rules and kept to the width of
// the field they go to.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/match_files.h"
#include "game/sprite.h"

namespace hk {

// A projectile pool has 15 slots and the stock left after a launch picks the
// slot, so a larger stock would run off the pool.
inline constexpr int MaxModelStores = 15;
// The turned frames start 4 * width pixels into the sheet, kept in 8 bits.
inline constexpr int MaxModelFrameWidth = 63;

struct TModelValues {
  std::uint8_t Direction = 0;  // line 2
  std::uint8_t Armor = 0;      // line 3
  std::uint16_t Fuel = 0;      // line 4
  std::uint8_t Rockets = 0;    // line 5
  std::uint8_t Bombs = 0;      // line 6
  std::int32_t Width = 0;      // line 8
  std::int32_t Height = 0;     // line 9
  std::uint8_t Speed = 0;      // line 10
};

// The first ten lines of a model file's bytes: a line ends at CR, a LF right
// after the CR belongs to it, a LF alone is text, byte 26 ends the file and
// lines past the end are empty.
std::array<std::string, 10> SplitModelLines(std::string_view bytes);

// The run time's integer conversion: leading spaces, an optional sign and
// decimal digits, or without a sign hex digits behind "$", "x", "X", "0x" or
// "0X"; the whole text, within a signed 32-bit integer. Empty when it fails.
std::optional<std::int32_t> ConvertModelNumber(std::string_view text);

// Parses a model file's bytes; `path` names the file in error messages.
// Throws std::runtime_error for a line that is no number and for values the
// game cannot use (stores above 15, frame width outside 1 to 63, frame
// height below 1, fuel 0).
TModelValues ParseModel(std::string_view bytes, const std::string& path);

// Reads and parses a model file from a host path; a missing file throws
// std::runtime_error naming it.
TModelValues ReadModelFile(const std::string& path);

// Puts a model's values into a chopper the way the loader does (each store
// also as its maximum, restored at every respawn) and returns the player's
// speed.
std::uint8_t ApplyModel(const TModelValues& model, TSprite& chopper);

}  // namespace hk
