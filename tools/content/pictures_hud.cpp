// The HUD icons of both players and the cheat-mode marker. They sit on the
// black HUD strip, so they carry light edges rather than dark outlines.
#include <algorithm>

#include "bmp_writer.h"
#include "gfx_palette.h"
#include "gfx_parts.h"

namespace hk::content {

namespace {

// Maps the letters of the art blocks to colours, and case matters: 'g' and 'G' are different inks.
// Only D, M, B and L come from the team; the others are shared, so steel, glass and flame look
// alike for both players.
std::vector<Ink> TeamInks(const Team& t) {
  return {{'D', t.dark},          {'M', t.main},       {'B', t.bright},     {'L', t.light},
          {'k', pal::kSteel},     {'s', pal::kSteelLight}, {'g', pal::kSky}, {'G', pal::kIce},
          {'y', pal::kYellow},    {'o', pal::kOrange}};
}

// Works on its own copy of the art. The four replacements run one after another, so no new colour
// may equal an old one still to be replaced, or those pixels would change twice.
Image Recolour(Image art, const Team& from, const Team& to) {
  art.Replace(from.dark, to.dark);
  art.Replace(from.main, to.main);
  art.Replace(from.bright, to.bright);
  art.Replace(from.light, to.light);
  return art;
}

// Each icon is drawn once in player 1's colours, facing right; player 2's
// copy is recoloured and, where it has a facing, turned to face left.
Image LivesArt() {
  return FromArt({".ssssssssssssssssssss.",
                  "..........kk..........",
                  "L........kssk.........",
                  "BL.....DMMMMMMMgg.....",
                  "BBDDDDMMBBBBBMMGGg....",
                  "BL....DMMMMMMMMMggg...",
                  "L......DMMMMMMMMMMM...",
                  "........DMMMMMMMMMk...",
                  ".........DDDDDDDDk....",
                  "..........k....k......",
                  "........kssssssssssk..",
                  "......................",
                  "......................",
                  "......................",
                  "......................",
                  "......................"},
                 TeamInks(TeamOf(1)));
}

Image FuelArt() {
  return FromArt({"...sss.........",
                  "..s...s........",
                  ".ssssssssss....",
                  "sLLLLLLLLLLs...",
                  "sLBBBBBBBBMs...",
                  "sLBMBBBBMBMs.y.",
                  "sLBBMBBMBBMs.y.",
                  "sLBBBMMBBBMsyyy",
                  "sLBBBMMBBBMsyoy",
                  "sLBBMBBMBBMs.y.",
                  "sLBMBBBBMBMs...",
                  "sLBBBBBBBBMs...",
                  "sMMMMMMMMMMs...",
                  ".ssssssssss....",
                  "...............",
                  "..............."},
                 TeamInks(TeamOf(1)));
}

Image RocketArt() {
  // The nose points right and the yellow and orange flame trails left, so this icon has to be
  // mirrored for player 2.
  return FromArt({"..........................",
                  ".....ss...................",
                  ".....sss..................",
                  "y....sBBBBBBBBBBBBBBBLL...",
                  "yyo.sBLLLLLLLLLLLLLLLBLLs.",
                  "yyyyoskMMMMMMMMMMMMMMMMMss",
                  "yyo.sDDDDDDDDDDDDDDDDDMMs.",
                  "y....sDDDDDDDDDDDDDDDDD...",
                  ".....sss..................",
                  ".....ss...................",
                  "..........................",
                  "..........................",
                  "..........................",
                  "..........................",
                  "..........................",
                  ".........................."},
                 TeamInks(TeamOf(1)));
}

Image ArmorArt() {
  // Drawn 17 rows high, one more than the 16 that OnNumberLine takes as its minimum, so the box
  // grows to fit.
  return FromArt({"sssssssssssssss",
                  "sLLLLLLBMMMMMMs",
                  "sLBBBBBBMMMMMDs",
                  "sLBBBBLBMMMMMDs",
                  "sLBBBLLLMMMMMDs",
                  "sLBBLLLLLMMMMDs",
                  "sLBBBLLLMMMMMDs",
                  "sLBBBBLBMMMMMDs",
                  "sLBBBBBBMMMMMDs",
                  ".sLBBBBBMMMMDs.",
                  ".sLBBBBBMMMMDs.",
                  "..sLBBBBMMMDs..",
                  "..sLBBBBMMMDs..",
                  "...sLBBBMMDs...",
                  "....sLBBMDs....",
                  ".....sLBDs.....",
                  "......sss......"},
                 TeamInks(TeamOf(1)));
}

Image BombsArt() {
  return FromArt({"..sssssss..",
                  "..sMMsMMs..",
                  "...sssss...",
                  "....sks....",
                  "...sDDDs...",
                  "..sDBBBDs..",
                  ".sDBLLBBDs.",
                  ".sDBLBBBDs.",
                  "sDBBBBBBBDs",
                  "sDBBBBBBBDs",
                  "sDyyyyyyyDs",
                  "sDBBBBBBBDs",
                  "sDMBBBBBMDs",
                  ".sDMMMMMDs.",
                  "..sDMMMDs..",
                  "...sDDDs...",
                  "....sss...."},
                 TeamInks(TeamOf(1)));
}

// Trims the blank rows and columns an art block was padded with.
Image Tight(const Image& art) {
  // The bounds start inside out, so the first inked pixel sets all four. At least one such pixel
  // is required: with none, the crop size would come out negative. LivesArt has ink in its first
  // 11 rows only and loses the other five.
  int left = art.Width(), right = -1, top = art.Height(), bottom = -1;
  for (int y = 0; y < art.Height(); ++y)
    for (int x = 0; x < art.Width(); ++x)
      if (art.At(x, y) != kKeyWhite) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return art.Crop(left, top, right - left + 1, bottom - top + 1);
}

// Centres an icon vertically in a box as high as the HUD's numbers, so the
// icon and its number share a middle line.
Image OnNumberLine(const Image& icon) {
  // Icons lower than 16 rows are padded: the 11 rows of the trimmed lives icon start at row 2,
  // leaving two blank rows above and three below. Taller icons keep their height. The two extra
  // columns give one blank column on each side.
  const int h = std::max(icon.Height(), 16);
  Image out(icon.Width() + 2, h);
  out.Blit(icon, 1, (h - icon.Height()) / 2, kKeyWhite);
  return out;
}

Image CheatMarker(Lettering& letters) {
  Image badge(56, 18, kKeyWhite);
  // The two overlapping rectangles cover all but the four corner pixels, which stay kKeyWhite and
  // round off the badge.
  badge.FillRect(1, 0, 54, 18, pal::kPurple);
  badge.FillRect(0, 1, 56, 16, pal::kPurple);
  badge.FrameRect(1, 1, 54, 16, pal::kMagenta);
  TextMask text = letters.Render("DejaVuSans-Bold.ttf", 12, "ЧИТЫ");
  // Must come before the position is worked out, so that the visible letters are centred and not
  // the blank margin around them.
  text.Trim();
  const int x = (56 - text.width) / 2, y = (18 - text.height) / 2;
  // The dark copy, one pixel right and down, goes first; painted second, it would cover the yellow
  // letters. The callbacks ignore the position, so each copy has a single flat colour.
  Paint(badge, text, x + 1, y + 1, [](int, int) { return pal::kInk; });
  Paint(badge, text, x, y, [](int, int) { return pal::kYellow; });
  return badge;
}

}  // namespace

void WriteHudPictures(const std::filesystem::path& data, Lettering& letters) {
  // `name` becomes the start of the file name exactly as spelled, and `faces` marks the icons that
  // point in a direction and need mirroring.
  struct Icon {
    const char* name;
    Image art;
    bool faces;
  };
  const Icon icons[] = {{"Lives", LivesArt(), true},
                        {"Fuel", FuelArt(), false},
                        {"Rokets", RocketArt(), true},
                        {"Armor", ArmorArt(), false},
                        {"Bombs", BombsArt(), false}};
  for (const Icon& icon : icons) {
    // Trimming comes before centring, because the blank rows in the art would otherwise count as
    // part of the icon and shift it off the middle line.
    const Image one = OnNumberLine(Tight(icon.art));
    // Player 2's icon is made from the finished one, so both have the same size. With equal
    // margins left and right, the mirrored icon stays centred too.
    Image two = Recolour(one, TeamOf(1), TeamOf(2));
    if (icon.faces) two = two.FlippedX();
    WriteBmp(data / (std::string(icon.name) + "1.bmp"), one);
    WriteBmp(data / (std::string(icon.name) + "2.bmp"), two);
  }
  WriteBmp(data / "Cheats.bmp", CheatMarker(letters));
}

}  // namespace hk::content
