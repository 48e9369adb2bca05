// Block pictures of the texture sets. Every set has the same numbers at the
// same sizes, so a map can change its look by changing its set:
//   1 ground 64x32, 2 ground 32x32, 3 platform 96x16, 4 pillar 32x96,
//   5 wall 16x64, 6 crate 32x32, 7 fuel pad strip (8 frames of 32x19),
//   8 deadly strip (12 frames of 32x17), 9 platform 48x16, 10 block 64x64.
// A chopper rests on a block's top row, so every block is solid there.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "bmp_writer.h"
#include "gfx_palette.h"
#include "gfx_parts.h"

namespace hk::content {

namespace {

using Shades = std::array<Rgb, 4>;  // dark to light

// Noisy material: four shades picked by fractal noise.
void Material(Image& image, int x0, int y0, int w, int h, const Shades& s, double scale, std::uint32_t seed) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      // Hard steps between the shades keep the clean pixel-art look.
      const double q = std::clamp(FractalNoise(x / scale, y / scale, 3, seed) * 4.4 - 0.9, 0.0, 3.0);
      image.Set(x, y, s[static_cast<size_t>(std::lround(q))]);
    }
}

// Lit top and left edges, shaded bottom and right: a raised block.
void Bevel(Image& image, int x, int y, int w, int h, Rgb light, Rgb dark) {
  image.HLine(x, x + w - 1, y, light);
  image.VLine(x, y, y + h - 1, light);
  image.HLine(x + 1, x + w - 1, y + h - 1, dark);
  image.VLine(x + w - 1, y + 1, y + h - 1, dark);
}

struct TextureSet {
  Shades ground, top, stone, wood, trim;
  int style;  // 1 grass and earth, 2 steel works, 3 cave rock
};

const TextureSet kSets[] = {
    {{Rgb{70, 42, 30}, {104, 66, 42}, {134, 90, 56}, {160, 114, 72}},
     {pal::kGreenDark, pal::kGreen, pal::kGreenBright, pal::kGreenLight},
     {Rgb{74, 76, 88}, {104, 106, 118}, {136, 138, 148}, {168, 170, 178}},
     {Rgb{82, 48, 28}, {124, 78, 42}, {164, 112, 62}, {196, 146, 86}},
     {pal::kBrownDark, pal::kBrown, pal::kTan, pal::kSand},
     1},
    {{Rgb{44, 48, 60}, {66, 72, 88}, {90, 98, 116}, {118, 126, 144}},
     {pal::kInk, pal::kCharcoal, pal::kYellow, pal::kCream},
     {Rgb{50, 56, 70}, {76, 84, 102}, {106, 114, 132}, {144, 152, 168}},
     {Rgb{60, 70, 52}, {84, 98, 70}, {110, 126, 90}, {140, 156, 112}},
     {pal::kSteelDark, pal::kSteel, pal::kSteelLight, pal::kPale},
     2},
    {{Rgb{36, 30, 38}, {56, 46, 56}, {78, 66, 76}, {102, 88, 96}},
     {Rgb{60, 54, 70}, {90, 84, 104}, {122, 116, 138}, {150, 146, 166}},
     {Rgb{44, 40, 54}, {66, 60, 78}, {92, 86, 104}, {120, 114, 132}},
     {Rgb{30, 70, 80}, {40, 110, 120}, {80, 170, 176}, {150, 220, 220}},
     {Rgb{44, 40, 54}, {66, 60, 78}, {92, 86, 104}, {120, 114, 132}},
     3},
};

Image Ground(const TextureSet& s, int w, int h, std::uint32_t seed) {
  Image image(w, h);
  Material(image, 0, 0, w, h, s.ground, 7, seed);
  if (s.style == 1) {
    // Pebbles in the earth and a grass mat with blades hanging over the edge.
    Rng rng(seed);
    for (int i = 0; i < w * h / 90; ++i) {
      const int x = rng.Below(w), y = rng.Range(8, h - 2);
      image.FillRect(x, y, 2, 2, s.stone[2]);
      image.Set(x, y, s.stone[3]);
    }
    for (int x = 0; x < w; ++x) {
      const int hang = 4 + static_cast<int>(ValueNoise(x / 2.0, 0, seed) * 4);
      for (int y = 0; y < hang; ++y) image.Set(x, y, y == 0 ? s.top[3] : (y < 2 ? s.top[2] : (y < hang - 1 ? s.top[1] : s.top[0])));
    }
  } else if (s.style == 2) {
    // Riveted deck plates under a hazard-striped rim.
    for (int x = 0; x < w; x += 32) Bevel(image, x, 4, std::min(32, w - x), h - 4, s.ground[3], s.ground[0]);
    for (int x = 0; x < w; x += 32)
      for (int y : {7, h - 4}) {
        image.Set(x + 3, y, s.stone[3]);
        image.Set(x + 28, y, s.stone[3]);
      }
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < w; ++x) image.Set(x, y, ((x + y) / 4) % 2 ? s.top[2] : s.top[1]);
    image.HLine(0, w - 1, 0, s.top[3]);
  } else {
    // Rough rock under a pale, worn crust.
    for (int x = 0; x < w; ++x) {
      const int crust = 2 + static_cast<int>(ValueNoise(x / 3.0, 1, seed) * 3);
      for (int y = 0; y < crust; ++y) image.Set(x, y, y == 0 ? s.top[3] : s.top[2]);
      image.Set(x, crust, s.top[0]);
    }
  }
  return image;
}

Image Platform(const TextureSet& s, int w, int h, std::uint32_t seed) {
  Image image(w, h);
  if (s.style == 1) {
    // Planks on two dark beams.
    Material(image, 0, 0, w, h, s.wood, 5, seed);
    for (int x = 0; x < w; x += 16) image.VLine(x, 1, h - 4, s.wood[0]);
    image.HLine(0, w - 1, 0, s.wood[3]);
    image.FillRect(0, h - 3, w, 3, s.wood[0]);
    for (int x = 6; x < w; x += 16) image.Set(x, 3, s.stone[3]);
  } else if (s.style == 2) {
    // A girder: top and bottom chords with a zigzag web.
    image.FillRect(0, 0, w, 3, s.trim[2]);
    image.FillRect(0, h - 3, w, 3, s.trim[1]);
    image.HLine(0, w - 1, 0, s.trim[3]);
    image.HLine(0, w - 1, h - 1, s.trim[0]);
    for (int x = 0; x < w; x += 12) {
      image.Line(x, 3, x + 6, h - 4, s.trim[1]);
      image.Line(x + 1, 3, x + 7, h - 4, s.trim[2]);
      image.Line(x + 6, h - 4, x + 12, 3, s.trim[1]);
    }
    image.VLine(0, 0, h - 1, s.trim[0]);
    image.VLine(w - 1, 0, h - 1, s.trim[0]);
  } else {
    Material(image, 0, 0, w, h, s.stone, 4, seed);
    image.HLine(0, w - 1, 0, s.top[3]);
    image.HLine(0, w - 1, 1, s.top[2]);
    image.HLine(0, w - 1, h - 1, s.stone[0]);
    for (int x = 0; x < w; x += 24) image.VLine(x, 2, h - 1, s.stone[0]);
  }
  return image;
}

Image Pillar(const TextureSet& s, int w, int h, std::uint32_t seed) {
  Image image(w, h);
  if (s.style == 2) {
    Material(image, 0, 0, w, h, s.stone, 6, seed);
    image.FillRect(0, 0, w, 6, s.trim[2]);
    image.FillRect(0, h - 6, w, 6, s.trim[1]);
    image.HLine(0, w - 1, 0, s.trim[3]);
    for (int y = 10; y < h - 8; y += 16) {
      image.Set(4, y, s.trim[3]);
      image.Set(w - 5, y, s.trim[3]);
    }
    image.FillRect(w / 2 - 3, 8, 6, h - 16, s.stone[1]);
    image.VLine(w / 2 - 3, 8, h - 9, s.stone[3]);
    Bevel(image, 0, 0, w, h, s.trim[3], s.trim[0]);
    return image;
  }
  // Brick or stone courses, offset every other row.
  Material(image, 0, 0, w, h, s.stone, 5, seed);
  for (int y = 0; y < h; y += 8) {
    image.HLine(0, w - 1, y + 7, s.stone[0]);
    const int off = (y / 8) % 2 ? 8 : 0;
    for (int x = off; x < w; x += 16) image.VLine(x, y, y + 6, s.stone[0]);
    image.HLine(0, w - 1, y, s.stone[3]);
  }
  if (s.style == 1)
    for (int x = 0; x < w; ++x)  // moss on the cap
      for (int y = 0; y < 2 + static_cast<int>(ValueNoise(x / 2.0, 3, seed) * 3); ++y) image.Set(x, y, s.top[y == 0 ? 3 : 1]);
  else
    image.HLine(0, w - 1, 0, s.top[3]);
  image.VLine(0, 0, h - 1, s.stone[3]);
  image.VLine(w - 1, 0, h - 1, s.stone[0]);
  return image;
}

Image Wall(const TextureSet& s, int w, int h, std::uint32_t seed) {
  Image image(w, h);
  if (s.style == 1) {
    // A log post with rings of bark.
    Material(image, 0, 0, w, h, s.wood, 3, seed);
    for (int y = 5; y < h; y += 11) image.HLine(1, w - 2, y, s.wood[0]);
    image.VLine(2, 0, h - 1, s.wood[3]);
    image.VLine(w - 2, 0, h - 1, s.wood[0]);
    image.FillRect(0, 0, w, 3, s.wood[2]);
    image.HLine(0, w - 1, 0, s.wood[3]);
  } else if (s.style == 2) {
    // A pipe with flanges.
    for (int x = 0; x < w; ++x) {
      const double t = x / double(w - 1);
      const int i = std::clamp(static_cast<int>(3.4 - std::abs(t - 0.35) * 7), 0, 3);
      image.VLine(x, 0, h - 1, s.trim[i]);
    }
    for (int y : {0, h / 2 - 2, h - 4}) {
      image.FillRect(0, y, w, 4, s.trim[1]);
      image.HLine(0, w - 1, y, s.trim[3]);
    }
  } else {
    Material(image, 0, 0, w, h, s.stone, 3, seed);
    image.HLine(0, w - 1, 0, s.top[3]);
    image.VLine(0, 1, h - 1, s.stone[3]);
    image.VLine(w - 1, 1, h - 1, s.stone[0]);
  }
  return image;
}

Image Crate(const TextureSet& s, int w, int h, std::uint32_t seed) {
  Image image(w, h);
  if (s.style == 3) {
    // A boulder full of glowing ore.
    Material(image, 0, 0, w, h, s.stone, 4, seed);
    Rng rng(seed);
    for (int i = 0; i < 6; ++i) {
      const int x = rng.Range(4, w - 6), y = rng.Range(4, h - 6);
      image.FillPolygon({{x - 2.0, y + 3.0}, {x + 0.5, y - 3.0}, {x + 3.0, y + 3.0}}, s.wood[2]);
      image.Set(x, y - 1, s.wood[3]);
    }
    Bevel(image, 0, 0, w, h, s.top[3], s.stone[0]);
    return image;
  }
  const Shades& m = s.wood;
  Material(image, 0, 0, w, h, m, 4, seed);
  for (int y = 4; y < h - 4; y += 6) image.HLine(3, w - 4, y, m[1]);
  // Frame and a cross brace.
  image.FillRect(0, 0, w, 3, m[2]);
  image.FillRect(0, h - 3, w, 3, m[1]);
  image.FillRect(0, 0, 3, h, m[2]);
  image.FillRect(w - 3, 0, 3, h, m[1]);
  for (int i = 0; i < 3; ++i) image.Line(3 + i, 3, w - 4, h - 4 - i, m[3]);
  image.HLine(0, w - 1, 0, m[3]);
  image.FrameRect(0, 0, w, h, m[0]);
  image.HLine(1, w - 2, 0, m[3]);
  if (s.style == 2)
    for (int x : {1, w - 2})
      for (int y : {1, h - 2}) image.Set(x, y, s.trim[3]);
  return image;
}

Image BigBlock(const TextureSet& s, int w, int h, std::uint32_t seed) {
  Image image(w, h);
  if (s.style == 2) {
    // A machine housing with vents and a warning lamp.
    Material(image, 0, 0, w, h, s.stone, 8, seed);
    Bevel(image, 0, 0, w, h, s.trim[3], s.trim[0]);
    Bevel(image, 6, 6, w - 12, h - 12, s.stone[0], s.stone[3]);
    for (int y = 14; y < h - 14; y += 5) image.HLine(14, w - 15, y, s.stone[0]);
    image.FillRect(w - 14, 10, 4, 4, pal::kRedBright);
    image.HLine(0, w - 1, 0, s.trim[3]);
    return image;
  }
  Material(image, 0, 0, w, h, s.stone, 7, seed);
  // Two big cut stones.
  image.HLine(0, w - 1, h / 2, s.stone[0]);
  image.VLine(w / 2, 0, h / 2, s.stone[0]);
  image.VLine(w / 4, h / 2, h - 1, s.stone[0]);
  Bevel(image, 0, 0, w, h, s.stone[3], s.stone[0]);
  if (s.style == 1)
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < 2 + static_cast<int>(ValueNoise(x / 2.5, 5, seed) * 4); ++y)
        image.Set(x, y, s.top[y == 0 ? 3 : (y < 2 ? 2 : 1)]);
  else
    image.HLine(0, w - 1, 0, s.top[3]);
  return image;
}

// The refuelling pad, one 32x19 frame: a landing deck on top, a row of
// green lamps chasing along its front, and a fuel tank with its gauge filling.
Image FuelPadFrame(int frame) {
  Image image(32, 19);
  // Deck: the top row is where the skids rest.
  image.FillRect(0, 0, 32, 4, pal::kSteelLight);
  image.HLine(0, 31, 0, pal::kPale);
  for (int x = 0; x < 32; ++x) image.Set(x, 3, ((x / 3) % 2) ? pal::kYellow : pal::kInk);
  image.HLine(0, 31, 4, pal::kInk);
  // Lamp strip.
  image.FillRect(1, 5, 30, 4, pal::kCharcoal);
  for (int i = 0; i < 4; ++i) {
    const bool lit = (i == frame % 4) || frame >= 6 || (frame < 6 && i == (frame + 2) % 4 && frame % 2 == 0);
    const int x = 3 + i * 7;
    image.FillRect(x, 6, 4, 2, lit ? pal::kGreenLight : pal::kGreenDark);
    if (lit) image.Set(x + 1, 6, pal::kShine);
  }
  // Tank body.
  image.FillRect(3, 9, 26, 10, pal::kTeal);
  image.HLine(3, 28, 9, pal::kCyan);
  image.VLine(3, 9, 18, pal::kCyan);
  image.VLine(28, 9, 18, pal::kNavy);
  image.HLine(3, 28, 18, pal::kNavy);
  // A fuel drop, the sign every player knows.
  image.FillPolygon({{8.5, 10}, {11.5, 14.5}, {5.5, 14.5}}, pal::kYellow);
  image.FillCircle(8.5, 15, 3, pal::kYellow);
  image.Set(7, 14, pal::kCream);
  // Gauge filling up over the cycle.
  image.FillRect(17, 11, 9, 5, pal::kInk);
  const int level = 1 + frame;
  for (int i = 0; i < 8; ++i) image.VLine(18 + i, 12, 14, i < level ? (i < 6 ? pal::kGreenBright : pal::kYellow) : pal::kCharcoal);
  // Feet.
  image.FillRect(0, 9, 3, 10, pal::kSteelDark);
  image.FillRect(29, 9, 3, 10, pal::kSteelDark);
  return image;
}

// Electric spikes: a row of steel spikes on a hazard base with arcs jumping
// between the tips; the arcs change every frame.
Image ShockFrame(int frame, Rgb spike, Rgb spikeLight, Rgb arc, Rgb arcCore, std::uint32_t seed) {
  Image image(32, 17);
  for (int x = 0; x < 32; ++x)
    for (int y = 13; y < 17; ++y) image.Set(x, y, ((x + y) / 3) % 2 ? pal::kYellow : pal::kInk);
  for (int i = 0; i < 4; ++i) {
    const double cx = 4 + i * 8;
    image.FillPolygon({{cx - 3.5, 13}, {cx, 5}, {cx + 3.5, 13}}, spike);
    image.FillPolygon({{cx - 2, 13}, {cx, 6}, {cx, 13}}, spikeLight);
    image.Set(static_cast<int>(cx), 5, pal::kInk);
  }
  Rng rng(seed + 97u * static_cast<unsigned>(frame));
  const int arcs = 1 + rng.Below(3);
  for (int a = 0; a < arcs; ++a) {
    const int from = rng.Below(3);
    int x = 4 + from * 8, y = 5;
    const int to = 4 + (from + 1) * 8;
    while (x < to) {
      const int nx = std::min(to, x + rng.Range(1, 3));
      const int ny = std::clamp(y + rng.Range(-2, 2), 0, 6);
      image.Line(x, y, nx, ny, arc);
      image.Set(x, y, arcCore);
      x = nx;
      y = ny;
    }
  }
  // A spark flying off now and then.
  for (int i = 0; i < 2; ++i)
    if (rng.Below(2)) image.Set(rng.Below(32), rng.Below(5), arcCore);
  return image;
}

// Flames licking out of a grate; the flame heights repeat every 12 frames.
Image FireFrame(int frame) {
  Image image(32, 17);
  const double phase = frame * 6.283185307179586 / 12;
  for (int x = 0; x < 32; ++x) {
    const double h = 6 + 3.0 * std::sin(x * 0.7 + phase) + 2.0 * std::sin(x * 1.9 - 2 * phase) +
                     1.5 * std::sin(x * 0.31 + 3 * phase);
    const int top = std::clamp(12 - static_cast<int>(std::lround(h)), 0, 11);
    for (int y = top; y < 13; ++y) {
      const double t = double(y - top) / std::max(1, 13 - top);
      Rgb c = t < 0.25 ? pal::kRedBright : (t < 0.5 ? pal::kOrange : (t < 0.8 ? pal::kYellow : pal::kCream));
      if (y == top) c = pal::kEmber;
      image.Set(x, y, c);
    }
  }
  // Embers rising.
  for (int i = 0; i < 3; ++i) {
    const int x = (i * 11 + frame * 3) % 32, y = 8 - ((frame + i * 4) % 12) * 8 / 12;
    image.Set(x, y, pal::kYellow);
  }
  // The grate.
  image.FillRect(0, 13, 32, 4, pal::kCharcoal);
  for (int x = 1; x < 32; x += 4) image.FillRect(x, 13, 2, 3, pal::kSteelDark);
  image.HLine(0, 31, 13, pal::kSteel);
  image.HLine(0, 31, 16, pal::kInk);
  return image;
}

Image Strip(int frames, int w, int h, auto frameOf) {
  Image strip(frames * w, h);
  for (int f = 0; f < frames; ++f) strip.Paste(frameOf(f), f * w, 0);
  return strip;
}

}  // namespace

void WriteTextures(const std::filesystem::path& data) {
  for (int set = 1; set <= 3; ++set) {
    const TextureSet& s = kSets[set - 1];
    const auto dir = data / "Texture" / std::to_string(set);
    const std::uint32_t seed = 1000u * static_cast<unsigned>(set);
    WriteBmp(dir / "1.bmp", Ground(s, 64, 32, seed + 1));
    WriteBmp(dir / "2.bmp", Ground(s, 32, 32, seed + 2));
    WriteBmp(dir / "3.bmp", Platform(s, 96, 16, seed + 3));
    WriteBmp(dir / "4.bmp", Pillar(s, 32, 96, seed + 4));
    WriteBmp(dir / "5.bmp", Wall(s, 16, 64, seed + 5));
    WriteBmp(dir / "6.bmp", Crate(s, 32, 32, seed + 6));
    WriteBmp(dir / "7.bmp", Strip(8, 32, 19, FuelPadFrame));
    Image deadly;
    if (set == 1)
      deadly = Strip(12, 32, 17, [](int f) { return ShockFrame(f, pal::kSteel, pal::kSteelLight, pal::kCyan, pal::kShine, 81); });
    else if (set == 2)
      deadly = Strip(12, 32, 17, FireFrame);
    else
      deadly = Strip(12, 32, 17, [](int f) { return ShockFrame(f, pal::kPurple, pal::kMagenta, pal::kMagenta, pal::kRedLight, 83); });
    WriteBmp(dir / "8.bmp", deadly);
    WriteBmp(dir / "9.bmp", Platform(s, 48, 16, seed + 9));
    WriteBmp(dir / "10.bmp", BigBlock(s, 64, 64, seed + 10));
  }
}

}  // namespace hk::content
