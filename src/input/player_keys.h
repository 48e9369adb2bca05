// Each player's seven keys, as keyboard scan codes: the controls read them,
// and a computer player presses them.
#pragma once
#include <cstdint>

#include "runtime/input/key_codes.h"

namespace hk {

struct PlayerKeys {
  std::uint8_t right, down, up, left, gun, rocket, bomb;
};
inline constexpr PlayerKeys kPlayer1Keys{DIK_D, DIK_S, DIK_W, DIK_A, DIK_Y, DIK_U, DIK_I};
inline constexpr PlayerKeys kPlayer2Keys{DIK_RIGHT, DIK_DOWN, DIK_UP, DIK_LEFT, DIK_NUMPAD7, DIK_NUMPAD8, DIK_NUMPAD9};

}  // namespace hk
