// The match backgrounds, 640x440 JPEG pictures behind the play field. They
// are kept soft and a little dim so that blocks and choppers stand out.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx_palette.h"
#include "gfx_parts.h"
#include "jpeg_writer.h"

namespace hk::content {

namespace {

constexpr int kW = 640, kH = 440;

// A vertical gradient through the given stops, in dithered bands.
void Sky(Image& image, const std::vector<Rgb>& stops, int top, int bottom) {
  // Needs at least two stops, since each row is mixed from a pair of neighbours. With four stops
  // there are 20 bands over three intervals, 6.67 in each. A row at t = 1.5 lies halfway between
  // stops 1 and 2: q is 3.33, so it dithers from mix 0.45 towards 0.6 with a share of 0.33.
  const int bands = static_cast<int>(stops.size()) * 5;
  for (int y = top; y < bottom; ++y) {
    const double t = double(y - top) / std::max(1, bottom - top - 1) * (stops.size() - 1);
    // On the last row t reaches the number of the last stop; the limit keeps i + 1 inside the
    // list. The max above avoids dividing by zero when the range is a single row.
    const int i = std::min(static_cast<int>(t), static_cast<int>(stops.size()) - 2);
    const double local = t - i;
    // Quantise into bands, then dither across each band's edge.
    const double q = local * bands / (stops.size() - 1);
    const double level = std::floor(q), frac = q - level;
    const Rgb a = Mix(stops[i], stops[i + 1], level / (bands / double(stops.size() - 1)));
    const Rgb b = Mix(stops[i], stops[i + 1], (level + 1) / (bands / double(stops.size() - 1)));
    for (int x = 0; x < image.Width(); ++x) image.Set(x, y, Dither(a, b, frac, x, y));
  }
}

// A soft pixel cloud: a heap of ellipses, lit from above, shaded beneath.
void Cloud(Image& image, Rng& rng, int cx, int cy, int size, Rgb light, Rgb mid, Rgb shadow) {
  struct Puff {
    double x, y, r;
  };
  std::vector<Puff> puffs;
  // Bigger clouds get more puffs: 6 for size 26, 9 for size 52. A puff shrinks with its distance
  // from the middle, to about 54 percent at the far ends, so the heap tapers.
  const int n = 4 + size / 10;
  for (int i = 0; i < n; ++i) {
    const double dx = (rng.Unit() - 0.5) * size * 2.2;
    const double r = size * (0.35 + rng.Unit() * 0.35) * (1.0 - std::abs(dx) / (size * 2.4));
    puffs.push_back({cx + dx, cy - r * 0.35, r});
  }
  // Each tone is drawn for all puffs before the next one. Finishing puff by puff would lay the
  // shadow of one over the lit top of another.
  for (const Puff& p : puffs) image.FillEllipse(p.x, p.y + 2, p.r, p.r * 0.62, shadow);
  for (const Puff& p : puffs) image.FillEllipse(p.x, p.y, p.r, p.r * 0.6, mid);
  for (const Puff& p : puffs) image.FillEllipse(p.x - p.r * 0.15, p.y - p.r * 0.18, p.r * 0.7, p.r * 0.38, light);
  // Flat base.
  image.FillRect(cx - size * 2, cy + 1, size * 4, size, kKeyWhite);
}

// Fills everything below a noisy ridge line with colour, with a lit rim.
void Ridge(Image& image, int base, double amplitude, double scale, std::uint32_t seed, Rgb fill, Rgb rim) {
  // Works column by column: a larger `scale` stretches the hills sideways, and a larger
  // `amplitude` lifts the peaks further above `base`. Since the fill reaches the bottom edge,
  // ridges must be drawn from far to near.
  for (int x = 0; x < image.Width(); ++x) {
    const double n = FractalNoise(x / scale, 0.5, 3, seed);
    const int top = base - static_cast<int>(std::lround(n * amplitude));
    for (int y = std::max(top, 0); y < image.Height(); ++y) image.Set(x, y, fill);
    image.Set(x, top, rim);
  }
}

Image SkyDay() {
  Image image(kW, kH);
  Sky(image, {{58, 104, 170}, {96, 150, 206}, {150, 192, 222}, {186, 210, 222}}, 0, kH);
  Rng rng(11);
  // Clouds are drawn onto a see-through layer so their flat bases can be cut.
  for (int i = 0; i < 8; ++i) {
    // Each cloud needs a fresh layer: the cut below its base is four sizes wide and would erase
    // parts of clouds already on a shared one. The blit leaves out kKeyWhite, so the cut area
    // shows the sky.
    Image layer(kW, kH);
    const int size = rng.Range(26, 52);
    Cloud(layer, rng, rng.Range(20, 620), rng.Range(50, 300), size, {222, 230, 236}, {196, 210, 224}, {156, 178, 206});
    image.Blit(layer, 0, 0, kKeyWhite);
  }
  Ridge(image, 400, 60, 90, 3, {120, 150, 176}, {138, 168, 190});
  Ridge(image, 425, 30, 50, 4, {104, 134, 150}, {122, 150, 164});
  return image;
}

Image Hills() {
  Image image(kW, kH);
  Sky(image, {{70, 56, 110}, {150, 86, 112}, {220, 140, 96}, {236, 190, 120}}, 0, 300);
  // Continues the last gradient colour below row 300, so no seam shows where a ridge dips low.
  image.FillRect(0, 300, kW, 140, {236, 190, 120});
  // A low sun behind the hills.
  image.FillCircle(430, 250, 46, {240, 200, 130});
  image.FillCircle(430, 250, 38, {242, 214, 150});
  // From far to near the bases sink from 290 to 410, the peaks flatten and the colours darken,
  // which gives the depth.
  Ridge(image, 290, 110, 160, 21, {150, 96, 120}, {170, 110, 130});
  Ridge(image, 330, 90, 110, 22, {110, 76, 110}, {134, 92, 124});
  Ridge(image, 370, 70, 80, 23, {76, 60, 94}, {96, 74, 110});
  Ridge(image, 410, 40, 60, 24, {52, 44, 74}, {66, 56, 90});
  return image;
}

Image CityDusk() {
  Image image(kW, kH);
  Sky(image, {{30, 28, 70}, {70, 48, 110}, {150, 72, 110}, {214, 116, 90}}, 0, kH);
  Rng rng(31);
  // Stars go in before the moon and the houses, which then cover them.
  for (int i = 0; i < 120; ++i) image.Set(rng.Below(kW), rng.Below(160), {200, 196, 220});
  image.FillCircle(120, 80, 20, {232, 222, 196});
  // A disc in a sky-like colour, shifted 8 right and 6 up, bites into the moon and leaves a
  // crescent.
  image.FillCircle(128, 74, 18, Mix({30, 28, 70}, {70, 48, 110}, 0.4));
  // `lo` and `hi` bound the height of the houses, and `lit` is the chance that a window is lit.
  // The rows run from far to near, getting lower, darker and more brightly lit.
  struct Layer {
    int base, lo, hi;
    Rgb body, window;
    double lit;
  };
  const Layer layers[] = {{440, 140, 260, {92, 56, 100}, {150, 96, 120}, 0.15},
                          {440, 70, 190, {58, 38, 76}, {226, 180, 96}, 0.22},
                          {440, 30, 110, {34, 26, 52}, {240, 200, 110}, 0.3}};
  for (const Layer& l : layers) {
    // Starts left of the picture so that the first house may be cut by the edge.
    int x = -rng.Range(0, 30);
    while (x < kW) {
      const int w = rng.Range(30, 70), h = rng.Range(l.lo, l.hi);
      const int top = l.base - h;
      image.FillRect(x, top, w, h, l.body);
      if (rng.Below(3) == 0) image.FillRect(x + w / 2 - 1, top - 12, 2, 12, l.body);  // antenna
      if (rng.Below(4) == 0) image.FillRect(x + 4, top - 6, w - 8, 6, l.body);        // roof block
      // Windows sit on a grid of 6 by 8 pixels; unlit ones are simply not drawn. A house 30 wide
      // has four columns, at offsets 4, 10, 16 and 22.
      for (int wy = top + 6; wy < l.base - 6; wy += 8)
        for (int wx = x + 4; wx < x + w - 5; wx += 6)
          if (rng.Unit() < l.lit) image.FillRect(wx, wy, 3, 4, l.window);
      x += w + rng.Range(0, 10);
    }
  }
  return image;
}

Image Cave() {
  Image image(kW, kH);
  const Rgb shades[] = {{30, 24, 28}, {46, 36, 40}, {62, 48, 50}, {80, 62, 60}};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double n = FractalNoise(x / 48.0, y / 40.0, 4, 41);
      // A dim glow in the middle distance keeps the field readable.
      const double dx = (x - 320) / 330.0, dy = (y - 250) / 260.0;
      // Adds up to 0.35 at (320, 250), fading to nothing on an ellipse of radii 330 and 260. The
      // max keeps the corners from being darkened.
      n += 0.35 * std::max(0.0, 1.0 - (dx * dx + dy * dy));
      // The upper limit of 2.999 keeps i at 2 or less, so shades[i + 1] exists. For n = 0.8, q is
      // 1.66: shade 1 dithered towards shade 2 with a share of 0.66.
      const double q = std::clamp(n * 3.2 - 0.9, 0.0, 2.999);
      const int i = static_cast<int>(q);
      image.Set(x, y, Dither(shades[i], shades[i + 1], q - i, x, y));
    }
  Rng rng(43);
  // Stalactites and stalagmites, darker than the wall behind them.
  for (int i = 0; i < 26; ++i) {
    const double x = rng.Range(0, kW), w = rng.Range(6, 20), h = rng.Range(20, 90);
    // Tapers from twice w at the ceiling to a tip two pixels wide; the narrow lighter sliver after
    // it marks the lit left side.
    image.FillPolygon({{x - w, 0}, {x + w, 0}, {x + 1, h}, {x - 1, h}}, {26, 20, 24});
    image.FillPolygon({{x - w * 0.6, 0}, {x - w * 0.2, 0}, {x - 0.5, h * 0.8}}, {54, 42, 44});
  }
  for (int i = 0; i < 14; ++i) {
    const double x = rng.Range(0, kW), w = rng.Range(8, 22), h = rng.Range(20, 70);
    image.FillPolygon({{x - w, kH}, {x + w, kH}, {x + 1, kH - h}, {x - 1, kH - h}}, {34, 26, 30});
  }
  // A few glowing crystals.
  for (int i = 0; i < 12; ++i) {
    const int x = rng.Range(10, kW - 10), y = rng.Range(60, kH - 20);
    image.FillPolygon({{x - 3.0, y + 6.0}, {x + 0.0, y - 6.0}, {x + 3.0, y + 6.0}}, {60, 130, 140});
    image.Set(x, y - 2, {140, 220, 220});
  }
  return image;
}

Image Canyon() {
  Image image(kW, kH);
  Sky(image, {{96, 120, 176}, {190, 160, 150}, {232, 176, 116}}, 0, 330);
  image.FillRect(0, 330, kW, 110, {232, 176, 116});
  Rng rng(51);
  // Flat-topped mesas in two distances.
  const struct {
    int count, lo, hi;
    Rgb face, top, shade;
  } rows[] = {{5, 120, 190, {196, 128, 96}, {214, 150, 110}, {170, 104, 84}},
              {4, 60, 130, {150, 82, 64}, {176, 104, 76}, {122, 64, 54}}};
  for (const auto& r : rows)
    for (int i = 0; i < r.count; ++i) {
      const int cx = rng.Range(0, kW), w = rng.Range(60, 160), h = rng.Range(r.lo, r.hi);
      const int top = kH - h;
      image.FillPolygon({{cx - w / 2.0, double(top)}, {cx + w / 2.0, double(top)}, {cx + w / 2.0 + 18, double(kH)},
                         {cx - w / 2.0 - 18, double(kH)}},
                        r.face);
      image.FillRect(cx - w / 2, top, w, 3, r.top);
      // The left end follows the slope, which widens by 18 pixels over the full height: halfway
      // down a mesa 100 high it is 9 pixels out. Multiplying before the integer division keeps
      // that offset from dropping to zero.
      for (int s = top + 12; s < kH; s += 14) image.HLine(cx - w / 2 - (s - top) * 18 / h, cx + w / 2, s, r.shade);
    }
  // Drawn last, so the ground covers the feet of all the mesas.
  image.FillRect(0, 425, kW, 15, {170, 110, 80});
  return image;
}

Image NightSea() {
  Image image(kW, kH);
  Sky(image, {{12, 16, 40}, {26, 36, 78}, {52, 70, 120}}, 0, 330);
  Rng rng(61);
  for (int i = 0; i < 220; ++i) {
    const int x = rng.Below(kW), y = rng.Below(300);
    image.Set(x, y, rng.Below(5) == 0 ? Rgb{220, 220, 236} : Rgb{140, 150, 190});
  }
  image.FillCircle(500, 90, 26, {226, 228, 210});
  image.FillCircle(492, 84, 6, {200, 204, 190});
  image.FillCircle(510, 100, 4, {204, 206, 192});
  // This fills down to the bottom edge, but the sea repaints every row from 330 on, so only the
  // coast above the horizon remains.
  Ridge(image, 330, 40, 120, 62, {24, 30, 56}, {40, 50, 84});
  for (int y = 330; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Noise that changes ten times faster down than across gives flat streaks, which read as
      // waves.
      const double n = ValueNoise(x / 30.0, y / 3.0, 63);
      Rgb c = Mix({20, 30, 64}, {12, 18, 44}, (y - 330) / 110.0);
      if (n > 0.78) c = {54, 70, 120};
      // The centre column 500 is the moon's and must move with it. The half-width shrinks from 30
      // at the horizon to 17 at the bottom, and the test comes after the waves so that the path
      // wins.
      if (std::abs(x - 500) < 30 - (y - 330) / 8 && n > 0.6) c = {170, 170, 160};  // moon path
      image.Set(x, y, c);
    }
  return image;
}

}  // namespace

void WriteBackgrounds(const std::filesystem::path& data) {
  const auto dir = data / "Bkg";
  WriteJpeg(dir / "1.jpg", SkyDay());
  WriteJpeg(dir / "2.jpg", Hills());
  WriteJpeg(dir / "3.jpg", CityDusk());
  WriteJpeg(dir / "4.jpg", Cave());
  WriteJpeg(dir / "5.jpg", Canyon());
  WriteJpeg(dir / "6.jpg", NightSea());
}

}  // namespace hk::content
