// Gamepads in a match: a pad's events become its player's key bytes, and the
// chopper flies as it would with the keyboard.
#include <gtest/gtest.h>

#include "runtime/input/key_codes.h"
#include "game_fixture.h"

namespace hk {
namespace {

TEST(GamepadMatch, FirstPadFliesPlayerOneAndSecondPadPlayerTwo) {
  test::Match m;
  m.Frames(3);  // settle past the first frame's quirks
  HeadlessPlatform& p = m.platform();
  p.pads.Connect(21);
  p.pads.Connect(4);

  const int y1 = m.chopper(1).Y;
  const int x2 = m.chopper(2).X;
  p.pads.Axis(21, PadAxis::LeftY, -32000);     // stick up: climb
  p.pads.Button(4, PadButton::DpadLeft, true);  // d-pad left
  std::array<std::uint8_t, 256> keys{};
  p.ReadKeyboard(keys);
  EXPECT_EQ(keys[DIK_W], kKeyDown);
  EXPECT_EQ(keys[DIK_LEFT], kKeyDown);
  EXPECT_EQ(keys[DIK_A], 0);

  m.Frames(5);
  EXPECT_EQ(m.chopper(1).Y, y1 - 5 * m.form().Speed[1]) << "climbs by its speed, no sinking";
  EXPECT_EQ(m.chopper(1).Row, m.chopper(1).Height) << "the climbing row";
  EXPECT_EQ(m.chopper(2).X, x2 - 5 * m.form().Speed[2]);

  // The fire button launches from the player's own pool.
  p.pads.Axis(21, PadAxis::LeftY, 0);
  p.pads.Button(21, PadButton::A, true);
  const int before = m.form().BulletIndex[1];
  m.Frames(3);
  EXPECT_NE(m.form().BulletIndex[1], before) << "player 1's gun fired";
  EXPECT_EQ(m.form().BulletIndex[2], -1) << "player 2's did not";
}

}  // namespace
}  // namespace hk
