// UpdateSprite one sprite at a time: flight and parking of projectiles,
// impacts, fuel, the edges of the play field, landing lift and refuelling.
#include <gtest/gtest.h>

#include <ostream>

#include "core_match.h"
#include "case_name.h"

namespace hk {
namespace {

using test::CoreMatch;

// Runs single sprites through UpdateSprite on a fresh match and compares the fields it leaves with
// written-out expectations. Make turns a Before row into a TSprite, the test sets the speeds or
// landing flags in the match state, updates the sprite, then checks it against the After row or
// the fuel and height columns. The rows are filled by position, so a field inserted mid-struct
// shifts the values after it. Trailing fields left out of a Before take defaults that describe an
// intact, fuelled sprite.
struct Before {
  const char* name;
  int x, y, w, h;
  int row = 0, frame = 0;
  bool hit = false;
  // Non-zero armor and fuel keep a row from exploding unless it asks to. Direction 1 is forward,
  // which is right for Bullet1 but left for Bullet2.
  int armor = 3, fuel = 500, direction = 1;
};
struct After {
  int x, y, row, frame;
  bool hit;
  int fuel;
  // True expects exactly one Explosion sound, false expects none.
  bool sound;
};
struct MotionCase {
  const char* what;
  Before in;
  After out;
};

TSprite Make(const Before& b) {
  TSprite s;
  s.Name = b.name;
  s.X = b.x;
  s.Y = b.y;
  s.Width = b.w;
  s.Height = b.h;
  // The rows hold plain ints, so a value too large for the sprite's narrower field would wrap here
  // without a word.
  s.Row = static_cast<std::uint16_t>(b.row);
  s.Frame = static_cast<std::uint8_t>(b.frame);
  s.Hit = b.hit;
  s.Armor = static_cast<std::uint8_t>(b.armor);
  s.Fuel = static_cast<std::uint16_t>(b.fuel);
  // The refuelling rows at 999 and 1000 depend on this limit.
  s.MaxFuel = 1000;
  s.Direction = static_cast<std::uint8_t>(b.direction);
  return s;
}

// Must stay in the namespace of MotionCase, or googletest won't find it by argument lookup and
// prints raw bytes on a failure.
void PrintTo(const MotionCase& c, std::ostream* os) { *os << c.what; }

class Motion : public ::testing::TestWithParam<MotionCase> {};

// Player 1's speed 6 adds 3, player 2's speed 2 adds 1.
TEST_P(Motion, OneUpdate) {
  const MotionCase& c = GetParam();
  CoreMatch m;
  m.state().Speed[1] = 6;
  m.state().Speed[2] = 2;
  TSprite s = Make(c.in);
  m.state().UpdateSprite(s);
  EXPECT_EQ(s.X, c.out.x);
  EXPECT_EQ(s.Y, c.out.y);
  EXPECT_EQ(s.Row, c.out.row);
  EXPECT_EQ(s.Frame, c.out.frame);
  EXPECT_EQ(s.Hit, c.out.hit);
  EXPECT_EQ(s.Fuel, c.out.fuel);
  EXPECT_EQ(m.Count(m.TakeSounds(), MatchSound::Explosion), c.out.sound ? 1 : 0);
}

// A bullet moves 8 plus the speed share, a rocket 16 plus it, a bomb 8 down: Rocket2 goes 100 - 16
// - 1 = 83. The edges clamp by size: a bullet from 629 reaches 640 and is held at 640 - 6 = 634.
// Parking puts bullets at X -1, rockets and bombs at -50. Row counts pixels, so an impact is one
// height down and an explosion four: 4 * 12 = 48 for a chopper. Crossing the sides or ceiling also
// gives that fourth row, but silently; the floor only clamps.
INSTANTIATE_TEST_SUITE_P(
    Rules, Motion,
    ::testing::Values(
        MotionCase{"Bullet1 right", {"Bullet1", 100, 200, 6, 3}, {111, 200, 0, 0, false, 500, false}},
        MotionCase{"Bullet1 left, player 1 speed", {"Bullet1", 100, 200, 6, 3, 0, 0, false, 3, 500, 2},
                   {89, 200, 0, 0, false, 500, false}},
        MotionCase{"Bullet2 forward is left", {"Bullet2", 100, 200, 6, 3}, {91, 200, 0, 0, false, 500, false}},
        MotionCase{"Bullet2 right takes player 1 speed", {"Bullet2", 100, 200, 6, 3, 0, 0, false, 3, 500, 2},
                   {111, 200, 0, 0, false, 500, false}},
        MotionCase{"bullet at 629 still moves, held by the edge", {"Bullet1", 629, 200, 6, 3},
                   {634, 200, 0, 0, false, 500, false}},
        MotionCase{"bullet at 630 parks", {"Bullet1", 630, 200, 6, 3}, {-1, 200, 0, 0, false, 500, false}},
        MotionCase{"rocket at 614 still moves", {"Rocket1", 614, 200, 22, 8}, {618, 200, 0, 0, false, 500, false}},
        MotionCase{"rocket at 615 parks", {"Rocket1", 615, 200, 22, 8}, {-50, 200, 0, 0, false, 500, false}},
        MotionCase{"Rocket2 player 2 speed", {"Rocket2", 100, 200, 22, 8}, {83, 200, 0, 0, false, 500, false}},
        MotionCase{"rocket launched off screen parks", {"Rocket2", -5, 200, 22, 8},
                   {-50, 200, 0, 0, false, 500, false}},
        MotionCase{"bomb at 471 held by the floor", {"Bomb1", 50, 471, 7, 7}, {50, 473, 0, 0, false, 500, false}},
        MotionCase{"bomb on the floor parks", {"Bomb2", 50, 473, 7, 7}, {-50, 473, 0, 0, false, 500, false}},
        MotionCase{"first update of a parked shot", {"Bullet2", -2, 0, 6, 3, 0, 5},
                   {-1, 40, 12, 0, false, 500, false}},
        MotionCase{"hit rocket starts its impact", {"Rocket1", 100, 200, 22, 8, 0, 2, true},
                   {119, 200, 8, 2, false, 500, false}},
        MotionCase{"rocket whose impact ended parks", {"Rocket2", 100, 200, 22, 8, 8, 3, true},
                   {-50, 200, 8, 3, false, 500, false}},
        MotionCase{"hit bomb starts its impact", {"Bomb1", 50, 200, 7, 7, 0, 1, true},
                   {50, 208, 7, 1, false, 500, false}},
        MotionCase{"hit bullet parks", {"Bullet1", 100, 200, 6, 3, 0, 0, true}, {-1, 200, 0, 0, false, 500, false}},
        MotionCase{"hit with no armour explodes", {"Chopter1", 100, 200, 24, 12, 24, 3, true, 0},
                   {100, 200, 48, 0, false, 500, true}},
        MotionCase{"hit with armour waits", {"Chopter1", 100, 200, 24, 12, 0, 3, true, 2},
                   {100, 200, 0, 3, true, 499, false}},
        MotionCase{"out of fuel", {"Chopter2", 100, 200, 24, 12, 0, 1, false, 3, 0},
                   {100, 200, 48, 0, true, 0, true}},
        MotionCase{"exploding chopper spends no fuel", {"Chopter2", 100, 200, 24, 12, 48, 4},
                   {100, 200, 48, 4, false, 500, false}},
        MotionCase{"right edge exactly", {"Chopter1", 616, 200, 24, 12}, {616, 200, 0, 0, false, 499, false}},
        MotionCase{"past the right edge", {"Chopter1", 617, 200, 24, 12, 0, 2},
                   {616, 200, 48, 2, false, 499, false}},
        MotionCase{"past the left edge", {"Chopter2", -1, 200, 24, 12, 0, 2}, {0, 200, 48, 0, false, 499, false}},
        MotionCase{"ceiling", {"Chopter1", 100, 39, 24, 12, 12, 2}, {100, 40, 48, 0, false, 499, false}},
        MotionCase{"resting on the floor", {"Chopter1", 100, 468, 24, 12}, {100, 468, 0, 0, false, 499, false}},
        MotionCase{"below the floor", {"Chopter1", 100, 470, 24, 12}, {100, 468, 0, 0, false, 499, false}},
        MotionCase{"block placed outside", {"3", -5, 20, 64, 16, 0, 1}, {0, 40, 64, 0, false, 500, false}},
        MotionCase{"a hit block stays hit", {"7", 100, 200, 32, 19, 76, 5, true, 0},
                   {100, 200, 76, 5, true, 500, false}}),
    test::CaseName());

// A plain TEST may reuse the name Motion, as the parameterized suite is registered as
// Rules/Motion.
TEST(Motion, ChopperWithFuelOneExplodesOnTheNextUpdate) {
  CoreMatch m;
  TSprite s = Make({"Chopter1", 100, 200, 24, 12, 0, 2, false, 3, 1});
  // Drops sounds already queued, because the last check compares the whole list and not just a
  // count.
  m.TakeSounds();
  m.state().UpdateSprite(s);
  // The first update burns the last unit, 1 to 0, and the chopper still flies; empty fuel is acted
  // on only by the update after it.
  EXPECT_EQ(s.Row, 0);
  m.state().UpdateSprite(s);
  EXPECT_EQ(s.Row, 48);
  EXPECT_TRUE(s.Hit);
  EXPECT_EQ(m.TakeSounds(), std::vector<MatchSound>{MatchSound::Explosion});
}

struct LiftCase {
  int player;
  // Both players' flags are in each row, so a row can show that player 1's landing neither lifts
  // nor refuels player 2.
  bool landed1, pad1, landed2, pad2;
  int fuel;
  // Y grows downwards, so a rise of one pixel is -1.
  int dy, fuelAfter;
};

class LandingLift : public ::testing::TestWithParam<LiftCase> {};

TEST_P(LandingLift, LandedChoppersRiseOnePixelAndFuelPadsRefuel) {
  const LiftCase& c = GetParam();
  CoreMatch m;
  GameState& f = m.state();
  f.Landed[1] = c.landed1;
  f.OnFuelPad[1] = c.pad1;
  f.Landed[2] = c.landed2;
  f.OnFuelPad[2] = c.pad2;
  // Fuel is the last value given, so hit and armor are spelled out at their defaults to reach it.
  TSprite s = Make({c.player == 1 ? "Chopter1" : "Chopter2", 100, 200, 24, 12, 0, 0, false, 3, c.fuel});
  f.UpdateSprite(s);
  EXPECT_EQ(s.Y - 200, c.dy);
  EXPECT_EQ(s.Fuel, c.fuelAfter);
}

// A pad gives a net gain of one, 500 to 501, with the usual unit still burnt. At 999 that just
// fills the tank; at 1000 there is no refuelling, so the burn shows and leaves 999.
INSTANTIATE_TEST_SUITE_P(MaxFuel1000, LandingLift,
                         ::testing::Values(LiftCase{1, true, false, false, false, 500, -1, 499},
                                           LiftCase{1, true, true, false, false, 500, -1, 501},
                                           LiftCase{1, true, true, false, false, 999, -1, 1000},
                                           LiftCase{1, true, true, false, false, 1000, -1, 999},
                                           LiftCase{2, true, true, false, false, 500, 0, 499},
                                           LiftCase{2, false, false, true, true, 500, -1, 501}));

}  // namespace
}  // namespace hk
