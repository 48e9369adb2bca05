// The two players' controls as the window runs them: each reads the keyboard
// and hands the player's seven keys to the match.
#include <cstdint>

#include "app/tfrmdd.h"

namespace hk {
namespace {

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
  // The computer players press the keys the controls read, as bound now.
  if (!form.computers.Empty()) {
    for (int player = 1; player <= 2; ++player)
      form.computers.Bind(player, BoundKeys(form.settings.keys[static_cast<std::size_t>(player - 1)]));
    form.computers.Overlay(form, form.InGame, form.FrameTick, form.KeyState);
  }
}

// The keyboard read afresh, then the player's keys to the match.
void ControlPlayer(TfrmDD& form, int player) {
  ReadKeyboardState(form);
  std::uint8_t keys = 0;
  // The keys as bound in the settings (the classic keys by default), in the
  // order of the control bits.
  const KeySet& codes = form.settings.keys[static_cast<std::size_t>(player - 1)];
  for (int bit = 0; bit < 7; ++bit)
    if (form.KeyState[codes[bit]] == kKeyDown) keys = static_cast<std::uint8_t>(keys | 1u << bit);
  form.FrameKeys[static_cast<std::size_t>(player - 1)] = keys;
  form.Control(player, keys);
}

}  // namespace

void TfrmDD::ControlPlayer1() { ControlPlayer(*this, 1); }
void TfrmDD::ControlPlayer2() { ControlPlayer(*this, 2); }

}  // namespace hk
