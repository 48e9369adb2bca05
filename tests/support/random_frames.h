// Frames of a match played at random: keys held for a few frames at a time,
// the players' own rhythm, and now and then a cheat key; the frames a
// frame period apart. Shared by the tests of the match core and of the
// window that hosts it, so both play the same matches.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "game/frame_gate.h"
#include "game/match_core.h"
#include "fixture_game.h"

namespace hk::test {

// Blocks to crash into, land and refuel on, and a deadly one, with both
// choppers near them.
inline GameFolderSpec BusyFolder() {
  return Folder(100, 250, 460, 250, {{1, 60, 300}, {7, 200, 330}, {8, 300, 360}, {2, 420, 280}, {1, 500, 380}});
}

struct RandomFrames {
  std::vector<FrameInput> frames;
  std::vector<std::vector<CheatKey>> cheats;  // pressed before each frame
};

inline RandomFrames MakeRandomFrames(std::uint32_t seed, int count, std::uint32_t firstTick) {
  std::mt19937 random(seed);
  RandomFrames s;
  FrameInput in;
  in.tick = firstTick;
  for (int i = 0; i < count; ++i) {
    for (std::uint8_t& k : in.keys)
      if (random() % 6 == 0) k = static_cast<std::uint8_t>(random() & control::kAll);
    s.frames.push_back(in);
    std::vector<CheatKey> cheats;
    if (random() % 40 == 0) cheats.push_back(static_cast<CheatKey>(random() % kCheatKeyCount));
    s.cheats.push_back(cheats);
    in.tick += kFramePeriodMs;
  }
  return s;
}

}  // namespace hk::test
