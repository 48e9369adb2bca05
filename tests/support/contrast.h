// The WCAG contrast ratio over a page: a text's ink against every pixel that
// touches its letters, as a legibility check over screenshots.
#pragma once
#include <algorithm>
#include <cmath>

#include "runtime/video/geometry.h"
#include "runtime/video/surface.h"

namespace hk::test {

// WCAG's relative luminance of a 5-6-5 pixel, its channels widened to 8 bits.
inline double Luminance(Pixel p) {
  auto channel = [](int value, int max) {
    const double c = value / static_cast<double>(max);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel((p >> 11) & 31, 31) + 0.7152 * channel((p >> 5) & 63, 63) + 0.0722 * channel(p & 31, 31);
}

inline double Contrast(Pixel a, Pixel b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The lowest ratio between the ink inside `rect` and the pixels that touch
// it (its eight neighbours that are not ink); 0 when no ink is there.
struct Sampled {
  double lowest = 0;
  int inkPixels = 0;
  Pixel worst = 0;
};
inline Sampled Sample(const TPixelCanvas& page, const TRect& rect, Pixel ink) {
  Sampled s{1e9, 0, 0};
  for (int y = std::max(0, rect.Top); y < std::min(page.Height(), rect.Bottom); ++y)
    for (int x = std::max(0, rect.Left); x < std::min(page.Width(), rect.Right); ++x) {
      if (page.At(x, y) != ink) continue;
      ++s.inkPixels;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= page.Width() || ny >= page.Height()) continue;
          const Pixel q = page.At(nx, ny);
          if (q == ink) continue;
          const double ratio = Contrast(ink, q);
          if (ratio < s.lowest) {
            s.lowest = ratio;
            s.worst = q;
          }
        }
    }
  if (s.inkPixels == 0) s.lowest = 0;
  return s;
}

}  // namespace hk::test
