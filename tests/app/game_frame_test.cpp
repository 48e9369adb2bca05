// GameFrame as a whole: its gate, what the page shows (HUD numbers, icons,
// cheat marker, background, shots), a frame cut short by a failed draw, and
// the first frame of the largest map drawn to its flip.
#include <gtest/gtest.h>

#include "game/collisions.h"
#include "runtime/video/text.h"
#include "game_fixture.h"

namespace hk {
namespace {

using test::Folder;
using test::Match;

TEST(Frame, TheGateOpensAfterMoreThan30MsAlsoAcrossTheWrap) {
  struct Case {
    std::uint32_t last, now;
    bool runs;
  };
  const Case cases[] = {{5000, 5030, false}, {5000, 5031, true}, {0xFFFFFFF0u, 14, false}, {0xFFFFFFF0u, 15, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.last << " -> " << c.now);
    Match m;
    TfrmDD& f = m.form();
    f.LastFrameTick = c.last;
    m.platform().SetTick(c.now);
    const std::uint32_t flips = f.FlipCount;
    const int y = m.chopper(1).Y;
    EXPECT_EQ(f.GameFrame(), DD_OK);
    EXPECT_EQ(f.FlipCount, flips + (c.runs ? 1 : 0));
    EXPECT_EQ(m.chopper(1).Y, y + (c.runs ? 1 : 0));
    EXPECT_EQ(f.LastFrameTick, c.runs ? c.now : c.last);
  }
}

TEST(Frame, AFailedDrawEndsTheFrameBeforeItsCollisionsAndFlip) {
  Match m(Folder(100, 300, 110, 300));  // touching choppers
  TfrmDD& f = m.form();
  f.LastFrameTick = 1000;
  m.platform().SetTick(1031);
  m.chopper(2).Surface->MarkLost();
  EXPECT_EQ(f.GameFrame(), DDERR_SURFACELOST);
  EXPECT_EQ(f.LastFrameTick, 1000u);
  EXPECT_EQ(m.chopper(1).Fuel, 999) << "updated, but the touch was not applied";
  EXPECT_EQ(f.BulletPool1[0].Y, 0) << "the pools were not reached";
}

bool UnderAnIcon(TfrmDD& f, int x, int y) {
  for (int i = 0; i < 10; ++i) {
    TRect r = TRect::FromSize(f.HudIcons[i].X, f.HudIcons[i].Y, f.HudIcons[i].Width, f.HudIcons[i].Height);
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return true;
  }
  return false;
}

TEST(Frame, HudNumbersInThePlayersColoursOnBlackPrintedInFull) {
  Match m;
  TfrmDD& f = m.form();
  f.Lives[1] = 255;
  m.chopper(1).Rockets = 14;
  m.chopper(2).Fuel = 65535;
  m.chopper(2).Armor = 0;
  m.Frame();
  const TPixelCanvas& page = m.platform().LastPresentedPage();
  struct Number {
    std::string text;
    int x, y;
    TColor color;
  };
  const TColor green = RGB(0, 145, 0), red = RGB(145, 0, 0);
  const Number numbers[] = {{"255", 50, 0, green},    {"1000", 50, 20, green}, {"3", 160, 0, green},
                            {"14", 160, 20, green},   {"5", 240, 0, green},    {"10", 370, 0, red},
                            {"65535", 370, 20, red},  {"0", 480, 0, red},      {"5", 480, 20, red},
                            {"5", 560, 0, red}};
  for (const Number& n : numbers) {
    SCOPED_TRACE(n.text + " at " + std::to_string(n.x) + "," + std::to_string(n.y));
    const TSize size = TextExtent(n.text);
    TPixelCanvas expected(size.w, size.h);
    DrawText(expected, 0, 0, n.text, PixelFromColor(n.color), 0);
    int differing = 0, inked = 0;
    for (int y = 0; y < size.h; ++y)
      for (int x = 0; x < size.w; ++x) {
        if (UnderAnIcon(f, n.x + x, n.y + y)) continue;
        differing += page.At(n.x + x, n.y + y) != expected.At(x, y);
        inked += expected.At(x, y) != 0;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 0);
  }
}

TEST(Frame, IconsCheatMarkerAndBackgroundAtTheirPlaces) {
  for (bool cheat : {false, true}) {
    SCOPED_TRACE(cheat);
    Match m;
    TfrmDD& f = m.form();
    f.CheatMode = cheat;
    m.Frame();
    const TPixelCanvas& page = m.platform().LastPresentedPage();
    EXPECT_EQ(page.At(325, 25), f.HudIcons[3].Surface->At(5, 5)) << "Fuel2 at (320, 20)";
    EXPECT_EQ(page.At(250, 25), cheat ? f.CheatIcon.Surface->At(5, 10) : 0) << "the cheat marker at (245, 15)";
    EXPECT_EQ(page.At(600, 38), 0) << "black above the play field";
    EXPECT_EQ(page.At(600, 39), f.BackgroundSurface->At(600, 0));
    EXPECT_EQ(page.At(600, 478), f.BackgroundSurface->At(600, 439));
  }
}

// A shot that ends its update at x 0 is not drawn; rockets and bombs are
// always handed to DrawSprite, which leaves out what is off the page.
TEST(Frame, AShotAtXZeroIsNotDrawn) {
  struct Case {
    int startX;
    bool drawn;
  };
  for (const Case& c : {Case{10, false}, Case{11, true}}) {
    SCOPED_TRACE(c.startX);
    Match m;
    TfrmDD& f = m.form();
    TSprite& shot = f.BulletPool2[4];  // flies left by 8 + 4 div 2
    shot.X = c.startX;
    shot.Y = 200;
    shot.Direction = 1;
    m.Frame();
    ASSERT_EQ(shot.X, c.startX - 10);
    const Pixel bullet = shot.Surface->At(0, 0);
    EXPECT_EQ(m.platform().LastPresentedPage().At(1, 201) == bullet, c.drawn);
  }
}

// The format's largest block count, every block on one spot: about two
// billion overlapping pairs, of which the first frame holds none.
TEST(CollisionPasses, TheLargestMapOnOneSpotRunsItsFirstFrame) {
  test::GameFolderSpec folder = test::Folder(100, 100, 500, 100);
  // 32 x 32 blocks a pixel or a few apart: all of them overlap.
  for (int n = 0; n < 65533; ++n) folder.map.blocks.push_back({2, 300 + n % 8, 300});
  Match m(folder);
  TfrmDD& f = m.form();
  ASSERT_TRUE(f.InGame);
  ASSERT_EQ(f.ObjectCount, 65535);
  const std::uint32_t flips = f.FlipCount;
  m.Frame();
  EXPECT_TRUE(m.platform().errors.empty()) << m.platform().errors.front();
  EXPECT_TRUE(f.InGame);
  EXPECT_EQ(f.FlipCount, flips + 1) << "the frame reached its flip";
  int hit = 0;
  for (std::size_t i = 2; i < f.Objects.size(); ++i) hit += f.Objects[i].Hit;
  EXPECT_EQ(hit, 65533) << "every block touched another";
  // Every block but the first was reached first by the first, the first by
  // the second.
  EXPECT_EQ(f.Objects[2].HitX, CenterX(f.Objects[3]));
  for (const std::size_t i : {3u, 9u, 65534u}) EXPECT_EQ(f.Objects[i].HitX, CenterX(f.Objects[2])) << i;
}

}  // namespace
}  // namespace hk
