// The tournament's reading of a lost life: each way of losing one, staged in
// a small match, is put down to its cause.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "tournament.h"

namespace hk {
namespace {

using tournament::Cause;
using test::Folder;
using test::Match;

TEST(LossWatch, NamesTheCauseOfEachLostLife) {
  struct Case {
    const char* what;
    int x, y;
    std::vector<test::MapBlock> blocks;
    std::uint8_t key;   // held by player 1, 0 for none
    int fuel;           // 0 keeps the model's
    bool rocket;        // a rocket flies at player 1
    Cause cause;
  };
  const Case cases[] = {
      {"ceiling", 100, 60, {}, DIK_W, 0, false, Cause::EdgeOrCeiling},
      {"right edge", 600, 200, {}, DIK_D, 0, false, Cause::EdgeOrCeiling},
      {"deadly block", 100, 300, {{8, 96, 320}}, 0, 0, false, Cause::DeadlyBlock},
      {"crash landing", 100, 290, {{1, 90, 320}}, DIK_S, 0, false, Cause::CrashLanding},
      {"empty tank", 100, 200, {}, 0, 5, false, Cause::Fuel},
      {"rocket", 200, 200, {}, 0, 0, true, Cause::RocketOrBomb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Match m(Folder(c.x, c.y, 500, 100, c.blocks));
    if (c.key) m.Hold(c.key);
    if (c.fuel) m.chopper(1).Fuel = static_cast<std::uint16_t>(c.fuel);
    if (c.rocket) {
      TSprite& r = m.form().RocketPool2[3];
      r.X = 320;
      r.Y = c.y + 6;
    }
    tournament::LossWatch watch(1), other(2);
    std::optional<Cause> seen;
    for (int t = 0; t < 60 && !seen; ++t) {
      m.Frame();
      seen = watch.Observe(m.form());
      EXPECT_FALSE(other.Observe(m.form()).has_value());
    }
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, c.cause);
  }
}

// The two choppers meet: both tanks are emptied at once, which is no fuel
// shortage.
TEST(LossWatch, ChoppersMeetingIsACollision) {
  Match m(Folder(100, 200, 140, 200));
  m.Hold(DIK_D);
  tournament::LossWatch one(1), two(2);
  std::optional<Cause> a, b;
  for (int t = 0; t < 40 && !(a && b); ++t) {
    m.Frame();
    if (!a) a = one.Observe(m.form());
    if (!b) b = two.Observe(m.form());
  }
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, Cause::Collision);
  EXPECT_EQ(*b, Cause::Collision);
}

}  // namespace
}  // namespace hk
