// A recorded match: what it was played with (map and model files, the names
// and content hashes of its pictures, the values carried over from earlier
// matches), every frame's keys, cheat keys and tick, and state hashes to check
// a replay against. The file format is in docs/REPLAY_FORMAT.md.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/match_core.h"

namespace hk {

inline constexpr std::uint16_t kReplayVersion = 1;
// State hashes are stored at least this often, and after the last frame.
inline constexpr std::uint32_t kReplayCheckInterval = 32;

// What is wrong with bytes that should be a replay, in a few words.
struct ReplayError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ReplayPicture {
  std::string name;  // relative to the game folder, as the game writes it ("\Data\Bomb.bmp")
  std::uint64_t hash = 0;
};

struct ReplayFrame {
  std::array<std::uint8_t, 2> keys{};  // players 1 and 2, control bits
  std::uint32_t tick = 0;
  // Where the frame stopped when it was played (-1: it ran to its end).
  std::int32_t stopAfter = -1;
};

// A cheat key pressed after the frame before `frame` and before `frame`.
struct ReplayCheat {
  std::uint32_t frame = 0;
  CheatKey key = CheatKey::Toggle;
};

struct ReplayCheck {
  std::uint32_t frame = 0;  // the hash of the state after this frame
  std::uint64_t hash = 0;
};

struct Replay {
  std::string mapName, leftModel, rightModel;
  std::vector<std::uint8_t> mapFile, leftModelFile, rightModelFile;
  std::vector<ReplayPicture> pictures;
  // Values a match takes over from the one before it (the per-player pairs
  // in the core's order, cheat mode), as they stood when it was loaded.
  std::array<std::array<std::int32_t, 2>, 10> pairs{};
  bool cheatMode = false;
  // The state hash right after the load: equal pictures give an equal hash.
  std::uint64_t loadHash = 0;
  std::vector<ReplayFrame> frames;
  std::vector<ReplayCheat> cheats;  // in the order pressed
  std::vector<ReplayCheck> checks;  // by increasing frame
};

std::vector<std::uint8_t> EncodeReplay(const Replay& replay);
// Throws ReplayError: not a replay, a newer version, cut short, damaged.
Replay DecodeReplay(const std::uint8_t* data, std::size_t size);

// FNV-1a, 64 bits: the content hash of a picture file.
std::uint64_t ContentHash(const std::uint8_t* data, std::size_t size);

// The values a replay carries over, out of a match and back into one.
void TakeCarriedValues(const MatchCore& match, Replay& replay);
void PutCarriedValues(const Replay& replay, MatchCore& match);

}  // namespace hk
