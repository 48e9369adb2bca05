// The two players' controls as the window runs them: each reads the keyboard
// and hands the player's seven keys to the match.
#include <cstdint>

#include "app/tfrmdd.h"
#include "input/player_keys.h"

namespace hk {
namespace {

constexpr PlayerKeys kPlayerKeys[2] = {kPlayer1Keys, kPlayer2Keys};

void ReadKeyboardState(TfrmDD& form) {
  form.KeyState.fill(0);
  HResult r = form.KeyboardDevice->GetDeviceState(256, form.KeyState.data());
  if (Failed(r)) {
    do {
      r = form.KeyboardDevice->Acquire();
    } while (r == DIERR_INPUTLOST);
    r = form.KeyboardDevice->GetDeviceState(256, form.KeyState.data());
    if (Failed(r)) form.LogFatalError(r, "DirectInput");
  }
}

// The keyboard read afresh, then the player's keys to the match.
void ControlPlayer(TfrmDD& form, int player) {
  ReadKeyboardState(form);
  std::uint8_t keys = 0;
  const PlayerKeys& k = kPlayerKeys[player - 1];
  const std::uint8_t codes[7] = {k.right, k.down, k.up, k.left, k.gun, k.rocket, k.bomb};
  for (int bit = 0; bit < 7; ++bit)
    if (form.KeyState[codes[bit]] == kKeyDown) keys = static_cast<std::uint8_t>(keys | 1u << bit);
  form.FrameKeys[static_cast<std::size_t>(player - 1)] = keys;
  form.Control(player, keys);
}

}  // namespace

void TfrmDD::ControlPlayer1() { ControlPlayer(*this, 1); }
void TfrmDD::ControlPlayer2() { ControlPlayer(*this, 2); }

}  // namespace hk
