// Surfaces: copies with and without colour key, clipping to the page and the
// source, lost surfaces, colour keys found by the probe.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/video/device_context.h"
#include "runtime/video/image_loading.h"
#include "runtime/video/surface.h"

namespace hk {
namespace {

TSurface Filled(int w, int h, Pixel p) {
  TSurface s(w, h);
  s.Fill(p);
  return s;
}

TEST(BltFast, KeyedCopySkipsKeyPixelsAndPlainCopyDoesNot) {
  TSurface page = Filled(8, 4, 0x1111);
  TSurface sprite = Filled(4, 2, 0xF800);
  sprite.Set(1, 0, 0xFFFF);
  ASSERT_EQ(sprite.SetColorKey(DDCKEY_SRCBLT, 0xFFFF, 0xFFFF), DD_OK);

  ASSERT_EQ(page.BltFast(2, 1, sprite, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(page.At(2, 1), 0xF800);
  EXPECT_EQ(page.At(3, 1), 0x1111) << "the key pixel lets the page show through";
  EXPECT_EQ(page.At(1, 1), 0x1111);
  EXPECT_EQ(page.At(6, 1), 0x1111);

  ASSERT_EQ(page.BltFast(2, 1, sprite, nullptr, DDBLTFAST_WAIT), DD_OK);
  EXPECT_EQ(page.At(3, 1), 0xFFFF) << "without the key flag every pixel is copied";
}

// Rows of every width up to 40 (the sixteen-, eight- and four-pixel steps and
// the rest), some stretches holding the key and some without any, at every
// offset: the page ends as a pixel-by-pixel keyed copy leaves it.
TEST(BltFast, KeyedRowsOfEveryWidthMatchAPixelByPixelCopy) {
  std::mt19937 rng(7);
  constexpr Pixel kKey = 0xF81F;
  for (int width = 1; width <= 40; ++width) {
    SCOPED_TRACE(width);
    TSurface sprite(width, 6);
    for (int y = 0; y < sprite.Height(); ++y)
      for (int x = 0; x < width; ++x)
        // Rows 0 and 3 have no key at all; the others have it here and there.
        sprite.Set(x, y, y % 3 != 0 && rng() % 4 == 0 ? kKey : static_cast<Pixel>(rng() % 0xF000));
    ASSERT_EQ(sprite.SetColorKey(DDCKEY_SRCBLT, kKey, kKey), DD_OK);
    for (int at = 0; at < 3; ++at) {
      TSurface page(64, 8);
      for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x) page.Set(x, y, static_cast<Pixel>(x * 13 + y * 7));
      TSurface expected = page;
      for (int y = 0; y < sprite.Height(); ++y)
        for (int x = 0; x < width; ++x)
          if (sprite.At(x, y) != kKey) expected.Set(at + x, 1 + y, sprite.At(x, y));
      ASSERT_EQ(page.BltFast(at, 1, sprite, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
      for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x) ASSERT_EQ(page.At(x, y), expected.At(x, y)) << x << "," << y;
    }
  }
}

TEST(BltFast, SourceRectangleSelectsOneFrame) {
  TSurface sheet(8, 2);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 2; ++y) sheet.Set(x, y, static_cast<Pixel>(x + 1));
  TSurface page = Filled(4, 4, 0);
  const TRect frame{4, 0, 6, 2};
  ASSERT_EQ(page.BltFast(1, 1, sheet, &frame, 0), DD_OK);
  EXPECT_EQ(page.At(1, 1), 5);
  EXPECT_EQ(page.At(2, 2), 6);
  EXPECT_EQ(page.At(3, 1), 0);
}

// Copies that reach past the page are clipped instead of failing, so an
// exploding chopper low on the screen still draws its frame.
TEST(BltFast, CopiesAreClippedToThePageAndToTheSource) {
  struct Case {
    int x, y;
    TRect src;
    int inked;  // pixels of the page that change
  };
  const Case cases[] = {
      {6, 0, {0, 0, 4, 4}, 2 * 4},    // off the right edge
      {-3, 0, {0, 0, 4, 4}, 1 * 4},   // off the left edge
      {0, 6, {0, 0, 4, 4}, 4 * 2},    // off the bottom
      {0, -2, {0, 0, 4, 4}, 4 * 2},   // off the top
      {20, 20, {0, 0, 4, 4}, 0},      // wholly outside
      {0, 0, {2, 2, 8, 8}, 2 * 2},    // source rectangle past the source picture
      {0, 0, {-2, 0, 2, 1}, 2 * 1},   // source rectangle before the source picture
  };
  for (const Case& c : cases) {
    TSurface page = Filled(8, 8, 0);
    TSurface sprite = Filled(4, 4, 0x07E0);
    ASSERT_EQ(page.BltFast(c.x, c.y, sprite, &c.src, DDBLTFAST_WAIT), DD_OK);
    int inked = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) inked += page.At(x, y) == 0x07E0;
    EXPECT_EQ(inked, c.inked) << "copy at (" << c.x << ", " << c.y << ")";
  }
}

TEST(BltFast, LostSurfacesFailUntilRestored) {
  TSurface page = Filled(4, 4, 0);
  TSurface sprite = Filled(2, 2, 1);
  sprite.MarkLost();
  EXPECT_EQ(page.BltFast(0, 0, sprite, nullptr, 0), DDERR_SURFACELOST);
  EXPECT_EQ(sprite.Restore(), DD_OK);
  EXPECT_EQ(page.BltFast(0, 0, sprite, nullptr, 0), DD_OK);
  page.MarkLost();
  EXPECT_EQ(page.ColorFill(0), DDERR_SURFACELOST);
  EXPECT_EQ(page.BltFast(0, 0, sprite, nullptr, 0), DDERR_SURFACELOST);
}

// The colour key is the value the colour takes on the surface; the probe
// pixel gets its own colour back.
TEST(ColorKey, WhiteBlackAndRedMatchTheirPixelValues) {
  struct Case {
    TColor color;
    Pixel key;
  };
  const Case cases[] = {{RGB(255, 255, 255), 0xFFFF}, {RGB(0, 0, 0), 0x0000}, {RGB(255, 0, 0), 0xF800}};
  for (const Case& c : cases) {
    TSurface s = Filled(3, 3, 0x1234);
    s.Set(0, 0, 0x4321);
    EXPECT_EQ(MatchSurfaceColor(s, c.color), c.key);
    ASSERT_EQ(SetSurfaceColorKey(s, c.color), DD_OK);
    EXPECT_TRUE(s.HasColorKey());
    EXPECT_EQ(s.ColorKey(), c.key);
    EXPECT_EQ(s.At(0, 0), 0x4321) << "the probe pixel keeps its colour";
  }
}

TEST(ColorKey, NearWhiteBecomesTheWhiteKeyAndIsTransparent) {
  // (250, 254, 250) narrows to the same 5-6-5 value as white.
  EXPECT_EQ(PixelFromColor(RGB(250, 254, 250)), 0xFFFF);
  EXPECT_NE(PixelFromColor(RGB(247, 255, 255)), 0xFFFF);

  TSurface sprite(2, 1);
  sprite.Set(0, 0, PixelFromColor(RGB(250, 254, 250)));
  sprite.Set(1, 0, PixelFromColor(RGB(10, 20, 30)));
  ASSERT_EQ(SetSurfaceColorKey(sprite, RGB(255, 255, 255)), DD_OK);
  TSurface page = Filled(2, 1, 0x0001);
  page.BltFast(0, 0, sprite, nullptr, DDBLTFAST_SRCCOLORKEY);
  EXPECT_EQ(page.At(0, 0), 0x0001);
  EXPECT_EQ(page.At(1, 0), PixelFromColor(RGB(10, 20, 30)));
}

TEST(ColorKey, LockFailureLeavesAllBitsSet) {
  TSurface s = Filled(2, 2, 0);
  s.MarkLost();
  EXPECT_EQ(MatchSurfaceColor(s, RGB(255, 255, 255)), 0xFFFFFFFFu);
}

TEST(CopyBitmapToSurface, StretchesThePartOverTheWholeSurfaceAndNeedsBoth) {
  TBitmap bitmap(4, 2);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) bitmap.Set(x, y, static_cast<Pixel>(10 * y + x));
  TSurface target(4, 4);
  ASSERT_EQ(CopyBitmapToSurface(&target, &bitmap, 2, 0, 2, 2), DD_OK);
  EXPECT_EQ(target.At(0, 0), 2);
  EXPECT_EQ(target.At(3, 3), 13);
  EXPECT_EQ(target.At(1, 2), 12);
  EXPECT_EQ(CopyBitmapToSurface(nullptr, &bitmap, 0, 0, 0, 0), E_FAIL_CODE);
  EXPECT_EQ(CopyBitmapToSurface(&target, nullptr, 0, 0, 0, 0), E_FAIL_CODE);
}

// An unscaled copy, at every offset on and off both pictures, gives the
// nearest-pixel rule's result: each target pixel takes the source pixel at
// the same offset when there is one, and is left alone otherwise.
TEST(StretchBlt, UnscaledCopiesLeaveOutWhatLiesOffEitherPicture) {
  TBitmap source(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) source.Set(x, y, static_cast<Pixel>(100 + 10 * y + x));
  for (const int x : {-6, -2, 0, 3, 7})
    for (const int sx : {-3, 0, 2, 6})
      for (const int y : {-2, 0, 2})
        for (const int sy : {-1, 0, 2}) {
          TSurface target(8, 4);
          target.Fill(7);
          {
            TDeviceContext dc(target);
            ASSERT_TRUE(dc.StretchBlt(x, y, 5, 3, source, sx, sy, 5, 3));
          }
          for (int ty = 0; ty < 4; ++ty)
            for (int tx = 0; tx < 8; ++tx) {
              const int fx = sx + tx - x, fy = sy + ty - y;
              const bool inside = tx >= x && tx < x + 5 && ty >= y && ty < y + 3 && fx >= 0 && fx < 5 && fy >= 0 &&
                                  fy < 3;
              ASSERT_EQ(target.At(tx, ty), inside ? source.At(fx, fy) : 7)
                  << x << "," << y << " from " << sx << "," << sy << " at " << tx << "," << ty;
            }
        }
}

// Copies gathered in a batch leave the page exactly as the same copies one by
// one: keyed and plain sources, crowds over one spot, parts of sheets, copies
// off every edge, on pages whose width is no multiple of 64.
TEST(BlitBatch, LeavesThePageAsTheCopiesOneByOne) {
  std::mt19937 rng(5);
  const auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<TSurface> sources;
  for (int n = 0; n < 6; ++n) {
    TSurface s(uniform(1, 90), uniform(1, 40));
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) s.Set(x, y, uniform(0, 3) == 0 ? Pixel{0xFFFF} : static_cast<Pixel>(rng()));
    if (n % 3 != 2) {
      ASSERT_EQ(s.SetColorKey(DDCKEY_SRCBLT, 0xFFFF, 0xFFFF), DD_OK);
    }
    sources.push_back(std::move(s));
  }
  for (const auto& [width, height] : {std::pair(640, 120), std::pair(200, 117), std::pair(67, 45)}) {
    SCOPED_TRACE(width);
    TSurface one(width, height), batched(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) one.Set(x, y, static_cast<Pixel>(x * 31 + y));
    batched = one;
    TBlitBatch batch;
    batch.Begin(batched);
    for (int n = 0; n < 3000; ++n) {
      const TSurface& src = sources[static_cast<std::size_t>(uniform(0, 5))];
      const bool crowd = uniform(0, 2) == 0;
      const int x = crowd ? 30 + uniform(0, 3) : uniform(-100, width + 10);
      const int y = crowd ? 20 : uniform(-50, height + 10);
      const TRect part = TRect::FromSize(uniform(-5, 20), uniform(-5, 10), uniform(0, 60), uniform(0, 30));
      const TRect* rect = uniform(0, 1) ? &part : nullptr;
      const std::uint32_t flags = uniform(0, 3) ? DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT : DDBLTFAST_WAIT;
      ASSERT_EQ(batch.Add(x, y, src, rect, flags), one.BltFast(x, y, src, rect, flags));
    }
    batch.Flush();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) ASSERT_EQ(batched.At(x, y), one.At(x, y)) << x << "," << y;
  }
  TSurface page(8, 8), lost(4, 4);
  lost.MarkLost();
  TBlitBatch batch;
  batch.Begin(page);
  EXPECT_EQ(batch.Add(0, 0, lost, nullptr, DDBLTFAST_WAIT), DDERR_SURFACELOST);
}

}  // namespace
}  // namespace hk

namespace hk {
namespace {

// A fill around a kept rectangle leaves exactly that rectangle (clipped to
// the surface) as it was and fills every other pixel.
TEST(SurfaceColorFillAround, FillsAllButTheKeptPart) {
  const TRect keeps[] = {{2, 3, 6, 7}, {-4, 2, 3, 20}, {0, 0, 10, 8}, {20, 20, 30, 30}, {5, 5, 5, 9}};
  // Both bytes alike and not: the two ways a fill is written.
  for (const Pixel fill : {Pixel{0x0F0F}, Pixel{0x1F3A}})
    for (const TRect& keep : keeps) {
      TSurface s(10, 8);
      s.Fill(0x1234);
      ASSERT_EQ(s.ColorFillAround(fill, keep), DD_OK);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
          const bool kept = x >= keep.Left && x < keep.Right && y >= keep.Top && y < keep.Bottom;
          ASSERT_EQ(s.At(x, y), kept ? 0x1234 : fill) << keep.Left << "," << keep.Top << " at " << x << "," << y;
        }
    }
  TSurface lost(4, 4);
  lost.MarkLost();
  EXPECT_EQ(lost.ColorFillAround(0, {0, 0, 1, 1}), DDERR_SURFACELOST);
}

}  // namespace
}  // namespace hk
