// Gamepads hold the same key bytes as the keyboard: the first pad plays
// player 1, the second player 2, hot-plug included.
#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/input/gamepad_keys.h"
#include "runtime/input/key_codes.h"

namespace hk {
namespace {

// Starts from an all-zero table on each call, so a count of kKeyDown in the result covers the
// pads' keys alone. The result is a snapshot: take a new one after each change to the pads.
std::array<std::uint8_t, 256> Keys(const GamepadKeys& pads) {
  std::array<std::uint8_t, 256> keys{};
  pads.Apply(keys);
  return keys;
}

TEST(GamepadKeys, PadsHoldTheKeysTheirPlayerBound) {
  GamepadKeys pads;
  pads.Connect(3);
  pads.Connect(4);
  // The order is that of the controls: the third key is up and the fifth the gun. Pad 4 connected
  // second and so plays player 2, which makes its A button hold SPACE and its stick hold O.
  pads.SetPlayerKeys(2, {DIK_L, DIK_K, DIK_O, DIK_J, DIK_SPACE, DIK_B, DIK_N});
  pads.Button(4, PadButton::A, true);
  // Negative on the vertical axis is up.
  pads.Axis(4, PadAxis::LeftY, -30000);
  pads.Button(3, PadButton::A, true);
  auto keys = Keys(pads);
  EXPECT_EQ(keys[DIK_SPACE], kKeyDown);
  EXPECT_EQ(keys[DIK_O], kKeyDown);
  EXPECT_EQ(keys[DIK_Y], kKeyDown);  // player 1 keeps the classic keys
  // Two keys from pad 4 and one from pad 3; a fourth would mean a press also reached the other
  // player's keys.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), kKeyDown), 3);
}

// Buttons bound otherwise hold their controls' keys instead: the button
// that was the gun's no longer fires, a d-pad button may be a weapon, the
// stick still steers, Start holds nothing, and the other player's pad keeps
// the classic buttons.
TEST(GamepadKeys, ReboundButtonsHoldTheirControlsKeys) {
  GamepadKeys pads;
  pads.Connect(3);
  pads.Connect(4);
  // Starting from the classic buttons leaves the unlisted controls as they were, which is why B
  // and DpadLeft still hold U and A below.
  PadButtons bound = kClassicPadButtons;
  bound[4] = PadButton::Y;          // gun
  bound[6] = PadButton::DpadUp;     // bomb
  bound[2] = PadButton::Start;      // up: never held by a button
  pads.SetPlayerButtons(1, bound);
  // A and X hold nothing because Y and DpadUp took over their controls. DpadUp holds only the
  // bomb's key, since up has moved to Start.
  const struct {
    PadButton button;
    std::uint8_t key;  // 0: none
  } cases[] = {{PadButton::Y, DIK_Y}, {PadButton::A, 0}, {PadButton::DpadUp, DIK_I}, {PadButton::Start, 0},
               {PadButton::X, 0},     {PadButton::B, DIK_U}, {PadButton::DpadLeft, DIK_A}};
  for (const auto& c : cases) {
    pads.Button(3, c.button, true);
    const auto keys = Keys(pads);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), kKeyDown), c.key ? 1 : 0) << static_cast<int>(c.button);
    // Zero means no key here, so it must not be used as an index into the table.
    if (c.key) {
      EXPECT_EQ(keys[c.key], kKeyDown) << static_cast<int>(c.button);
    }
    // Let go before the next case, or its key would be counted along with this one.
    pads.Button(3, c.button, false);
  }
  pads.Axis(3, PadAxis::LeftY, -30000);
  EXPECT_EQ(Keys(pads)[DIK_W], kKeyDown) << "the stick steers whatever is bound";
  pads.Axis(3, PadAxis::LeftY, 0);
  pads.Button(4, PadButton::A, true);
  EXPECT_EQ(Keys(pads)[DIK_NUMPAD7], kKeyDown) << "player 2's pad keeps A for the gun";
}

TEST(GamepadKeys, PadsHoldTheirPlayersKeys) {
  struct Case {
    int pad;  // 0 = first connected, 1 = second
    PadButton button;
    std::uint8_t key;
  };
  const Case cases[] = {
      {0, PadButton::A, DIK_Y},          {0, PadButton::B, DIK_U},          {0, PadButton::X, DIK_I},
      {0, PadButton::DpadUp, DIK_W},     {0, PadButton::DpadLeft, DIK_A},   {0, PadButton::DpadRight, DIK_D},
      {0, PadButton::DpadDown, DIK_S},   {1, PadButton::A, DIK_NUMPAD7},    {1, PadButton::B, DIK_NUMPAD8},
      {1, PadButton::X, DIK_NUMPAD9},    {1, PadButton::DpadUp, DIK_UP},    {1, PadButton::DpadRight, DIK_RIGHT},
  };
  for (const Case& c : cases) {
    GamepadKeys pads;
    // The higher id connects first, so the test fails if players were given out by id instead of
    // by order of connection: 40 is player 1 and 7 is player 2.
    pads.Connect(40);
    pads.Connect(7);
    const int id = c.pad == 0 ? 40 : 7;
    pads.Button(id, c.button, true);
    auto keys = Keys(pads);
    EXPECT_EQ(keys[c.key], kKeyDown) << "pad " << c.pad << " key " << int(c.key);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), kKeyDown), 1);
    pads.Button(id, c.button, false);
    keys = Keys(pads);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), kKeyDown), 0);
  }
}

TEST(GamepadKeys, StickBeyondTheDeadZoneIsADirection) {
  GamepadKeys pads;
  pads.Connect(1);
  // A value equal to the dead zone still counts as inside; a direction needs more than that.
  pads.Axis(1, PadAxis::LeftX, GamepadKeys::kDeadZone);  // inside: nothing
  EXPECT_EQ(Keys(pads)[DIK_D], 0);
  // The axes are kept apart, so right and up together hold two keys, as a diagonal does on the
  // keyboard.
  pads.Axis(1, PadAxis::LeftX, 30000);
  pads.Axis(1, PadAxis::LeftY, -30000);
  auto keys = Keys(pads);
  EXPECT_EQ(keys[DIK_D], kKeyDown);
  EXPECT_EQ(keys[DIK_W], kKeyDown);
  EXPECT_EQ(keys[DIK_A], 0);
  EXPECT_EQ(keys[DIK_S], 0);
}

TEST(GamepadKeys, HotPlugFreesAndRefillsPlayers) {
  GamepadKeys pads;
  pads.Connect(3);
  pads.Connect(5);
  EXPECT_EQ(pads.PlayerOf(3), 1);
  EXPECT_EQ(pads.PlayerOf(5), 2);
  pads.Button(3, PadButton::A, true);
  // Pad 3 goes with A still down and no release is ever sent, so disconnecting has to drop the key
  // itself.
  pads.Disconnect(3);
  EXPECT_EQ(Keys(pads)[DIK_Y], 0) << "a pad that goes lets go of its keys";
  EXPECT_EQ(pads.PlayerOf(5), 2) << "the other pad keeps its player";
  // The newcomer takes the freed place of player 1, not the one after the last player given out.
  pads.Connect(9);
  EXPECT_EQ(pads.PlayerOf(9), 1);
  pads.Connect(11);
  EXPECT_EQ(pads.PlayerOf(11), 0) << "a third pad plays nobody";
  pads.Button(11, PadButton::A, true);
  const auto held = Keys(pads);
  // Also shows that pad 9 did not inherit the press pad 3 left behind, which would hold Y for
  // player 1.
  EXPECT_EQ(std::count(held.begin(), held.end(), kKeyDown), 0);
}

}  // namespace
}  // namespace hk
