// Drawing helpers for the generator's pixel art: an RGB picture with the
// handful of primitives the pictures and models are built from.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "runtime/split_mix.h"

namespace hk::content {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The transparent colours the game keys on.
inline constexpr Rgb kKeyWhite{255, 255, 255};
inline constexpr Rgb kKeyBlack{0, 0, 0};
inline constexpr Rgb kKeyRed{255, 0, 0};

// The 16-bit 5-6-5 value the game's surfaces give a colour.
constexpr std::uint16_t To565(Rgb c) {
  return static_cast<std::uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}
// True when two colours fall together on a 16-bit surface: a picture's visible
// pixels must never meet its key that way.
constexpr bool Same565(Rgb a, Rgb b) { return To565(a) == To565(b); }

// Linear mix: t = 0 gives a, t = 1 gives b.
Rgb Mix(Rgb a, Rgb b, double t);
// Scales the brightness (1 = unchanged), clamped to 0..255.
Rgb Shade(Rgb c, double f);

// Bayer 4x4 threshold in [0, 1): the ordered dither of the pixel-art look.
double Bayer4(int x, int y);
// Picks a or b at (x, y) so that a share t of the pixels shows b.
inline Rgb Dither(Rgb a, Rgb b, double t, int x, int y) { return t > Bayer4(x, y) ? b : a; }

// A fixed-seed generator (splitmix64): the same numbers on every run.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : rng_(seed) {}
  std::uint64_t Next();
  int Below(int n);                  // 0 .. n-1
  int Range(int lo, int hi);         // lo .. hi inclusive
  double Unit();                     // [0, 1)

 private:
  SplitMix64 rng_;
};

// Smooth value noise in [0, 1) on a lattice of the given cell size.
double ValueNoise(double x, double y, std::uint32_t seed);
// Sum of octaves of value noise, also in [0, 1).
double FractalNoise(double x, double y, int octaves, std::uint32_t seed);

class Image {
 public:
  Image() = default;
  Image(int width, int height, Rgb fill = kKeyWhite);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  Rgb At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // Writes are clipped, so shapes may run off the edges.
  void Set(int x, int y, Rgb c) {
    if (Inside(x, y)) pixels_[static_cast<size_t>(y) * width_ + x] = c;
  }

  void Fill(Rgb c);
  void FillRect(int x, int y, int w, int h, Rgb c);
  void FrameRect(int x, int y, int w, int h, Rgb c);
  void HLine(int x0, int x1, int y, Rgb c);
  void VLine(int x, int y0, int y1, Rgb c);
  void Line(int x0, int y0, int x1, int y1, Rgb c);
  void FillEllipse(double cx, double cy, double rx, double ry, Rgb c);
  void FillCircle(double cx, double cy, double r, Rgb c) { FillEllipse(cx, cy, r, r, c); }
  // Convex or concave polygon, filled by pixel centres (even-odd rule).
  void FillPolygon(const std::vector<std::pair<double, double>>& points, Rgb c);

  // Copies src's (sx, sy, w, h) to (dx, dy), leaving out pixels equal to key.
  void Blit(const Image& src, int sx, int sy, int w, int h, int dx, int dy, Rgb key);
  void Blit(const Image& src, int dx, int dy, Rgb key) {
    Blit(src, 0, 0, src.width_, src.height_, dx, dy, key);
  }
  // Copies the whole of src to (dx, dy), every pixel.
  void Paste(const Image& src, int dx, int dy);
  Image Crop(int x, int y, int w, int h, Rgb outside = kKeyWhite) const;
  Image FlippedX() const;
  // Replaces every pixel equal to from by to.
  void Replace(Rgb from, Rgb to);
  // Draws c on every key pixel that has a non-key 4-neighbour: a one-pixel outline.
  void Outline(Rgb key, Rgb c, bool diagonal = false);
  // Upscales by an integer factor without smoothing.
  Image Scaled(int factor) const;

  const std::vector<Rgb>& Pixels() const { return pixels_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<Rgb> pixels_;
};

// A picture drawn as text rows: each character is looked up in the legend,
// any character not in it (usually '.') is left as the key colour.
struct Ink {
  char symbol;
  Rgb colour;
};
Image FromArt(std::initializer_list<const char*> rows, const std::vector<Ink>& legend, Rgb key = kKeyWhite);

}  // namespace hk::content
