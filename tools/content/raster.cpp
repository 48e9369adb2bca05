/*
 * Draws pictures in plain software on a grid of RGB pixels stored row by row, and supplies the
 * colour mixing and noise that go into them. Lines, ellipses, polygons and copies all come down to
 * single-pixel Set calls, while the plain fills and colour replacement write to the pixel array
 * directly. Noise is built in layers: an integer hash gives values at lattice points, those are
 * blended smoothly, and several scales are summed. It depends only on coordinates and seed, so the
 * same arguments give the same texture.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace hk::content {

namespace {

std::uint8_t Clamp8(double v) {
  // Rounds before clamping, so 254.6 becomes 255 and -3.2 becomes 0 instead of wrapping in the
  // narrowing cast.
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  std::uint32_t h = seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(x) * 0x85EBCA77u ^
                    static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

double Lattice(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  // The low 24 bits over 2^24 give a value from 0 up to but not including 1.
  return (Hash(x, y, seed) & 0xFFFFFF) / double(0x1000000);
}

// The slope is zero at 0 and 1, so neighbouring noise cells meet without a visible crease.
double Smooth(double t) { return t * t * (3 - 2 * t); }

}  // namespace

Rgb Mix(Rgb a, Rgb b, double t) {
  return {Clamp8(a.r + (b.r - a.r) * t), Clamp8(a.g + (b.g - a.g) * t), Clamp8(a.b + (b.b - a.b) * t)};
}

Rgb Shade(Rgb c, double f) { return {Clamp8(c.r * f), Clamp8(c.g * f), Clamp8(c.b * f)}; }

double Bayer4(int x, int y) {
  static constexpr int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // Thresholds run from 0.5/16 to 15.5/16, so 0 never passes one and 1 passes them all. The masks
  // repeat the matrix every four pixels, for negative coordinates too.
  return (kMatrix[y & 3][x & 3] + 0.5) / 16.0;
}

std::uint64_t Rng::Next() { return rng_.Next(); }

// For n of zero or less no number is drawn, so the later sequence is not shifted.
int Rng::Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

// Both ends are included: Range(1, 3) is 1 + Below(3), giving 1, 2 or 3.
int Rng::Range(int lo, int hi) { return lo + Below(hi - lo + 1); }

// Keeps the top 53 bits, as many as a double holds exactly, and scales by 2^-53, so the result
// stays below 1.
double Rng::Unit() { return (Next() >> 11) * (1.0 / 9007199254740992.0); }

double ValueNoise(double x, double y, std::uint32_t seed) {
  // Floor, not truncation, keeps the pattern continuous across zero: -0.25 lies in cell -1 at
  // offset 0.75.
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
  const double tx = Smooth(x - fx), ty = Smooth(y - fy);
  const double a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
  const double c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double FractalNoise(double x, double y, int octaves, std::uint32_t seed) {
  double sum = 0, amp = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    // Each octave gets its own seed, so the layers don't repeat one lattice at different scales.
    // Three octaves weigh 1, 0.5 and 0.25, and the sum is divided by 1.75.
    sum += ValueNoise(x, y, seed + 101u * static_cast<std::uint32_t>(i)) * amp;
    total += amp;
    amp *= 0.5;
    x *= 2;
    y *= 2;
  }
  return std::min(sum / total, 0.999999);
}

Image::Image(int width, int height, Rgb fill) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("picture size must be positive");
  pixels_.assign(static_cast<size_t>(width) * height, fill);
}

void Image::Fill(Rgb c) { std::fill(pixels_.begin(), pixels_.end(), c); }

void Image::FillRect(int x, int y, int w, int h, Rgb c) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, width_), y1 = std::min(y + h, height_);
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) pixels_[static_cast<size_t>(yy) * width_ + xx] = c;
}

void Image::FrameRect(int x, int y, int w, int h, Rgb c) {
  HLine(x, x + w - 1, y, c);
  HLine(x, x + w - 1, y + h - 1, c);
  VLine(x, y, y + h - 1, c);
  VLine(x + w - 1, y, y + h - 1, c);
}

void Image::HLine(int x0, int x1, int y, Rgb c) {
  if (x0 > x1) std::swap(x0, x1);
  for (int x = x0; x <= x1; ++x) Set(x, y, c);
}

void Image::VLine(int x, int y0, int y1, Rgb c) {
  if (y0 > y1) std::swap(y0, y1);
  for (int y = y0; y <= y1; ++y) Set(x, y, c);
}

// Bresenham's line with both ends drawn. From (0,0) to (3,1), err starts at 2 and the pixels are
// (0,0), (1,0), (2,1), (3,1).
void Image::Line(int x0, int y0, int x1, int y1, Rgb c) {
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Set(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    // Both tests must use the error from before either step, since one pass may move in x and y
    // together.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Image::FillEllipse(double cx, double cy, double rx, double ry, Rgb c) {
  if (rx <= 0 || ry <= 0) return;
  const int y0 = static_cast<int>(std::floor(cy - ry)), y1 = static_cast<int>(std::ceil(cy + ry));
  const int x0 = static_cast<int>(std::floor(cx - rx)), x1 = static_cast<int>(std::ceil(cx + rx));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // Tests pixel centres, so a circle of radius 1 around (2, 2) fills the 2x2 block of pixels 1
      // and 2.
      const double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
      if (nx * nx + ny * ny <= 1.0) Set(x, y, c);
    }
}

void Image::FillPolygon(const std::vector<std::pair<double, double>>& points, Rgb c) {
  if (points.size() < 3) return;
  double top = points[0].second, bottom = top;
  for (const auto& p : points) {
    top = std::min(top, p.second);
    bottom = std::max(bottom, p.second);
  }
  std::vector<double> crossings;
  for (int y = static_cast<int>(std::floor(top)); y <= static_cast<int>(std::ceil(bottom)); ++y) {
    const double py = y + 0.5;
    crossings.clear();
    for (size_t i = 0; i < points.size(); ++i) {
      const auto& a = points[i];
      const auto& b = points[(i + 1) % points.size()];
      // Counting only one end of each edge makes a vertex shared by two edges on the scanline
      // count once, and skips horizontal edges, which would divide by zero below.
      if ((a.second <= py && b.second > py) || (b.second <= py && a.second > py))
        crossings.push_back(a.first + (py - a.second) / (b.second - a.second) * (b.first - a.first));
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Fills pixels whose centres lie between the paired crossings: 2.3 and 5.5 give pixels 2 to
      // 5.
      const int xa = static_cast<int>(std::ceil(crossings[i] - 0.5));
      const int xb = static_cast<int>(std::floor(crossings[i + 1] - 0.5));
      for (int x = xa; x <= xb; ++x) Set(x, y, c);
    }
  }
}

void Image::Blit(const Image& src, int sx, int sy, int w, int h, int dx, int dy, Rgb key) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!src.Inside(sx + x, sy + y)) continue;
      const Rgb c = src.At(sx + x, sy + y);
      if (c != key) Set(dx + x, dy + y, c);
    }
}

// Copies every pixel with no transparent colour, unlike Blit.
void Image::Paste(const Image& src, int dx, int dy) {
  for (int y = 0; y < src.height_; ++y)
    for (int x = 0; x < src.width_; ++x) Set(dx + x, dy + y, src.At(x, y));
}

Image Image::Crop(int x, int y, int w, int h, Rgb outside) const {
  Image out(w, h, outside);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx)
      if (Inside(x + xx, y + yy)) out.Set(xx, yy, At(x + xx, y + yy));
  return out;
}

Image Image::FlippedX() const {
  Image out(width_, height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) out.Set(width_ - 1 - x, y, At(x, y));
  return out;
}

void Image::Replace(Rgb from, Rgb to) {
  for (auto& p : pixels_)
    if (p == from) p = to;
}

void Image::Outline(Rgb key, Rgb c, bool diagonal) {
  // Neighbours are read from this copy; otherwise freshly outlined pixels would count as shape and
  // the outline would spread.
  const Image before = *this;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      if (before.At(x, y) != key) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) {
          if ((dx == 0 && dy == 0) || (!diagonal && dx != 0 && dy != 0)) continue;
          if (before.Inside(x + dx, y + dy) && before.At(x + dx, y + dy) != key) edge = true;
        }
      if (edge) Set(x, y, c);
    }
}

Image Image::Scaled(int factor) const {
  // A factor below 1 makes the size non-positive, and the constructor throws.
  Image out(width_ * factor, height_ * factor);
  for (int y = 0; y < out.height_; ++y)
    for (int x = 0; x < out.width_; ++x) out.Set(x, y, At(x / factor, y / factor));
  return out;
}

// The longest row sets the width. Short rows and symbols absent from the legend keep the key
// colour, and if a symbol is listed twice the later entry wins.
Image FromArt(std::initializer_list<const char*> rows, const std::vector<Ink>& legend, Rgb key) {
  int width = 0;
  for (const char* row : rows) width = std::max(width, static_cast<int>(std::strlen(row)));
  Image out(width, static_cast<int>(rows.size()), key);
  int y = 0;
  for (const char* row : rows) {
    for (int x = 0; row[x] != '\0'; ++x)
      for (const Ink& ink : legend)
        if (ink.symbol == row[x]) out.Set(x, y, ink.colour);
    ++y;
  }
  return out;
}

}  // namespace hk::content
