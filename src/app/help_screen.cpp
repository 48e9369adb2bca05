/*
 * Paints the help in one pass over the caller's page: a single y runs down through the player
 * headings, the key table and the general keys, while the title and closing hint hang from the
 * plate's edges. It keeps no state and flips nothing, so the caller shows the page, as
 * MatchComforts::Draw does.
 */
#include "app/help_screen.h"

#include <string>

#include "app/overlay_drawing.h"
#include "app/settings.h"
#include "runtime/video/text.h"

namespace hk {
namespace {

// Entry c labels settings.keys[p][c], so the order must stay that of the control bits in
// ControlPlayer; a swap here would put names beside the wrong keys.
constexpr Txt kControls[kControlCount] = {Txt::ControlRight, Txt::ControlDown, Txt::ControlUp,    Txt::ControlLeft,
                                          Txt::ControlGun,   Txt::ControlRocket, Txt::ControlBomb};
constexpr Txt kComforts[] = {Txt::HelpPause, Txt::HelpLeave, Txt::HelpMenu, Txt::HelpKeysInSettings};

// Light inks on a navy plate, each at least 6:1 against it.
constexpr Pixel kPlate = PixelFromRgb(24, 30, 64);
constexpr Pixel kRim = PixelFromRgb(110, 120, 150);
constexpr Pixel kTitle = PixelFromRgb(255, 236, 150);
constexpr Pixel kLabel = PixelFromRgb(150, 170, 210);
constexpr Pixel kValue = PixelFromRgb(230, 230, 240);
constexpr Pixel kPlayerInk[2] = {PixelFromRgb(80, 200, 90), PixelFromRgb(255, 120, 110)};

constexpr TRect kPanel = {90, 50, 550, 430};
constexpr int kLabelX = 120, kColumnX[2] = {280, 420};

}  // namespace

void DrawHelp(TPixelCanvas& page, const Settings& settings, Language lang) {
  // Darkening comes before the plate, which would otherwise be dimmed too; MatchComforts::Draw
  // skips its own darkening for this screen.
  DarkenCanvas(page);
  FillCanvasRect(page, kPanel, kPlate);
  FillCanvasRect(page, {kPanel.Left, kPanel.Top, kPanel.Right, kPanel.Top + 1}, kRim);
  FillCanvasRect(page, {kPanel.Left, kPanel.Bottom - 1, kPanel.Right, kPanel.Bottom}, kRim);
  FillCanvasRect(page, {kPanel.Left, kPanel.Top, kPanel.Left + 1, kPanel.Bottom}, kRim);
  FillCanvasRect(page, {kPanel.Right - 1, kPanel.Top, kPanel.Right, kPanel.Bottom}, kRim);
  DrawLargeTextCentered(page, 320, kPanel.Top + 12, Say(lang, Txt::HelpTitle), 2, kTitle);
  int y = kPanel.Top + 60;
  for (int p = 0; p < 2; ++p)
    DrawScreenText(page, kColumnX[p], y, Say(lang, p == 0 ? Txt::Player1 : Txt::Player2), kPlayerInk[p], kPlate);
  y += 24;
  for (std::size_t c = 0; c < kControlCount; ++c, y += 20) {
    DrawScreenText(page, kLabelX, y, Say(lang, kControls[c]), kLabel, kPlate);
    for (std::size_t p = 0; p < 2; ++p)
      DrawScreenText(page, kColumnX[p], y, KeyLabel(settings.keys[p][c], lang), kValue, kPlate);
  }
  // With the plate's top at 50, the seven rows start at 134 and leave y at 274, so these lines
  // stand at 288 to 348, above the hint at 404.
  y += 14;
  for (const Txt line : kComforts) {
    DrawScreenText(page, kLabelX, y, Say(lang, line), kValue, kPlate);
    y += 20;
  }
  DrawTextCentered(page, 320, kPanel.Bottom - 26, Say(lang, Txt::HelpClose), kTitle, kPlate);
}

}  // namespace hk
