// Effects in the game's clean mix come from where their sprite is: player 1's
// gun on the left of the screen is heard on the left, player 2's on the right.
// The classic game keeps every effect in the middle.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound_ops.h"
#include "runtime/sound/mixer.h"
#include "game_fixture.h"

namespace hk {
namespace {

// Left and right loudness of the next quarter second.
std::pair<double, double> Sides(TMixer& mixer) {
  std::vector<std::int16_t> out(2 * 11025);
  mixer.Mix(out.data(), 11025);
  double l = 0, r = 0;
  for (std::size_t i = 0; i < out.size(); i += 2) {
    l += double(out[i]) * out[i];
    r += double(out[i + 1]) * out[i + 1];
  }
  return {std::sqrt(l), std::sqrt(r)};
}

struct Shot {
  bool modern;
  int player;
  int louder;  // 0 left, 1 right, -1 both the same
};
class SoundPlacementTest : public ::testing::TestWithParam<Shot> {};

TEST_P(SoundPlacementTest, TheGunIsHeardOnItsChoppersSide) {
  const Shot s = GetParam();
  test::Match m(test::Folder(100, 300, 500, 300));
  m.form().presentation.modern = s.modern;
  TMixer& mixer = m.form().DirectSound->Mixer();
  mixer.SetCleanMix(s.modern);
  StopSound(m.platform(), m.form().RotorSound);  // only the shot is heard
  Sides(mixer);
  m.Hold(s.player == 1 ? DIK_Y : DIK_NUMPAD7);
  m.TakeSounds();
  for (int i = 0; i < 10 && m.Count(m.TakeSounds(), s.player == 1 ? "GunSound restart" : "GunSound2 restart") == 0; ++i)
    m.Frame();
  const auto [left, right] = Sides(mixer);
  ASSERT_GT(left + right, 1e5) << "the shot is heard";
  if (s.louder < 0)
    EXPECT_DOUBLE_EQ(left, right);
  else
    EXPECT_GT(s.louder == 0 ? left : right, 1.5 * (s.louder == 0 ? right : left));
}

INSTANTIATE_TEST_SUITE_P(Shots, SoundPlacementTest,
                         ::testing::Values(Shot{true, 1, 0}, Shot{true, 2, 1}, Shot{false, 1, -1}, Shot{false, 2, -1}));

}  // namespace
}  // namespace hk
