// The pad-to-key mapping.
#include "runtime/input/gamepad_keys.h"

#include "runtime/input/key_codes.h"

namespace hk {

// Connection, button and axis events are stored in one of two pad slots, and Apply later turns
// that stored state into held bytes of the keyboard state, using the slot's own key and button
// bindings. Events for an id that holds no slot are dropped, so Connect has to come first.
// DialogKeyOfPadButton stands apart: it keeps no state and ignores the bindings.
std::uint16_t DialogKeyOfPadButton(PadButton button) {
  switch (button) {
    case PadButton::A: return VK_RETURN;
    case PadButton::B: return VK_ESCAPE;
    case PadButton::DpadUp: return VK_UP;
    case PadButton::DpadDown: return VK_DOWN;
    default: return 0;
  }
}
namespace {

struct PlayerKeys {
  std::uint8_t right, down, up, left, gun, rocket, bomb;
};
// Each row follows the field order of PlayerKeys, since Apply unpacks the bytes by position.
constexpr std::array<std::uint8_t, 7> kClassicKeys[2] = {
    {DIK_D, DIK_S, DIK_W, DIK_A, DIK_Y, DIK_U, DIK_I},
    {DIK_RIGHT, DIK_DOWN, DIK_UP, DIK_LEFT, DIK_NUMPAD7, DIK_NUMPAD8, DIK_NUMPAD9},
};

}  // namespace

GamepadKeys::GamepadKeys() : keys_{kClassicKeys[0], kClassicKeys[1]} {}

void GamepadKeys::SetPlayerKeys(int player, const std::array<std::uint8_t, 7>& keys) {
  if (player == 1 || player == 2) keys_[static_cast<std::size_t>(player - 1)] = keys;
}

void GamepadKeys::SetPlayerButtons(int player, const PadButtons& buttons) {
  if (player == 1 || player == 2) buttons_[static_cast<std::size_t>(player - 1)] = buttons;
}

GamepadKeys::Pad* GamepadKeys::Find(std::int32_t padId) {
  for (Pad& p : pads_)
    if (p.connected && p.id == padId) return &p;
  return nullptr;
}

void GamepadKeys::Connect(std::int32_t padId) {
  // A repeated connect keeps the slot and its held buttons.
  if (Find(padId)) return;
  for (Pad& p : pads_) {
    if (!p.connected) {
      // With both slots taken the loop falls through, and a third pad is ignored.
      p = Pad{};
      p.connected = true;
      p.id = padId;
      return;
    }
  }
}

void GamepadKeys::Disconnect(std::int32_t padId) {
  // Clearing the slot releases whatever was held; the other pad keeps its player number.
  if (Pad* p = Find(padId)) *p = Pad{};
}

void GamepadKeys::Button(std::int32_t padId, PadButton button, bool down) {
  if (Pad* p = Find(padId); p && button < PadButton::Count) p->buttons[static_cast<std::size_t>(button)] = down;
}

void GamepadKeys::Axis(std::int32_t padId, PadAxis axis, std::int32_t value) {
  if (Pad* p = Find(padId); p && axis < PadAxis::Count) p->axes[static_cast<std::size_t>(axis)] = value;
}

int GamepadKeys::PlayerOf(std::int32_t padId) const {
  for (std::size_t i = 0; i < pads_.size(); ++i)
    if (pads_[i].connected && pads_[i].id == padId) return static_cast<int>(i) + 1;
  return 0;
}

void GamepadKeys::Apply(std::array<std::uint8_t, 256>& keys) const {
  for (std::size_t i = 0; i < pads_.size(); ++i) {
    const Pad& p = pads_[i];
    if (!p.connected) continue;
    const auto& b = keys_[i];
    const PlayerKeys k{b[0], b[1], b[2], b[3], b[4], b[5], b[6]};
    const PadButtons& bound = buttons_[i];
    // The button bound to control c is held (Start never is: it pauses).
    auto held = [&](int c) {
      const PadButton button = bound[static_cast<std::size_t>(c)];
      // The comparison also keeps Count from indexing past the buttons.
      return button < PadButton::Start && p.buttons[static_cast<std::size_t>(button)];
    };
    const std::int32_t x = p.axes[static_cast<std::size_t>(PadAxis::LeftX)];
    const std::int32_t y = p.axes[static_cast<std::size_t>(PadAxis::LeftY)];
    auto hold = [&](std::uint8_t key, bool on) {
      // Keys are only ever set here, so a centred stick cannot release a key held on the keyboard.
      if (on) keys[key] = kKeyDown;
    };
    // Exactly 12000 is still at rest, 12001 holds right.
    hold(k.right, held(0) || x > kDeadZone);
    // Positive y means down.
    hold(k.down, held(1) || y > kDeadZone);
    hold(k.up, held(2) || y < -kDeadZone);
    hold(k.left, held(3) || x < -kDeadZone);
    hold(k.gun, held(4));
    hold(k.rocket, held(5));
    hold(k.bomb, held(6));
  }
}

}  // namespace hk
