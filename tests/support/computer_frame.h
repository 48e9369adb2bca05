// The computer at a player's keys of a CoreMatch, as the runner seats it: its
// keys pressed on a keyboard and read off it as the controls read the
// classic keys, decided before each frame.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "ai/computer_player.h"
#include "ai/computer_seat.h"
#include "core_match.h"
#include "input/player_keys.h"

namespace hk::test {

// The computer's keys as the control bits of `player`, in their order.
inline void Press(CoreMatch& m, int player, const ai::ControlKeys& k) {
  std::array<std::uint8_t, 256> keys{};
  ai::WriteKeys(player, k, keys);
  const PlayerKeys& codes = player == 1 ? kPlayer1Keys : kPlayer2Keys;
  const std::uint8_t inBitOrder[7] = {codes.right, codes.down, codes.up, codes.left, codes.gun, codes.rocket, codes.bomb};
  std::uint8_t bits = 0;
  for (int bit = 0; bit < 7; ++bit) {
    EXPECT_TRUE(ai::IsPlayerKey(player, inBitOrder[bit]));
    if (keys[inBitOrder[bit]] != 0) bits = static_cast<std::uint8_t>(bits | 1u << bit);
  }
  m.Press(player, bits);
}

// One frame with the computer at player `cp.Player()`'s keys.
inline void ComputerFrame(CoreMatch& m, ai::ComputerPlayer& cp) {
  Press(m, cp.Player(), cp.Decide(m.state(), m.NextTick()));
  m.Frame();
}

}  // namespace hk::test
