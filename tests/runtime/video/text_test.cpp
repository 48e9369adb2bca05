// Text on pages: an opaque box exactly as large as the text, ink in the
// text colour, Cyrillic drawn.
#include <gtest/gtest.h>

#include "runtime/video/device_context.h"
#include "runtime/video/text.h"

namespace hk {
namespace {

TEST(TextOut, DrawsOnABoxExactlyAsLargeAsTheText) {
  TPixelCanvas page(200, 40, 0x1234);
  TDeviceContext dc(page);
  dc.SetBkColor(RGB(0, 0, 0));
  dc.SetTextColor(RGB(0, 145, 0));
  const std::string text = "Побед у игрока 1 - 12";
  ASSERT_TRUE(dc.TextOut(10, 5, text));
  const TSize box = TextExtent(text);
  ASSERT_GT(box.w, 100);
  ASSERT_GT(box.h, 10);

  int ink = 0, background = 0;
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x) {
      const bool inside = x >= 10 && x < 10 + box.w && y >= 5 && y < 5 + box.h;
      const Pixel p = page.At(x, y);
      if (!inside) {
        ASSERT_EQ(p, 0x1234) << "outside the box at " << x << "," << y;
      } else {
        ASSERT_TRUE(p == 0 || p == PixelFromColor(RGB(0, 145, 0))) << x << "," << y;
        ink += p != 0;
        background += p == 0;
      }
    }
  EXPECT_GT(ink, 50);
  EXPECT_GT(background, ink);
  // The box's edge columns are background, so the cell is whole.
  EXPECT_EQ(page.At(10 + box.w - 1, 5), 0);
}

TEST(TextOut, WiderTextGivesAWiderBoxAndClipsAtThePageEdge) {
  EXPECT_LT(TextExtent("1").w, TextExtent("12").w);
  EXPECT_EQ(TextExtent("").w, 0);
  TPixelCanvas page(20, 20, 7);
  TDeviceContext dc(page);
  dc.TextOut(15, 15, "65535");  // runs past the right and bottom edges without harm
  EXPECT_NE(page.At(19, 19), 7);
}

}  // namespace
}  // namespace hk
