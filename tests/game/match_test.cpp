// Whole game frames on small maps: landing and crashing, refuelling, armour
// and destruction, respawn, the end of a match, and determinism of the run.
#include <gtest/gtest.h>

#include <ostream>

#include "match_fixture.h"
#include "sim_support.h"
#include "case_name.h"

namespace hk {
namespace {

using test::Folder;
using test::Match;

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
    Match m(Folder(100, c.startY, 500, 300, {{1, 90, 320}}));
    m.Frame();
    EXPECT_EQ(m.form().Landed[1], c.landed);
    EXPECT_EQ(m.chopper(1).Row, c.row);
    EXPECT_EQ(m.CountSound(m.TakeSounds(), test::kExplosion), c.landed ? 0 : 2) << "chopper and block";
    if (!c.landed) continue;
    m.Frames(20);
    EXPECT_TRUE(m.form().Landed[1]);
    EXPECT_EQ(m.chopper(1).Y, 309);
    EXPECT_EQ(m.chopper(1).Row, 0);
    EXPECT_TRUE(m.TakeSounds().empty());
  }
}

TEST(Landing, AFuelPadRefuelsUpToMaxFuelThenAlternates) {
  Match m(Folder(100, 308, 500, 300, {{7, 96, 320}}));
  m.Frame();
  ASSERT_TRUE(m.form().OnFuelPad[1]);
  m.chopper(1).Fuel = 997;
  std::vector<int> fuel;
  for (int i = 0; i < 6; ++i) {
    m.Frame();
    fuel.push_back(m.chopper(1).Fuel);
  }
  EXPECT_EQ(fuel, (std::vector<int>{998, 999, 1000, 999, 1000, 999}));
  EXPECT_FALSE(m.form().OnFuelPad[2]);
  EXPECT_EQ(m.chopper(2).Fuel, 1000 - 7);
}

// Player 2 hovers 10 pixels above player 1 and fires left: every third frame
// a shot, each one taking one armour, the one at armour 0 destroying.
TEST(Armour, EnemyShotsWearItDownThenDestroy) {
  Match m(Folder(100, 310, 300, 300));
  m.Hold(DIK_NUMPAD7);
  std::vector<int> armour{m.chopper(1).Armor};
  int frames = 0;
  while (m.chopper(1).Row != 48 && frames++ < 200) {
    m.Frame();
    if (m.chopper(1).Armor != armour.back()) armour.push_back(m.chopper(1).Armor);
  }
  EXPECT_EQ(armour, (std::vector<int>{3, 2, 1, 0}));
  ASSERT_EQ(m.chopper(1).Row, 48);
  EXPECT_EQ(m.chopper(1).Frame, 1) << "exploding from frame 0, drawn once";
  EXPECT_EQ(m.CountSound(m.TakeSounds(), test::kExplosion), 1);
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
  Match m(Folder(100, 300, 500, 200, blocks));
  if (c.pool) {
    TSprite& p = (m.form().*(c.pool))[5];
    p.X = c.x;
    p.Y = c.y;
    p.Row = 0;
  }
  m.chopper(1).Frame = 2;
  m.Frame();
  EXPECT_EQ(m.chopper(1).Row, 48);
  EXPECT_EQ(m.chopper(1).Armor, 0);
  EXPECT_EQ(m.chopper(1).Frame, c.frame);
  EXPECT_GE(m.CountSound(m.TakeSounds(), test::kExplosion), 1);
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
  Match m(Folder(100, 300, 110, 300));
  m.Frame();
  EXPECT_EQ(m.chopper(1).Fuel, 0);
  EXPECT_EQ(m.chopper(2).Fuel, 0);
  EXPECT_TRUE(m.chopper(1).Hit);
  EXPECT_EQ(m.CountSound(m.TakeSounds(), test::kExplosion), 0);
  m.Frame();
  EXPECT_EQ(m.chopper(1).Row, 48);
  EXPECT_EQ(m.chopper(2).Row, 48);
  EXPECT_EQ(m.CountSound(m.TakeSounds(), test::kExplosion), 2);
}

// Out of fuel in frame 1 of the explosion, frames 1..7 show explosion frames
// 0..6, and frame 8 brings the chopper back.
TEST(Respawn, WithFullStoresAtTheStartAfterTheExplosion) {
  Match m(Folder(100, 300, 500, 300));
  m.Hold(DIK_D);
  m.Frames(5);
  TSprite& c = m.chopper(1);
  c.Fuel = 0;
  c.Rockets = 1;
  c.Bombs = 0;
  c.Armor = 1;
  m.Frames(7);
  EXPECT_EQ(c.Row, 48);
  EXPECT_TRUE(m.form().ExplosionDone[1]);
  EXPECT_EQ(m.form().Lives[1], 10);
  m.Frame();
  EXPECT_FALSE(m.form().ExplosionDone[1]);
  EXPECT_EQ(m.form().Lives[1], 9);
  EXPECT_EQ(c.Row, 0);
  EXPECT_EQ(c.X, 100);
  EXPECT_EQ(c.Y, 300);
  EXPECT_EQ(c.Armor, 3);
  EXPECT_EQ(c.Fuel, 999) << "full, and flying again in the same update";
  EXPECT_EQ(c.Rockets, 5);
  EXPECT_EQ(c.Bombs, 5);
  EXPECT_FALSE(c.Hit);
  EXPECT_TRUE(m.form().InGame);
}

// Both choppers' last lives: which ones run out in the same frame.
TEST(MatchEnd, TheLastLifeGivesTheOtherPlayerTheWin) {
  struct Case {
    bool out1, out2;
    int wins1, wins2, menuEntries;
  };
  const Case cases[] = {{true, false, 0, 1, 1}, {false, true, 1, 0, 1}, {true, true, 1, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.out1 << c.out2);
    Match m(Folder(100, 300, 500, 300));
    TfrmDD& f = m.form();
    m.Frame();
    f.Lives = {0, 0};
    if (c.out1) m.chopper(1).Fuel = 0;
    if (c.out2) m.chopper(2).Fuel = 0;
    m.Frames(7);
    ASSERT_TRUE(f.InGame);
    ASSERT_FALSE(f.MouseDevice->Acquired()) << "a match gives up the mouse";
    const std::uint32_t flips = f.FlipCount;
    m.TakeSounds();
    m.Frame();
    EXPECT_EQ(f.Wins[1], c.wins1);
    EXPECT_EQ(f.Wins[2], c.wins2);
    EXPECT_FALSE(f.InGame);
    EXPECT_TRUE(f.InMenu);
    EXPECT_EQ(f.Lives[1], c.out1 ? 255 : 0);
    EXPECT_EQ(f.Lives[2], c.out2 ? 255 : 0);
    EXPECT_EQ(f.FlipCount, flips + 1) << "the game frame ran to its flip";
    EXPECT_TRUE(f.MouseDevice->Acquired()) << "a menu frame ran in the same pass and took the mouse back";
    const std::vector<std::string> sounds = m.TakeSounds();
    EXPECT_EQ(m.CountSound(sounds, "ButtonSound load"), c.menuEntries);
    EXPECT_EQ(m.CountSound(sounds, "RotorSound stop"), c.menuEntries);
    EXPECT_EQ(f.TitleSprite.Name.str(), "GName") << "the menu's sprites replaced the HUD";
    m.Frame();
    EXPECT_EQ(f.FlipCount, flips + 2) << "the menu runs its own frames from now on";
    EXPECT_EQ(f.Wins[1], c.wins1);
  }
}

TEST(Determinism, TheSameScriptAndSeedGiveTheSameTrace) {
  test::TempDir dir;
  test::WriteGameFolder(dir.path(), Folder(100, 300, 300, 310, {{7, 96, 330}, {8, 400, 420}, {1, 200, 200}}));
  const std::string script =
      "0 start-match\n3 down Y U I NUMPAD7 NUMPAD8 NUMPAD9\n6 up U I\n8 down LEFT A\n20 up LEFT NUMPAD8\n"
      "25 down UP W\n40 up W\n";
  const std::vector<std::string> first = test::RunTrace(dir.str(), script, 90, 7);
  const std::vector<std::string> second = test::RunTrace(dir.str(), script, 90, 7);
  ASSERT_EQ(first.size(), 91u);
  EXPECT_EQ(first, second);
  // The run is not idle: both guns, rockets and some explosion were heard.
  std::string all;
  for (const std::string& line : first) all += line;
  for (const char* sound : {"GunSound restart", "GunSound2 restart", "MissileSound restart", "ExplosionSound restart"})
    EXPECT_NE(all.find(sound), std::string::npos) << sound;
}

}  // namespace
}  // namespace hk
