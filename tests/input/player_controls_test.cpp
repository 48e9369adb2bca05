// The players' controls on the match core: movement rows and facing, the
// gun's rhythm and slot ring, the launch latches, the spawn table of the
// twins. Keys are the control bits; reading them off a keyboard is the
// window's (tests/app/keyboard_controls_test.cpp).
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "core_match.h"

namespace hk {
namespace {

using test::CoreMatch;
using test::Folder;
namespace ctl = control;

struct MoveCase {
  int player;
  std::vector<std::uint8_t> keys;
  int dx, dy;
  int row;  // in chopper heights
  int sheetOffset;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << "player " << c.player << " holding " << c.keys.size() << " keys";
}

class Movement : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Movement, KeysMoveTheChopperSetItsRowAndFacing) {
  const MoveCase& c = GetParam();
  CoreMatch m(Folder(100, 300, 500, 300));
  m.Frame();  // the first frame also settles the parked projectiles
  for (std::uint8_t k : c.keys) m.Hold(c.player, k);
  const TSprite before = m.chopper(c.player);
  m.Frame();
  const TSprite& after = m.chopper(c.player);
  EXPECT_EQ(after.X - before.X, c.dx);
  EXPECT_EQ(after.Y - before.Y, c.dy);
  EXPECT_EQ(after.Row, c.row * 12);
  EXPECT_EQ(m.state().SheetOffset[c.player], c.sheetOffset);
}

// Speed 4, 24 pixels wide: a turned chopper's frames start 96 pixels in.
INSTANTIATE_TEST_SUITE_P(
    BothPlayers, Movement,
    ::testing::Values(MoveCase{1, {}, 0, 1, 0, 0},                           // idle: sinks one pixel
                      MoveCase{1, {ctl::kUp}, 0, -4, 1, 0},                     // climbs by Speed, no sink
                      MoveCase{1, {ctl::kDown}, 0, 5, 2, 0},                      // descends and sinks
                      MoveCase{1, {ctl::kRight}, 4, 1, 2, 0},                      // right is home for player 1
                      MoveCase{1, {ctl::kLeft}, -4, 1, 2, 96},                    // left turns him around
                      MoveCase{1, {ctl::kLeft, ctl::kRight}, 0, 1, 2, 96},              // both: left wins
                      MoveCase{1, {ctl::kUp, ctl::kGun}, 0, -4, 3, 0},              // the gun's row wins
                      MoveCase{2, {}, 0, 1, 0, 0},                           //
                      MoveCase{2, {ctl::kUp}, 0, -4, 1, 0},                    //
                      MoveCase{2, {ctl::kRight}, 4, 1, 2, 96},                 // right turns player 2
                      MoveCase{2, {ctl::kLeft}, -4, 1, 2, 0},                  // left is his home
                      MoveCase{2, {ctl::kDown, ctl::kGun}, 0, 5, 3, 0}));    //

struct GunCase {
  int player;
  MatchSound sound;
  Pool GameState::*pool;
};

void PrintTo(const GunCase& c, std::ostream* os) { *os << "player " << c.player; }

class GunBurst : public ::testing::TestWithParam<GunCase> {};

// The frames of a burst (counting from 1) on which a shot left the gun.
std::vector<int> ShotFrames(CoreMatch& m, const GunCase& c, int frames) {
  std::vector<int> shots;
  for (int f = 1; f <= frames; ++f) {
    m.Frame();
    if (m.Count(m.TakeSounds(), c.sound) > 0) shots.push_back(f);
  }
  return shots;
}

TEST_P(GunBurst, HeldGunFiresOnTheSecondFrameThenEveryThird) {
  const GunCase& c = GetParam();
  CoreMatch m(Folder(100, 300, 500, 300));
  m.Frames(3);
  m.TakeSounds();
  m.Hold(c.player, ctl::kGun);
  EXPECT_EQ(ShotFrames(m, c, 9), (std::vector<int>{2, 5, 8}));
  EXPECT_EQ(m.state().BulletIndex[c.player], 2);
}

TEST_P(GunBurst, TheFirstBurstOfAMatchStartsLate) {
  // The first update moves the parked shots to y 40, which resets the gun
  // counter kept in slot 0.
  const GunCase& c = GetParam();
  CoreMatch m(Folder(100, 300, 500, 300));
  m.Hold(c.player, ctl::kGun);
  EXPECT_EQ(ShotFrames(m, c, 8), (std::vector<int>{5, 8}));
}

TEST_P(GunBurst, TheSlotRingWrapsFrom14To0) {
  const GunCase& c = GetParam();
  CoreMatch m(Folder(100, 300, 500, 300));
  m.Frames(3);
  m.state().BulletIndex[c.player] = 13;
  m.Hold(c.player, ctl::kGun);
  m.Frames(2);
  EXPECT_EQ(m.state().BulletIndex[c.player], 14);
  EXPECT_GE(((m.state()).*(c.pool))[14].X, 0);
  EXPECT_LT(((m.state()).*(c.pool))[0].X, 0);
  m.Frames(3);
  EXPECT_EQ(m.state().BulletIndex[c.player], 0);
  EXPECT_GE(((m.state()).*(c.pool))[0].X, 0);
}

INSTANTIATE_TEST_SUITE_P(BothPlayers, GunBurst,
                         ::testing::Values(GunCase{1, MatchSound::Gun1, &GameState::BulletPool1},
                                           GunCase{2, MatchSound::Gun2, &GameState::BulletPool2}));

// Player 1 tests the counter for 3 or more, player 2 for exactly 3.
TEST(GunCounter, TheTwinsTestTheCounterDifferently) {
  struct Case {
    int player;
    std::uint8_t counter;
    bool fires;
  };
  const Case cases[] = {{1, 2, false}, {1, 3, true}, {1, 4, true}, {2, 2, false}, {2, 3, true}, {2, 4, false}};
  CoreMatch m(Folder(100, 300, 500, 300));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << c.player << " counter " << int(c.counter));
    GameState& f = m.state();
    Pool& pool = c.player == 1 ? f.BulletPool1 : f.BulletPool2;
    pool[0].Frame = c.counter;
    const std::int32_t index = f.BulletIndex[c.player];
    f.Control(c.player, ctl::kGun);
    EXPECT_EQ(f.BulletIndex[c.player] != index, c.fires);
    EXPECT_EQ(pool[0].Frame, c.fires ? 1 : c.counter + 1);
  }
}

struct SpawnCase {
  int player;
  bool turned;
  int gunDx;  // from the chopper's X (24 wide)
  int gunDirection;
  Pool GameState::*rocketPool;
  int rocketDx;
  MatchSound missileSound;
};

void PrintTo(const SpawnCase& c, std::ostream* os) {
  *os << "player " << c.player << (c.turned ? " turned" : " home");
}

class Spawn : public ::testing::TestWithParam<SpawnCase> {};

TEST_P(Spawn, ShotsRocketsAndBombsStartWhereTheTwinPutsThem) {
  const SpawnCase& c = GetParam();
  CoreMatch m(Folder(100, 300, 500, 300));
  GameState& f = m.state();
  f.SheetOffset[c.player] = c.turned ? 96 : 0;
  Pool& guns = c.player == 1 ? f.BulletPool1 : f.BulletPool2;
  Pool& bombs = c.player == 1 ? f.BombPool1 : f.BombPool2;
  guns[0].Frame = 3;
  TSprite& ch = m.chopper(c.player);
  const int x = ch.X, y = ch.Y + 1;  // no climb key: the chopper sinks before it fires
  f.Control(c.player, ctl::kGun | ctl::kRocket | ctl::kBomb);

  const TSprite& shot = guns[0];
  EXPECT_EQ(shot.X, x + c.gunDx);
  EXPECT_EQ(shot.Y, y + 14);
  EXPECT_EQ(shot.Direction, c.gunDirection);
  // Five rockets and bombs: the launch takes slot 4 (the stock after it).
  const TSprite& rocket = (f.*(c.rocketPool))[4];
  EXPECT_EQ(rocket.X, x + c.rocketDx);
  EXPECT_EQ(rocket.Y, y + 14);
  EXPECT_EQ(rocket.Row, 0);
  EXPECT_EQ(ch.Rockets, 4);
  EXPECT_EQ(bombs[4].X, x + 15);
  EXPECT_EQ(bombs[4].Y, y + 25);
  EXPECT_EQ(ch.Bombs, 4);
  EXPECT_EQ(ch.Row, 36);
  const std::vector<MatchSound> sounds = m.TakeSounds();
  EXPECT_EQ(m.Count(sounds, c.missileSound), 1);
  EXPECT_EQ(sounds.size(), 2u) << "a bomb makes no sound";
}

INSTANTIATE_TEST_SUITE_P(
    TwinsAndFacings, Spawn,
    ::testing::Values(SpawnCase{1, false, 25, 1, &GameState::RocketPool1, 31, MatchSound::Missile1},
                      SpawnCase{1, true, -12, 2, &GameState::RocketPool2, -10, MatchSound::Missile1},
                      SpawnCase{2, false, -1, 1, &GameState::RocketPool2, -25, MatchSound::Missile2},
                      SpawnCase{2, true, 25, 2, &GameState::RocketPool1, 25, MatchSound::Missile2}));

TEST(LaunchLatch, OneRocketAndOneBombPerPress) {
  CoreMatch m(Folder(100, 300, 500, 300));
  m.Frame();
  m.Hold(1, ctl::kRocket | ctl::kBomb);
  m.Frames(3);
  EXPECT_EQ(m.chopper(1).Rockets, 4);
  EXPECT_EQ(m.chopper(1).Bombs, 4);
  EXPECT_EQ(m.state().RocketPool1[0].Direction, 1);
  EXPECT_EQ(m.state().BombPool1[0].Direction, 1);
  m.Hold(1, ctl::kRocket | ctl::kBomb, false);
  m.Frame();
  EXPECT_EQ(m.state().RocketPool1[0].Direction, 0);
  EXPECT_EQ(m.state().BombPool1[0].Direction, 0);
  m.Hold(1, ctl::kRocket | ctl::kBomb);
  m.Frames(2);
  EXPECT_EQ(m.chopper(1).Rockets, 3);
  EXPECT_EQ(m.chopper(1).Bombs, 3);
}

TEST(LaunchLatch, AnEmptyRocketStoreStillLatchesTheKey) {
  CoreMatch m(Folder(100, 300, 500, 300));
  m.Frame();
  m.chopper(1).Rockets = 0;
  m.TakeSounds();
  m.Hold(1, ctl::kRocket);
  m.Frame();
  EXPECT_EQ(m.state().RocketPool1[0].Direction, 1);
  EXPECT_EQ(m.state().BulletPool1[0].Frame, 0) << "the key acted: no idle reset of the gun counter";
  m.chopper(1).Rockets = 5;
  m.Frame();
  EXPECT_EQ(m.chopper(1).Rockets, 5) << "still the same press";
  EXPECT_EQ(m.Count(m.TakeSounds(), MatchSound::Missile1), 0);
}

TEST(LaunchLatch, AnExplodingChopperIgnoresKeysAndKeepsItsLatches) {
  CoreMatch m(Folder(100, 300, 500, 300));
  GameState& f = m.state();
  TSprite& c = m.chopper(1);
  c.Row = 48;
  f.RocketPool1[0].Direction = 1;
  f.BombPool1[0].Direction = 1;
  const int x = c.X, y = c.Y;
  f.Control(1, ctl::kRight);
  EXPECT_EQ(c.X, x);
  EXPECT_EQ(c.Y, y);
  EXPECT_EQ(f.RocketPool1[0].Direction, 1);
  EXPECT_EQ(f.BombPool1[0].Direction, 1);
  // Once the explosion is over the keys still do nothing, but the latches go.
  f.ExplosionDone[1] = true;
  f.Control(1, ctl::kRight);
  EXPECT_EQ(c.X, x);
  EXPECT_EQ(c.Row, 48);
  EXPECT_EQ(f.RocketPool1[0].Direction, 0);
  EXPECT_EQ(f.BombPool1[0].Direction, 0);
}

}  // namespace
}  // namespace hk
