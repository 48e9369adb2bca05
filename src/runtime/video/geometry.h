// Small value types for screen geometry: points, sizes and rectangles whose
// right and bottom edges are exclusive, as the game's rectangle rules expect.
#pragma once
#include <algorithm>

namespace hk {

// The screen the game draws on: one mode, 640 x 480 at 16 bits.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

struct TPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int w = 0;
  int h = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  static constexpr TRect FromSize(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  // Whether the point lies inside (the right and bottom edges outside).
  constexpr bool Contains(TPoint p) const { return p.x >= Left && p.x < Right && p.y >= Top && p.y < Bottom; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// The overlap of two rectangles; false (and an all-zero rectangle) when they
// share no pixel, as the platform's rectangle intersection reports it.
constexpr bool IntersectRect(TRect& out, const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  if (a.IsEmpty() || b.IsEmpty() || r.IsEmpty()) {
    out = TRect{};
    return false;
  }
  out = r;
  return true;
}

}  // namespace hk
