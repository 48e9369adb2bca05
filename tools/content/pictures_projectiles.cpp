// Rockets, bombs and gun shots: the flight frames and the impact blasts.
#include "bmp_writer.h"
#include "gfx_effects.h"
#include "gfx_palette.h"
#include "gfx_parts.h"

namespace hk::content {

namespace {

// Draws the rocket, bomb and bullet pictures from small character maps plus a few pixels set per
// frame, and writes them as bitmaps. WriteProjectilePictures runs frames 0 to 3 through a flight
// and an impact function and pastes the results into one sheet, flight in the upper row and impact
// in the lower, so a column holds the same frame number of both. The character maps share this ink
// table, so changing a colour here recolours rockets, bombs and bullets together.
const std::vector<Ink> kShotInks = {
    {'k', pal::kInk},       {'P', pal::kPale},   {'S', pal::kSteelLight}, {'T', pal::kSteel},
    {'R', pal::kRedBright}, {'y', pal::kYellow}, {'o', pal::kOrange},     {'c', pal::kCream}};

// A rocket flying right; the flame behind it flickers from frame to frame.
Image RocketFlight(int frame) {
  Image image = FromArt({"......kkk.............",
                         "......kRRk............",
                         "......kkkkkkkkkkkkkk..",
                         ".....kPPPPPPPPRPPPPRk.",
                         ".....kSSSSSSSSRSSSSRRk",
                         "......kkkkkkkkkkkkkkk.",
                         "......kRRk............",
                         "......kkk............."},
                        kShotInks);
  static constexpr int kFlame[4] = {5, 3, 4, 2};
  // The flame fills columns 4 down to 5 - len, left of the hull that starts at column 5. Frame 1
  // has length 3: cream at 4, yellow at 3, orange at 2, with the lower row ending in ember
  // instead.
  const int len = kFlame[frame & 3];
  for (int i = 0; i < len; ++i) {
    const int x = 4 - i;
    const Rgb c = i == 0 ? pal::kCream : (i < len - 1 ? pal::kYellow : pal::kOrange);
    image.Set(x, 3, c);
    image.Set(x, 4, i + 1 < len ? c : pal::kEmber);
  }
  if (frame % 2 == 0) image.Set(4 - len, 3 + (frame / 2) % 2, pal::kOrange);
  return image;
}

// The frame indexes the tables without the mask used in flight, so it must stay within 0 to 3. The
// blast sits near the nose end of the cell.
Image RocketImpact(int frame) {
  static constexpr double kRadius[4] = {2.6, 3.6, 4.4, 1.9};
  static constexpr double kAge[4] = {0.05, 0.22, 0.48, 0.0};
  Image image(22, 8);
  PaintBlast(image, 17, 4, kRadius[frame], kAge[frame], 300u + static_cast<unsigned>(frame));
  return image;
}

Image BombFall(int frame) {
  // The fins flutter and the glint slides round as the bomb tumbles down.
  static constexpr const char* kFins[4] = {".k.k.k.", "..kkk..", ".k.k.k.", "k..k..k"};
  Image image = FromArt({kFins[frame & 3], "..kTk..", ".kSSSk.", "kSSSSTk", "kSSSSTk", ".kTTTk.", "..kkk.."},
                        kShotInks);
  // Column and row pairs; each one lands on the steel body, clear of the outline and of the yellow
  // pixel at 3, 4.
  static constexpr int kGlint[4][2] = {{2, 3}, {3, 2}, {4, 3}, {2, 4}};
  image.Set(kGlint[frame & 3][0], kGlint[frame & 3][1], pal::kPale);
  image.Set(3, 4, pal::kYellow);
  return image;
}

Image BombImpact(int frame) {
  static constexpr double kRadius[4] = {2.0, 3.0, 3.7, 2.4};
  static constexpr double kAge[4] = {0.05, 0.22, 0.45, 0.0};
  Image image(7, 7);
  PaintBlast(image, 3.5, 3.5, kRadius[frame], kAge[frame], 500u + static_cast<unsigned>(frame));
  return image;
}

}  // namespace

void WriteProjectilePictures(const std::filesystem::path& data) {
  Image right(88, 16), left(88, 16);
  for (int f = 0; f < 4; ++f) {
    const Image flight = RocketFlight(f), impact = RocketImpact(f);
    right.Paste(flight, f * 22, 0);
    right.Paste(impact, f * 22, 8);
    // Each frame is mirrored inside its own cell, not the sheet as a whole, so frame order still
    // runs left to right.
    left.Paste(flight.FlippedX(), f * 22, 0);
    left.Paste(impact.FlippedX(), f * 22, 8);
  }
  WriteBmp(data / "Rocket.bmp", right);
  WriteBmp(data / "Rocket2.bmp", left);

  Image bomb(28, 14);
  for (int f = 0; f < 4; ++f) {
    bomb.Paste(BombFall(f), f * 7, 0);
    // Cells are 7 by 7, so frame 3 starts at column 21 and ends flush with the 28 pixel sheet.
    bomb.Paste(BombImpact(f), f * 7, 7);
  }
  WriteBmp(data / "Bomb.bmp", bomb);

  // A tracer with a hot core, the same both ways since both guns fire it.
  WriteBmp(data / "Bullet.bmp", FromArt({".oyyo.", "yccccy", ".oyyo."}, kShotInks));
}

}  // namespace hk::content
