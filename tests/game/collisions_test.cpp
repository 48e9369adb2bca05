// The contact rules: rectangles and centres, touching and landing, the
// thirteen hit rules, and the order the collision passes visit pairs in.
#include <gtest/gtest.h>

#include <ostream>

#include "game/collision_passes.h"
#include "game/collisions.h"
#include "core_match.h"
#include "case_name.h"

namespace hk {
namespace {

using test::CoreMatch;

// Fills in only the name, place and size; Hit, Row, Armor and the rest keep TSprite's defaults.
// The name matters as much as the rectangle, since the landing and hit rules pick their case by
// it.
TSprite At(const char* name, int x, int y, int w, int h) {
  TSprite s;
  s.Name = name;
  s.X = x;
  s.Y = y;
  s.Width = w;
  s.Height = h;
  return s;
}

// A centre is the position plus half the size, not the mean of two edges: -7 + 5 / 2 gives -5,
// where (-7 + -2) / 2 would give -4. A negative height puts the bottom, 7, above the top, 10.
TEST(Geometry, RectangleAndCentreTruncatingTowardZero) {
  const TSprite s = At("1", -7, 10, 5, -3);
  EXPECT_EQ(GetSpriteRect(s), (TRect{-7, 10, -2, 7}));
  EXPECT_EQ(CenterX(s), -5);
  EXPECT_EQ(CenterY(s), 9);  // -3 div 2 is -1, not -2
  EXPECT_EQ(CenterX(At("1", 0, 0, 24, 12)), 12);
}

// Two named rectangles, each as left, top, right, bottom with the last two exclusive. The order of
// a and b is part of the case, because only a chopper given first has its flags written.
struct TouchCase {
  const char* what;
  const char* a;
  TRect ra;
  const char* b;
  TRect rb;
  bool touch;
  // Flags expected after the call. A player whose flags nobody wrote shows as landed false, pad
  // true, the values the test starts from.
  bool landed1, pad1, landed2, pad2;
};

// GoogleTest finds this by its argument's type and prints the description for a failing case
// instead of the struct's raw bytes.
void PrintTo(const TouchCase& c, std::ostream* os) { *os << c.what; }

class Touch : public ::testing::TestWithParam<TouchCase> {};

// The flags start as Landed false, OnFuelPad true, so every change shows.
TEST_P(Touch, OverlapAndLandingFlags) {
  const TouchCase& c = GetParam();
  MatchCore core;
  // The flags are indexed by player number, so the first value here is Landed[1] and the second
  // Landed[2].
  core.Landed = {false, false};
  core.OnFuelPad = {true, true};
  // The sprite stores a size, not edges, so the rectangle is turned back into one: {100, 100, 124,
  // 112} becomes 24 x 12 at (100, 100).
  TSprite a = At(c.a, c.ra.Left, c.ra.Top, c.ra.Width(), c.ra.Height());
  TSprite b = At(c.b, c.rb.Left, c.rb.Top, c.rb.Width(), c.rb.Height());
  EXPECT_EQ(core.SpritesTouch(a, b), c.touch);
  EXPECT_EQ(core.Landed[1], c.landed1);
  EXPECT_EQ(core.OnFuelPad[1], c.pad1);
  EXPECT_EQ(core.Landed[2], c.landed2);
  EXPECT_EQ(core.OnFuelPad[2], c.pad2);
}

// The chopper's bottom edge is 112, so its last row is 111. A block with its top at 112 shares no
// row, at 111 exactly one, which is a landing, and at 110 two, which is a crash. Landing on a "7"
// leaves OnFuelPad true, while landing on anything else here clears it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Touch,
    ::testing::Values(
        TouchCase{"sharing an edge is no touch", "Chopter1", {100, 100, 124, 112}, "1", {100, 112, 164, 128}, false,
                  false, true, false, true},
        TouchCase{"one row is a landing", "Chopter1", {100, 100, 124, 112}, "1", {100, 111, 164, 127}, true, true,
                  false, false, true},
        TouchCase{"one row on a fuel pad", "Chopter1", {100, 100, 124, 112}, "7", {110, 111, 142, 130}, true, true,
                  true, false, true},
        TouchCase{"two rows are a crash", "Chopter1", {100, 100, 124, 112}, "1", {100, 110, 164, 126}, true, false,
                  false, false, true},
        TouchCase{"player 2 lands on a pad", "Chopter2", {100, 100, 124, 112}, "7", {90, 111, 122, 130}, true, false,
                  true, true, true},
        TouchCase{"player 2 crashes", "Chopter2", {100, 100, 124, 112}, "8", {90, 105, 122, 122}, true, false, true,
                  false, false},
        TouchCase{"landing on the other chopper", "Chopter1", {100, 100, 124, 112}, "Chopter2", {110, 111, 134, 123},
                  true, true, false, false, true},
        TouchCase{"landing on a bullet", "Chopter1", {100, 100, 124, 112}, "Bullet1", {110, 111, 116, 114}, true,
                  true, false, false, true},
        TouchCase{"a rocket changes no flag", "Rocket2", {100, 100, 122, 108}, "Chopter1", {95, 104, 119, 116}, true,
                  false, true, false, true},
        TouchCase{"a bomb changes no flag", "Bomb1", {100, 100, 107, 107}, "Chopter2", {95, 106, 119, 118}, true,
                  false, true, false, true},
        TouchCase{"a bullet first changes no flag", "Bullet2", {100, 100, 106, 103}, "Chopter1", {95, 101, 119, 113},
                  true, false, true, false, true},
        TouchCase{"menu cursor over a button", "", {300, 290, 314, 303}, "", {255, 270, 363, 316}, true, false, true,
                  false, true},
        TouchCase{"an empty rectangle touches nothing", "Chopter1", {100, 100, 100, 112}, "1", {90, 90, 200, 200},
                  false, false, true, false, true}),
    test::CaseName());

// One call of ApplyHit: the target's state before, the name of what it meets, and the target's
// state after. The rN in a description is the rule expected to decide the case.
struct HitCase {
  const char* what;
  const char* target;
  int row;  // the target is 24 x 12, armour 2, fuel 500, frame 3
  int armor;
  const char* other;
  bool landed1, landed2;
  // After:
  int fuel, armorAfter, rowAfter, frameAfter;
  bool hit, sound;
};

void PrintTo(const HitCase& c, std::ostream* os) { *os << c.what; }

class Hit : public ::testing::TestWithParam<HitCase> {};

TEST_P(Hit, FirstMatchingRuleApplies) {
  const HitCase& c = GetParam();
  CoreMatch m;
  GameState& f = m.state();
  f.Landed = {c.landed1, c.landed2};
  TSprite target = At(c.target, 100, 100, 24, 12);
  target.Row = static_cast<std::uint16_t>(c.row);
  target.Armor = static_cast<std::uint8_t>(c.armor);
  // Fuel and frame start away from 0 so that a reset shows: r1 and r2 empty the fuel, r5 to r10
  // set the frame back to 0, and r13 leaves it at 3.
  target.Fuel = 500;
  target.Frame = 3;
  TSprite other = At(c.other, 110, 104, 7, 3);
  f.ApplyHit(target, other);
  EXPECT_EQ(target.Fuel, c.fuel);
  EXPECT_EQ(target.Armor, c.armorAfter);
  EXPECT_EQ(target.Row, c.rowAfter);
  EXPECT_EQ(target.Frame, c.frameAfter);
  EXPECT_EQ(target.Hit, c.hit);
  // The touch point is the other sprite's centre, 110 + 7 / 2 = 113 and 104 + 3 / 2 = 105. It is
  // written even in the cases that leave Hit false, such as r3 and r11.
  EXPECT_EQ(target.HitX, 113);
  EXPECT_EQ(target.HitY, 105);
  EXPECT_EQ(m.Count(m.TakeSounds(), MatchSound::Explosion), c.sound ? 1 : 0);
}

// Several cases fit more than one rule and pin the order: a resting chopper is safe by r11, yet
// Rocket2 (r5) and block "8" (r9) come earlier and destroy it. Row 48 is the fifth row of a sprite
// 12 high, 4 * 12; a chopper already on it gets no safety from resting. In r4 armour stays at 0
// instead of wrapping round its unsigned byte.
INSTANTIATE_TEST_SUITE_P(
    Rules, Hit,
    ::testing::Values(
        HitCase{"r1 choppers take each others fuel", "Chopter2", 12, 2, "Chopter1", false, true, 0, 2, 12, 3, true,
                false},
        HitCase{"r2 also when resting", "Chopter1", 12, 2, "Chopter2", true, false, 0, 2, 12, 3, true, false},
        HitCase{"r3 enemy bullet wears armour", "Chopter1", 12, 2, "Bullet2", false, false, 500, 1, 12, 3, false,
                false},
        HitCase{"r4 at armour 0 the hit stays", "Chopter2", 12, 0, "Bullet1", false, false, 500, 0, 12, 3, true,
                false},
        HitCase{"r5 Rocket2 destroys player 1 even resting", "Chopter1", 12, 2, "Rocket2", true, false, 500, 0, 48, 0,
                true, true},
        HitCase{"r6 Rocket1 destroys player 2", "Chopter2", 12, 2, "Rocket1", false, false, 500, 0, 48, 0, true,
                true},
        HitCase{"r7 Bomb2 destroys player 1", "Chopter1", 12, 2, "Bomb2", false, false, 500, 0, 48, 0, true, true},
        HitCase{"r8 Bomb1 destroys player 2", "Chopter2", 12, 2, "Bomb1", false, true, 500, 0, 48, 0, true, true},
        HitCase{"r9 deadly block", "Chopter1", 12, 2, "8", true, false, 500, 0, 48, 0, true, true},
        HitCase{"r10 deadly block", "Chopter2", 12, 2, "8", false, false, 500, 0, 48, 0, true, true},
        HitCase{"r11 resting chopper is safe", "Chopter1", 12, 2, "3", true, false, 500, 2, 12, 3, false, false},
        HitCase{"r11 safe from its own rocket", "Chopter1", 12, 2, "Rocket1", true, false, 500, 2, 12, 3, false,
                false},
        HitCase{"r12 resting chopper is safe", "Chopter2", 12, 2, "Bullet2", false, true, 500, 2, 12, 3, false,
                false},
        HitCase{"r12 needs its own player landed", "Chopter2", 12, 2, "3", true, false, 500, 0, 48, 3, true, false},
        HitCase{"r13 own rocket not resting", "Chopter1", 12, 2, "Rocket1", false, false, 500, 0, 48, 3, true, true},
        HitCase{"r13 crash into a block", "Chopter1", 24, 2, "3", false, false, 500, 0, 48, 3, true, true},
        HitCase{"r13 exploding resting chopper", "Chopter1", 48, 2, "3", true, false, 500, 0, 48, 3, true, false},
        HitCase{"r13 block", "3", 0, 0, "Chopter1", false, false, 500, 0, 48, 3, true, true},
        HitCase{"r13 bullet is silent", "Bullet1", 0, 0, "Chopter2", false, false, 500, 0, 48, 3, true, false},
        HitCase{"r13 rocket in its impact", "Rocket2", 8, 0, "3", false, false, 500, 0, 48, 3, true, true}),
    test::CaseName());

// Without the early exit r5 would apply here: armour 0, row 48, an explosion and the touch point
// (121, 108). The marks 7 and 8 differ from that centre, so any overwrite shows.
TEST(Hit, ATargetStillHitIgnoresTheTouch) {
  CoreMatch m;
  TSprite target = At("Chopter1", 100, 100, 24, 12);
  target.Hit = true;
  target.HitX = 7;
  target.HitY = 8;
  target.Armor = 2;
  TSprite rocket = At("Rocket2", 110, 104, 22, 8);
  m.state().ApplyHit(target, rocket);
  EXPECT_EQ(target.Armor, 2);
  EXPECT_EQ(target.Row, 0);
  EXPECT_EQ(target.HitX, 7);
  EXPECT_EQ(target.HitY, 8);
  EXPECT_TRUE(m.TakeSounds().empty());
}

// Bullets are tested with the world object first (so a chopper can land on
// one), rockets and bombs with the projectile first.
TEST(CollisionPasses, ProjectilePairsTakeTheirArgumentOrder) {
  // The pool must be the one its pair stands for, since CollideProjectilePair is given only
  // indices and the pair.
  struct Case {
    ProjectilePair pair;
    Pool GameState::*pool;
    int w, h;
    bool landed;
  };
  const Case cases[] = {{ProjectilePair::Bullet2, &GameState::BulletPool2, 6, 3, true},
                        {ProjectilePair::Bullet1, &GameState::BulletPool1, 6, 3, true},
                        {ProjectilePair::Rocket2, &GameState::RocketPool2, 22, 8, false},
                        {ProjectilePair::Rocket1, &GameState::RocketPool1, 22, 8, false},
                        {ProjectilePair::Bomb2, &GameState::BombPool2, 7, 7, false},
                        {ProjectilePair::Bomb1, &GameState::BombPool1, 7, 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pair));
    CoreMatch m;
    GameState& f = m.state();
    TSprite& chopper = m.chopper(1);
    chopper.X = 100;
    chopper.Y = 100;
    TSprite& p = (f.*(c.pool))[6];
    p.X = 110;
    // One shared row is a landing only if the chopper is the first argument, so Landed[1] reveals
    // the order used.
    p.Y = 111;  // its top row on the chopper's bottom row
    CollideProjectilePair(f, 0, 6, c.pair);
    EXPECT_EQ(f.Landed[1], c.landed);
    EXPECT_TRUE(p.Hit);
    // Each sprite gets the other's centre: the projectile 100 + 24 / 2 = 112, the chopper a point
    // that depends on the projectile's size, for a rocket (121, 115).
    EXPECT_EQ(p.HitX, 112);
    EXPECT_EQ(chopper.HitX, 110 + c.w / 2);
    EXPECT_EQ(chopper.HitY, 111 + c.h / 2);
  }
}

// Within the passes the last write to a landing flag wins, and pairs come
// lower index first.
TEST(CollisionPasses, WorldPairsInIndexOrderLastLandingWriteWins) {
  struct Case {
    const char* what;
    TRect first, second;  // blocks 2 and 3
    bool landed;
  };
  // Against the chopper at (100, 100) to (124, 112), resting shares only row 111, while deep
  // shares the seven rows 105 to 111.
  const TRect resting{90, 111, 154, 127};
  const TRect deep{110, 105, 142, 137};
  const Case cases[] = {{"rests, then sinks into the next block", resting, deep, false},
                        {"sinks in, then rests on the next block", deep, resting, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The map's blocks load clear of both choppers and are moved and resized afterwards, so the
    // pass has to work from the sprites' present rectangles, not those of the load.
    CoreMatch m(test::Folder(100, 100, 500, 300, {{1, 0, 300}, {2, 0, 400}}));
    GameState& f = m.state();
    ASSERT_EQ(f.ObjectCount, 4);
    for (int i = 0; i < 2; ++i) {
      const TRect& r = i == 0 ? c.first : c.second;
      // Indices 0 and 1 are the choppers, so the blocks start at 2.
      TSprite& block = f.Objects[static_cast<std::size_t>(2 + i)];
      block.X = r.Left;
      block.Y = r.Top;
      block.Width = r.Width();
      block.Height = r.Height();
    }
    WorldCollisionPass(f);
    // Pair (0, 2) writes the flag first and pair (0, 3) overwrites it. The blocks overlap each
    // other too, but neither is a chopper, so their pair leaves the flag alone. In the second case
    // the flag ends true although the chopper has already crashed.
    EXPECT_EQ(f.Landed[1], c.landed);
    EXPECT_EQ(m.chopper(1).Row, 48) << "the deep overlap is a crash either way";
    // Player 2 stands at (500, 300), far from both blocks, and must come through unchanged.
    EXPECT_EQ(m.chopper(2).Row, 0);
  }
}

}  // namespace
}  // namespace hk
