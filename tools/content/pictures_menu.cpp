// The menu's pictures: the animated title, the three buttons, the banner,
// the pointer and the team's logo. The menu is drawn on black.
#include <algorithm>
#include <cmath>
#include <string>

#include "bmp_writer.h"
#include "content.h"
#include "gfx_chopper.h"
#include "gfx_palette.h"
#include "gfx_parts.h"
#include "jpeg_writer.h"

namespace hk::content {

namespace {

constexpr int kTitleW = 460, kTitleH = 172, kTitleFrames = 4;

// Grows a mask by one pixel in the eight directions.
TextMask Dilate(const TextMask& m, int by) {
  TextMask out;
  out.width = m.width + 2 * by;
  out.height = m.height + 2 * by;
  out.coverage.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      bool on = false;
      for (int dy = -by; dy <= by && !on; ++dy)
        for (int dx = -by; dx <= by && !on; ++dx) on = m.At(x - by + dx, y - by + dy) != 0;
      out.coverage[static_cast<size_t>(y) * out.width + x] = on ? 255 : 0;
    }
  return out;
}

// One title frame: the word in banded gold with a deep extrusion, a shine
// sweeping across it from frame to frame, and the two rival choppers below.
Image TitleFrame(const TextMask& word, int frame) {
  Image image(kTitleW, kTitleH);
  const int wx = (kTitleW - word.width - 6) / 2, wy = 10;
  const TextMask edge = Dilate(word, 2);
  // Extrusion: the word stacked down and right in darkening reds.
  for (int d = 7; d >= 1; --d)
    Paint(image, edge, wx - 2 + d, wy - 2 + d, [&](int, int) { return d > 4 ? pal::kRedDark : pal::kEmber; });
  Paint(image, edge, wx - 2, wy - 2, [](int, int) { return pal::kRedDark; });
  const Rgb bands[] = {pal::kCream, pal::kYellow, pal::kYellow, pal::kOrange, pal::kOrange, pal::kRedBright};
  const double sweep = (frame + 0.5) * (word.width + word.height * 0.6) / kTitleFrames;
  Paint(image, word, wx, wy, [&](int x, int y) {
    const double t = double(y) / word.height;
    Rgb c = bands[std::min(5, static_cast<int>(t * 6))];
    // A slanted stripe of light that travels across the letters.
    const double s = x + y * 0.6 - sweep;
    if (std::abs(s) < 9) c = std::abs(s) < 4 ? pal::kShine : Mix(c, pal::kShine, 0.6);
    if (y == 0 || (word.At(x, y - 1) == 0)) c = Mix(c, pal::kShine, 0.5);  // lit top edges
    return c;
  });
  // Glints popping on the letters, one place per frame.
  static constexpr int kGlint[kTitleFrames][2] = {{40, 12}, {180, 40}, {300, 10}, {390, 44}};
  const int gx = wx + kGlint[frame][0] * word.width / 430, gy = wy + kGlint[frame][1];
  for (int i = -3; i <= 3; ++i) {
    image.Set(gx + i, gy, pal::kShine);
    image.Set(gx, gy + i, pal::kShine);
  }
  // The duel: green facing right on the left, red facing left on the right,
  // rotors turning with the title's frames.
  const Image green = DrawChopper(GreenChopper(), ChopperPose::Hover, frame).Scaled(2);
  const Image red = DrawChopper(RedChopper(), ChopperPose::Hover, (frame + 2) % 4).Scaled(2).FlippedX();
  const int bob = frame == 1 || frame == 2 ? 1 : 0;
  image.Blit(green, 24, 118 - bob, kKeyWhite);
  image.Blit(red, kTitleW - 24 - red.Width(), 117 + bob, kKeyWhite);
  return image;
}

Image Title(Lettering& letters) {
  TextMask word = letters.Render("DejaVuSansCondensed-Bold.ttf", 80, "HOVERKIN");
  word.Trim();
  TextMask tag = letters.Render("DejaVuSans-Bold.ttf", 15, "ДУЭЛЬ ВЕРТОЛЁТОВ");
  tag.Trim();
  Image sheet(kTitleW, kTitleH * kTitleFrames);
  for (int f = 0; f < kTitleFrames; ++f) {
    Image frame = TitleFrame(word, f);
    Paint(frame, tag, (kTitleW - tag.width) / 2, 134, [](int, int) { return pal::kSky; });
    sheet.Paste(frame, 0, f * kTitleH);
  }
  return sheet;
}

// A two-frame button: a steel plate with its label, then the same plate lit.
Image Button(Lettering& letters, const std::string& label, int w, int h) {
  TextMask text = letters.Render("DejaVuSans-Bold.ttf", 22, label);
  text.Trim();
  Image sheet(w, h * 2, kKeyBlack);
  for (int lit = 0; lit < 2; ++lit) {
    Image plate(w, h, kKeyBlack);
    const int m = 3;  // margin left around the plate
    const Rgb rim = lit ? pal::kYellow : pal::kSteel;
    const Rgb face = lit ? pal::kBlue : pal::kNavy;
    const Rgb faceLow = lit ? Rgb{36, 62, 124} : Rgb{20, 24, 52};
    // Rounded plate: clipped corners.
    plate.FillRect(m + 2, m, w - 2 * m - 4, h - 2 * m, rim);
    plate.FillRect(m, m + 2, w - 2 * m, h - 2 * m - 4, rim);
    plate.FillRect(m + 1, m + 1, w - 2 * m - 2, h - 2 * m - 2, rim);
    plate.FillRect(m + 2, m + 2, w - 2 * m - 4, h - 2 * m - 4, face);
    plate.FillRect(m + 2, m + (h - 2 * m) / 2, w - 2 * m - 4, (h - 2 * m) / 2 - 2, faceLow);
    plate.HLine(m + 3, w - m - 4, m + 2, lit ? pal::kSky : pal::kBlue);
    const int tx = (w - text.width) / 2, ty = (h - text.height) / 2;
    Paint(plate, text, tx + 1, ty + 2, [](int, int) { return pal::kInk; });
    Paint(plate, text, tx, ty, [&](int, int y) {
      if (lit) return y < text.height / 2 ? pal::kCream : pal::kYellow;
      return y < text.height / 2 ? pal::kPale : pal::kSteelLight;
    });
    if (lit) {  // small arrows pointing at the label
      for (int i = 0; i < 4; ++i) {
        plate.VLine(m + 6 + i, h / 2 - 3 + i, h / 2 + 3 - i, pal::kYellow);
        plate.VLine(w - m - 7 - i, h / 2 - 3 + i, h / 2 + 3 - i, pal::kYellow);
      }
    }
    sheet.Paste(plate, 0, lit * h);
  }
  return sheet;
}

// The settings screen's heading: the word in the title's banded gold on a
// steel plate with rivets, flanked by rotor marks.
Image SettingsTitle(Lettering& letters, const char* text) {
  TextMask word = letters.Render("DejaVuSansCondensed-Bold.ttf", 34, text);
  word.Trim();
  const int w = 360, h = 62;
  Image image(w, h, kKeyBlack);
  image.FillRect(4, 6, w - 8, h - 12, pal::kSteelDark);
  image.FillRect(6, 8, w - 12, h - 16, pal::kNavy);
  image.FillRect(6, h / 2, w - 12, h / 2 - 8, Rgb{20, 24, 52});
  image.HLine(7, w - 8, 8, pal::kBlue);
  image.FrameRect(4, 6, w - 8, h - 12, pal::kSteel);
  for (int x : {12, w - 14})
    for (int y : {13, h - 15}) image.FillRect(x, y, 2, 2, pal::kSteelLight);
  const int wx = (w - word.width) / 2, wy = (h - word.height) / 2;
  Paint(image, word, wx + 2, wy + 2, [](int, int) { return pal::kRedDark; });
  const Rgb bands[] = {pal::kCream, pal::kYellow, pal::kYellow, pal::kOrange, pal::kOrange, pal::kRedBright};
  Paint(image, word, wx, wy, [&](int, int y) { return bands[std::min(5, y * 6 / std::max(1, word.height))]; });
  // Rotor marks either side of the word.
  for (int side = 0; side < 2; ++side) {
    const int cx = side ? w - 34 : 34, cy = h / 2;
    image.HLine(cx - 14, cx + 14, cy - 8, pal::kSteelLight);
    image.FillRect(cx - 1, cy - 7, 3, 4, pal::kSteel);
    image.FillRect(cx - 7, cy - 3, 15, 9, side ? pal::kRedBright : pal::kGreen);
    image.Set(cx + (side ? -5 : 5), cy, pal::kSky);
  }
  return image;
}

Image Banner(Lettering& letters) {
  TextMask text = letters.Render("DejaVuSans.ttf", 12, "Hoverkin 1.0");
  text.Trim();
  Image banner(200, 24, kKeyRed);
  const int x = banner.Width() - text.width - 8, y = (banner.Height() - text.height) / 2;
  Paint(banner, text, x, y, [](int, int) { return pal::kSteelLight; });
  // A tiny rotor mark before the name.
  banner.HLine(x - 16, x - 5, y + 1, pal::kSteel);
  banner.FillRect(x - 12, y + 2, 4, 2, pal::kSteel);
  banner.FillRect(x - 14, y + 4, 8, 5, pal::kGreen);
  banner.HLine(x - 16, x - 8, y + 6, pal::kGreen);
  banner.Set(x - 7, y + 5, pal::kSky);
  return banner;
}

Image Cursor() {
  // Hot spot: the top-left pixel, the arrow's tip.
  return FromArt({"Kk............",
                  "KSk...........",
                  "KSSk..........",
                  "KSSSk.........",
                  "KSSSSk........",
                  "KSSSSSk.......",
                  "KSSSSSSk......",
                  "KSSSSSSSk.....",
                  "KSSSSSSSSk....",
                  "KSSSkSkkkkk...",
                  "KSSk.kSk......",
                  "KSk..kSSk.....",
                  "Kk....kkk....."},
                 {{'K', pal::kYellow}, {'k', pal::kOrange}, {'S', pal::kShine}}, kKeyRed);
}

// Our own mark: a rotor hub badge and the team's name on a dark plate.
Image Logo(Lettering& letters) {
  Image logo(160, 46, pal::kInk);
  for (int y = 0; y < 46; ++y) logo.HLine(0, 159, y, Mix(Rgb{30, 34, 58}, Rgb{14, 14, 24}, y / 45.0));
  logo.FrameRect(0, 0, 160, 46, pal::kSteelDark);
  logo.FrameRect(2, 2, 156, 42, Rgb{40, 46, 72});
  // Badge: a ring with three rotor blades.
  logo.FillCircle(24, 23, 17, pal::kOrange);
  logo.FillCircle(24, 23, 14, Rgb{30, 34, 58});
  for (int i = 0; i < 3; ++i) {
    const double a = i * 2.0943951 - 0.5;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(a + 0.35), sb = std::sin(a + 0.35);
    logo.FillPolygon({{24 + ca * 3, 23 + sa * 3}, {24 + ca * 13, 23 + sa * 13}, {24 + cb * 12, 23 + sb * 12}, {24 + cb * 3, 23 + sb * 3}},
                     pal::kYellow);
  }
  logo.FillCircle(24, 23, 3.5, pal::kCream);
  TextMask name = letters.Render("DejaVuSans-Bold.ttf", 17, "HOVERKIN", true);
  name.Trim();
  Paint(logo, name, 48, 9, [&](int, int y) { return y < name.height / 2 ? pal::kCream : pal::kYellow; });
  TextMask sub = letters.Render("DejaVuSans.ttf", 10, "T   E   A   M", true);
  sub.Trim();
  Paint(logo, sub, 48 + (name.width - sub.width) / 2, 31, [](int, int) { return pal::kSky; });
  return logo;
}

}  // namespace

std::vector<ContentFile> ModernMenuPictures(Lettering& letters) {
  // In both languages; the game shows the player's (an "_en" name for
  // English).
  return {{"\\Data\\Hud\\Settings.bmp", EncodeBmp(Button(letters, "НАСТРОЙКИ", 190, 47))},
          {"\\Data\\Hud\\SettingsTitle.bmp", EncodeBmp(SettingsTitle(letters, "НАСТРОЙКИ"))},
          {"\\Data\\Hud\\Settings_en.bmp", EncodeBmp(Button(letters, "SETTINGS", 190, 47))},
          {"\\Data\\Hud\\SettingsTitle_en.bmp", EncodeBmp(SettingsTitle(letters, "SETTINGS"))}};
}

std::vector<ContentFile> ModernFiles() {
  Lettering letters;
  return ModernMenuPictures(letters);
}

void WriteMenuPictures(const std::filesystem::path& data, Lettering& letters) {
  const auto hud = data / "Hud";
  WriteBmp(hud / "Name.bmp", Title(letters));
  WriteBmp(hud / "Game.bmp", Button(letters, "ИГРА", 108, 46));
  WriteBmp(hud / "Map.bmp", Button(letters, "КАРТА", 148, 50));
  WriteBmp(hud / "Exit.bmp", Button(letters, "ВЫХОД", 154, 47));
  // Beyond the classic three: the settings button and the settings screen's
  // heading, the very bytes the game carries built in.
  for (const ContentFile& file : ModernMenuPictures(letters)) WriteContentFile(data.parent_path(), file);
  WriteBmp(hud / "Banner.bmp", Banner(letters));
  WriteBmp(hud / "Cursor.bmp", Cursor());
  WriteJpeg(data / "Brenhold.jpg", Logo(letters));
}

}  // namespace hk::content
