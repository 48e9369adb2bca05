// Whole match frames on small maps: landing and crashing, refuelling, armour
// and destruction, respawn. (The end of a match as the window shows it is
// tests/app/match_host_test.cpp; the runner's determinism is
// tests/tools/sim/trace_test.cpp.)
#include <gtest/gtest.h>

#include <ostream>

#include "core_match.h"
#include "case_name.h"

namespace hk {
namespace {

using test::Folder;
using test::CoreMatch;

// A block's top at y 320 under a 12-high chopper that sinks one pixel in
// its first frame.
TEST(Landing, OneRowRestsAndStaysTwoRowsCrash) {
  struct Case {
    int startY;
    bool landed;
    int row;
  };
  const Case cases[] = {{308, true, 0}, {309, false, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startY);
    CoreMatch m(Folder(100, c.startY, 500, 300, {{1, 90, 320}}));
    m.Frame();
    EXPECT_EQ(m.state().Landed[1], c.landed);
    EXPECT_EQ(m.chopper(1).Row, c.row);
    EXPECT_EQ(m.Count(m.TakeSounds(), MatchSound::Explosion), c.landed ? 0 : 2) << "chopper and block";
    if (!c.landed) continue;
    m.Frames(20);
    EXPECT_TRUE(m.state().Landed[1]);
    EXPECT_EQ(m.chopper(1).Y, 309);
    EXPECT_EQ(m.chopper(1).Row, 0);
    EXPECT_TRUE(m.TakeSounds().empty());
  }
}

TEST(Landing, AFuelPadRefuelsUpToMaxFuelThenAlternates) {
  CoreMatch m(Folder(100, 308, 500, 300, {{7, 96, 320}}));
  m.Frame();
  ASSERT_TRUE(m.state().OnFuelPad[1]);
  m.chopper(1).Fuel = 997;
  std::vector<int> fuel;
  for (int i = 0; i < 6; ++i) {
    m.Frame();
    fuel.push_back(m.chopper(1).Fuel);
  }
  EXPECT_EQ(fuel, (std::vector<int>{998, 999, 1000, 999, 1000, 999}));
  EXPECT_FALSE(m.state().OnFuelPad[2]);
  EXPECT_EQ(m.chopper(2).Fuel, 1000 - 7);
}

// Player 2 hovers 10 pixels above player 1 and fires left: every third frame
// a shot, each one taking one armour, the one at armour 0 destroying.
TEST(Armour, EnemyShotsWearItDownThenDestroy) {
  CoreMatch m(Folder(100, 310, 300, 300));
  m.Hold(2, control::kGun);
  std::vector<int> armour{m.chopper(1).Armor};
  int frames = 0;
  while (m.chopper(1).Row != 48 && frames++ < 200) {
    m.Frame();
    if (m.chopper(1).Armor != armour.back()) armour.push_back(m.chopper(1).Armor);
  }
  EXPECT_EQ(armour, (std::vector<int>{3, 2, 1, 0}));
  ASSERT_EQ(m.chopper(1).Row, 48);
  EXPECT_EQ(m.chopper(1).Frame, 1) << "exploding from frame 0, drawn once";
  EXPECT_EQ(m.Count(m.TakeSounds(), MatchSound::Explosion), 1);
}

struct KillCase {
  const char* what;
  Pool GameState::*pool;  // nullptr: a map block
  int x, y;                // before the frame's update moves it
  bool sound;
  int frame;  // of the chopper after the touch: rules 5 to 10 restart the explosion
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.what; }

class Destroy : public ::testing::TestWithParam<KillCase> {};

// Player 1 at (100, 301) after his sink, 24 x 12, armour 3, not resting.
TEST_P(Destroy, AtOnceWhateverTheArmour) {
  const KillCase& c = GetParam();
  std::vector<test::MapBlock> blocks;
  if (!c.pool) blocks.push_back({8, c.x, c.y});
  CoreMatch m(Folder(100, 300, 500, 200, blocks));
  if (c.pool) {
    TSprite& p = (m.state().*(c.pool))[5];
    p.X = c.x;
    p.Y = c.y;
    p.Row = 0;
  }
  m.chopper(1).Frame = 2;
  m.Frame();
  EXPECT_EQ(m.chopper(1).Row, 48);
  EXPECT_EQ(m.chopper(1).Armor, 0);
  EXPECT_EQ(m.chopper(1).Frame, c.frame);
  EXPECT_GE(m.Count(m.TakeSounds(), MatchSound::Explosion), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Killers, Destroy,
    ::testing::Values(KillCase{"Rocket2", &GameState::RocketPool2, 140, 305, true, 0},   // moves to 122
                      KillCase{"Bomb2", &GameState::BombPool2, 105, 290, true, 0},       // falls to 298
                      KillCase{"Deadly", nullptr, 110, 310, true, 0},                    //
                      KillCase{"Rocket1", &GameState::RocketPool1, 70, 305, true, 3},    // own way: rule 13
                      KillCase{"Bomb1", &GameState::BombPool1, 105, 290, true, 3}),      // own bomb: rule 13
    test::CaseName());

TEST(Choppers, TouchingChoppersBothRunOutOfFuelAndExplode) {
  CoreMatch m(Folder(100, 300, 110, 300));
  m.Frame();
  EXPECT_EQ(m.chopper(1).Fuel, 0);
  EXPECT_EQ(m.chopper(2).Fuel, 0);
  EXPECT_TRUE(m.chopper(1).Hit);
  EXPECT_EQ(m.Count(m.TakeSounds(), MatchSound::Explosion), 0);
  m.Frame();
  EXPECT_EQ(m.chopper(1).Row, 48);
  EXPECT_EQ(m.chopper(2).Row, 48);
  EXPECT_EQ(m.Count(m.TakeSounds(), MatchSound::Explosion), 2);
}

// Out of fuel in frame 1 of the explosion, frames 1..7 show explosion frames
// 0..6, and frame 8 brings the chopper back.
TEST(Respawn, WithFullStoresAtTheStartAfterTheExplosion) {
  CoreMatch m(Folder(100, 300, 500, 300));
  m.Hold(1, control::kRight);
  m.Frames(5);
  TSprite& c = m.chopper(1);
  c.Fuel = 0;
  c.Rockets = 1;
  c.Bombs = 0;
  c.Armor = 1;
  m.Frames(7);
  EXPECT_EQ(c.Row, 48);
  EXPECT_TRUE(m.state().ExplosionDone[1]);
  EXPECT_EQ(m.state().Lives[1], 10);
  m.Frame();
  EXPECT_FALSE(m.state().ExplosionDone[1]);
  EXPECT_EQ(m.state().Lives[1], 9);
  EXPECT_EQ(c.Row, 0);
  EXPECT_EQ(c.X, 100);
  EXPECT_EQ(c.Y, 300);
  EXPECT_EQ(c.Armor, 3);
  EXPECT_EQ(c.Fuel, 999) << "full, and flying again in the same update";
  EXPECT_EQ(c.Rockets, 5);
  EXPECT_EQ(c.Bombs, 5);
  EXPECT_FALSE(c.Hit);
  EXPECT_EQ(m.MatchOvers(), 0) << "the match goes on";
}

}  // namespace
}  // namespace hk
