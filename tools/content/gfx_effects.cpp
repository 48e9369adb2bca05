/*
 * Colours each pixel of a blast by turning its distance from the centre, a noise value and the age
 * into one heat number, and scatters debris as single pixels. The two painters share no state.
 * Noise and random draws hang on the seed, so equal arguments repeat the same shapes.
 */
#include "gfx_effects.h"

#include <algorithm>
#include <cmath>

#include "gfx_palette.h"

namespace hk::content {

void PaintBlast(Image& target, double cx, double cy, double radius, double age, std::uint32_t seed) {
  if (radius <= 0) return;
  const double scale = std::max(1.5, radius / 2.5);
  for (int y = 0; y < target.Height(); ++y)
    for (int x = 0; x < target.Width(); ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double d = std::sqrt(dx * dx + dy * dy) / radius;
      const double n = FractalNoise(x / scale, y / scale, 2, seed);
      // Noise of 0.7 adds 0.11, so the ball ends at 0.89 of its radius there; noise below 0.5 lets
      // it bulge outward.
      const double e = d + (n - 0.5) * 0.55;
      if (e > 1.0) continue;
      // Old smoke breaks up into a dither of holes.
      const double holes = FractalNoise(x / 2.0, y / 2.0, 2, seed ^ 0x5A5Au);
      // The threshold grows with age and with e, so smoke thins towards the rim: age 0.75 and e
      // 0.5 give 0.475.
      if (age > 0.5 && holes < (age - 0.5) * 1.7 + e * 0.3 - 0.1) continue;
      // At noise 0.5 a fresh blast runs from 0 in the centre (shine) to 0.85 at the rim (bright
      // red); at age 1 even the centre reaches 1.25, which is smoke.
      const double t = e * 0.85 + age * 1.25 + (n - 0.5) * 0.2;
      Rgb c;
      if (t < 0.25) c = pal::kShine;
      else if (t < 0.45) c = pal::kCream;
      else if (t < 0.65) c = pal::kYellow;
      else if (t < 0.85) c = pal::kOrange;
      else if (t < 1.05) c = pal::kRedBright;
      else if (t < 1.25) c = pal::kEmber;
      else if (t < 1.55) c = pal::kSmoke;
      else c = pal::kSmokeLight;
      if (t >= 1.25 && e < 0.6 && n > 0.62) c = pal::kCharcoal;  // dark core of the smoke
      target.Set(x, y, c);
    }
}

void PaintDebris(Image& target, double cx, double cy, double reach, double age, int count, std::uint32_t seed) {
  // Each piece takes its draws in a fixed order and none depends on age, so one seed with a
  // growing age moves the same pieces along their paths.
  Rng rng(seed);
  for (int i = 0; i < count; ++i) {
    const double angle = rng.Unit() * 6.283185307179586;
    const double speed = 0.5 + rng.Unit() * 0.5;
    const double r = reach * speed * age;
    const int x = static_cast<int>(std::lround(cx + std::cos(angle) * r));
    // Pieces fall as they fly.
    const int y = static_cast<int>(std::lround(cy + std::sin(angle) * r * 0.8 + age * age * reach * 0.5));
    const bool spark = rng.Below(3) != 0;
    const Rgb c = spark ? (age < 0.5 ? pal::kYellow : pal::kOrange) : pal::kCharcoal;
    target.Set(x, y, c);
  }
}

}  // namespace hk::content
