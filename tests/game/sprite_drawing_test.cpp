// DrawSpriteAt: the frame each kind of sheet shows, the animation clock, and
// the ends of explosions and impacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "game/match_core.h"

namespace hk {
namespace {

// Every sheet pixel tells where it came from.
Pixel Code(int x, int y) { return static_cast<Pixel>(y * 400 + x + 1); }

// Each pixel gets its own code, as no sheet here is as wide as the 400 codes kept for a row. No
// code is 0, so a 0 on a page filled with 0 means nothing was drawn there.
SurfaceRef Sheet(int w, int h) {
  auto s = std::make_shared<TSurface>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s->Set(x, y, Code(x, y));
  // The highest code in these tests is 79 * 400 + 191 + 1 = 31792, so no coded pixel is taken for
  // the key.
  s->SetColorKey(DDCKEY_SRCBLT, 0xFFFF, 0xFFFF);
  return s;
}

// GoogleTest builds a new fixture for each test, so the core's ExplosionDone and SheetOffset don't
// carry over from one test to the next.
class Drawing : public ::testing::Test {
 protected:
  Drawing() : page(640, 200) {}

  TSprite Sprite(const char* name, int w, int h, int sheetW, int sheetH) {
    TSprite s;
    s.Name = name;
    s.Width = w;
    s.Height = h;
    s.Surface = Sheet(sheetW, sheetH);
    s.X = 3;
    s.Y = 2;
    // 31 ms lie between the two ticks, just enough for the first draw to advance the frame.
    s.LastAnimTick = 1000;
    s.CurrentTick = 1031;
    return s;
  }
  // Draws once and returns the frame the sprite showed.
  int Shown(TSprite& s) {
    // Read before the draw, which already moves Frame on to the next picture.
    const int frame = s.Frame;
    page.Fill(0);
    EXPECT_EQ(Draw(s), DD_OK);
    // The draw sets LastAnimTick to the clock, which stands still at 1000, so this step keeps the
    // gap above 30 ms and each call advances.
    s.CurrentTick += 31;
    return frame;
  }

  // Drawn with the clock read now, as the window draws (its headless clock
  // starts at 1000).
  HResult Draw(TSprite& s) { return core.DrawSpriteAt(s, &page, clock); }

  MatchCore core;
  std::uint32_t clock = 1000;
  TSurface page;
};

// One draw: source is the sheet rectangle that must reach the page, frameAfter the frame left in
// the sprite. A chopper at frame 5 with offset 96 shows left edge 96 + 24 = 120 and goes on to 2,
// as its flight frames wrap by four.
struct SheetCase {
  const char* name;
  int w, h, sheetW, sheetH;
  int row, frame, frameCount, sheetOffset;
  TRect source;
  int frameAfter;
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << '"' << c.name << "\" row " << c.row << " frame " << c.frame; }

// Drawing already derives from Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class SheetFrames : public Drawing, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(SheetFrames, DrawsTheFramesRectangleAndAdvances) {
  const SheetCase& c = GetParam();
  // Both players get the offset, so a case needn't say whose chopper it draws.
  core.SheetOffset[1] = core.SheetOffset[2] = static_cast<std::uint8_t>(c.sheetOffset);
  TSprite s = Sprite(c.name, c.w, c.h, c.sheetW, c.sheetH);
  s.Row = static_cast<std::uint16_t>(c.row);
  s.Frame = static_cast<std::uint8_t>(c.frame);
  s.FrameCount = static_cast<std::uint8_t>(c.frameCount);
  page.Fill(0);
  ASSERT_EQ(Draw(s), DD_OK);
  const TRect& r = c.source;
  // Two opposite corners fix the place and size of the copied rectangle; the two zero checks show
  // that it ends there.
  EXPECT_EQ(page.At(3, 2), Code(r.Left, r.Top));
  EXPECT_EQ(page.At(3 + r.Width() - 1, 2 + r.Height() - 1), Code(r.Right - 1, r.Bottom - 1));
  EXPECT_EQ(page.At(3 + r.Width(), 2), 0) << "nothing right of the frame";
  EXPECT_EQ(page.At(3, 2 + r.Height()), 0) << "nothing below the frame";
  EXPECT_EQ(s.Frame, c.frameAfter);
}

// Choppers 24 x 12; a turned chopper's frames start 96 pixels in.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SheetFrames,
    ::testing::Values(SheetCase{"Chopter1", 24, 12, 192, 80, 12, 5, 0, 96, {120, 12, 144, 24}, 2},
                      SheetCase{"Chopter2", 24, 12, 192, 80, 36, 3, 0, 0, {72, 36, 96, 48}, 0},
                      SheetCase{"Chopter1", 24, 12, 192, 80, 48, 9, 0, 96, {24, 48, 48, 80}, 2},  // explosion
                      SheetCase{"7", 32, 19, 256, 19, 0, 7, 0, 0, {224, 0, 256, 19}, 0},
                      SheetCase{"8", 32, 17, 384, 17, 0, 11, 0, 0, {352, 0, 384, 17}, 0},
                      SheetCase{"Rocket2", 22, 8, 88, 16, 0, 2, 0, 0, {44, 0, 66, 8}, 3},
                      SheetCase{"Bomb1", 7, 7, 28, 14, 7, 1, 0, 0, {7, 7, 14, 14}, 2},
                      SheetCase{"", 10, 5, 10, 10, 0, 1, 2, 0, {0, 5, 10, 10}, 0},  // menu sprite, lower half
                      SheetCase{"Bullet1", 6, 3, 6, 3, 12, 2, 0, 0, {0, 0, 6, 3}, 2}));  // one picture

TEST_F(Drawing, AnExplosionFromFrame0Shows0To6ThenEnds) {
  TSprite s = Sprite("Chopter2", 24, 12, 192, 80);
  s.Row = 48;
  std::vector<int> shown;
  while (!core.ExplosionDone[2] && shown.size() < 10) shown.push_back(Shown(s));
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(s.Hit);
  // The name picks the flag: Chopter2 sets entry 2 and leaves player 1's alone.
  EXPECT_FALSE(core.ExplosionDone[1]);
}

// The end hangs on reaching frame 6, not on a number of draws, so a start at 2 gives five
// pictures.
TEST_F(Drawing, AnExplosionFromFrame2Shows2To6) {
  TSprite s = Sprite("Chopter1", 24, 12, 192, 80);
  s.Row = 48;
  s.Frame = 2;
  std::vector<int> shown;
  while (!core.ExplosionDone[1] && shown.size() < 10) shown.push_back(Shown(s));
  EXPECT_EQ(shown, (std::vector<int>{2, 3, 4, 5, 6}));
  EXPECT_TRUE(s.Hit);
}

TEST_F(Drawing, ImpactsShowTheirFramesUpTo2ThenEnd) {
  struct Case {
    const char* name;
    int w, h, sheetW, sheetH, row, frame;
    std::vector<int> shown;
  };
  // The impact row starts one sprite height down the sheet. A rocket hit while at frame 3 wraps to
  // 0 first, so it takes four draws to end at frame 2.
  const Case cases[] = {{"Rocket1", 22, 8, 88, 16, 8, 3, {3, 0, 1, 2}},
                        {"Rocket2", 22, 8, 88, 16, 8, 0, {0, 1, 2}},
                        {"Bomb2", 7, 7, 28, 14, 7, 0, {0, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSprite s = Sprite(c.name, c.w, c.h, c.sheetW, c.sheetH);
    s.Row = static_cast<std::uint16_t>(c.row);
    s.Frame = static_cast<std::uint8_t>(c.frame);
    std::vector<int> shown;
    while (!s.Hit && shown.size() < 10) shown.push_back(Shown(s));
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(Drawing, InFlightRowsNeverEnd) {
  TSprite s = Sprite("Rocket1", 22, 8, 88, 16);
  // Eight draws pass frame 2 twice, which would have ended an impact.
  for (int i = 0; i < 8; ++i) Shown(s);
  EXPECT_FALSE(s.Hit);
}

TEST_F(Drawing, TheAnimationAdvancesOnlyAfterMoreThan30Ms) {
  struct Case {
    std::uint32_t last, current;
    bool advances;
  };
  // The last two cases cross the wrap of the 32-bit tick: from 0xFFFFFFF0 it is 16 ms to 0, so 14
  // makes 30 ms and 15 makes 31.
  const Case cases[] = {{1000, 1030, false}, {1000, 1031, true}, {0xFFFFFFF0u, 14, false}, {0xFFFFFFF0u, 15, true}};
  // Unlike any tick in the cases, so the check below can tell the clock's reading from
  // CurrentTick.
  clock = 7777;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.last << " -> " << c.current);
    TSprite s = Sprite("8", 32, 17, 384, 17);
    s.Frame = 4;
    s.LastAnimTick = c.last;
    s.CurrentTick = c.current;
    page.Fill(0);
    ASSERT_EQ(Draw(s), DD_OK);
    EXPECT_EQ(page.At(3, 2), Code(128, 0)) << "frame 4 is shown either way";
    EXPECT_EQ(s.Frame, c.advances ? 5 : 4);
    EXPECT_EQ(s.LastAnimTick, c.advances ? 7777u : c.last) << "a fresh reading of the clock";
  }
}

TEST_F(Drawing, OnlySpritesAtNonNegativePositionsAreDrawn) {
  struct Case {
    int x, y;
    bool drawn;
  };
  const Case cases[] = {{0, 0, true}, {-1, 0, false}, {0, -1, false}, {-50, 40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    TSprite s = Sprite("Rocket1", 22, 8, 88, 16);
    s.X = c.x;
    s.Y = c.y;
    page.Fill(0);
    EXPECT_EQ(Draw(s), DD_OK);
    // A negative position is clamped to the page's edge, where a clipped sprite would have left
    // pixels. The draw still returns DD_OK, but the frame stands still.
    EXPECT_EQ(page.At(std::max(c.x, 0), std::max(c.y, 0)), c.drawn ? Code(0, 0) : 0);
    EXPECT_EQ(s.Frame, c.drawn ? 1 : 0);
  }
}

TEST_F(Drawing, KeyedPixelsAndFailuresOfTheCopy) {
  TSprite s = Sprite("", 4, 4, 4, 4);
  // Sheet pixel (1, 1) lands at (3 + 1, 2 + 1) on the page and must leave the 7 there.
  s.Surface->Set(1, 1, 0xFFFF);
  page.Fill(7);
  ASSERT_EQ(Draw(s), DD_OK);
  EXPECT_EQ(page.At(4, 3), 7) << "the colour key is left out";
  EXPECT_EQ(page.At(3, 2), Code(0, 0));

  s.Surface->MarkLost();
  EXPECT_EQ(Draw(s), DDERR_SURFACELOST);
  // Comes after the lost surface, since MarkLost needs one; a sprite with no surface gives an
  // error code of its own.
  s.Surface.reset();
  EXPECT_EQ(Draw(s), E_FAIL_CODE);
}

}  // namespace
}  // namespace hk
