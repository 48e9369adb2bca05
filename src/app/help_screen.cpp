/*
 * Paints the help as a fixed panel over whatever the page already holds. DrawHelp darkens the
 * page, lays the plate and its rim, then moves y down through the player headings, one row per
 * control and the general key lines. The closing hint is placed from the panel's bottom instead.
 */
#include "app/help_screen.h"

#include <string>

#include "app/overlay_drawing.h"
#include "app/settings.h"
#include "runtime/video/text.h"

namespace hk {
namespace {

// Every word of the help screen, in one place.
struct HelpTexts {
  const char* title;
  const char* players[2];
  // In the order of settings.keys[p], because DrawHelp uses one index for both. Seven labels are
  // given below; a larger kControlCount would leave null pointers at the end.
  const char* controls[kControlCount];
  const char* comforts[4];
  const char* close;
};
constexpr HelpTexts kRussian = {
    "Помощь",
    {"Игрок 1", "Игрок 2"},
    {"Вправо", "Вниз", "Вверх", "Влево", "Пулемёт", "Ракета", "Бомба"},
    {"P, Pause или Start на пульте: пауза", "Esc: выйти в меню", "Меню: стрелки, Enter, Esc",
     "Клавиши меняются в настройках"},
    "F1 или Esc: закрыть",
};

// Light inks on a navy plate, each at least 6:1 against it.
constexpr Pixel kPlate = PixelFromRgb(24, 30, 64);
constexpr Pixel kRim = PixelFromRgb(110, 120, 150);
constexpr Pixel kTitle = PixelFromRgb(255, 236, 150);
constexpr Pixel kLabel = PixelFromRgb(150, 170, 210);
constexpr Pixel kValue = PixelFromRgb(230, 230, 240);
constexpr Pixel kPlayerInk[2] = {PixelFromRgb(80, 200, 90), PixelFromRgb(255, 120, 110)};

// Centred on x 320, the middle used for the title and the closing hint: (90 + 550) / 2.
constexpr TRect kPanel = {90, 50, 550, 430};
constexpr int kLabelX = 120, kColumnX[2] = {280, 420};

}  // namespace

void DrawHelp(TPixelCanvas& page, const Settings& settings) {
  const HelpTexts& t = kRussian;
  // MatchComforts::Draw skips its own darkening for the help, so the page is darkened once.
  DarkenCanvas(page);
  FillCanvasRect(page, kPanel, kPlate);
  FillCanvasRect(page, {kPanel.Left, kPanel.Top, kPanel.Right, kPanel.Top + 1}, kRim);
  FillCanvasRect(page, {kPanel.Left, kPanel.Bottom - 1, kPanel.Right, kPanel.Bottom}, kRim);
  FillCanvasRect(page, {kPanel.Left, kPanel.Top, kPanel.Left + 1, kPanel.Bottom}, kRim);
  FillCanvasRect(page, {kPanel.Right - 1, kPanel.Top, kPanel.Right, kPanel.Bottom}, kRim);
  DrawLargeTextCentered(page, 320, kPanel.Top + 12, t.title, 2, kTitle);
  // With seven controls the headings are at 110, the rows start at 134, the general lines at 288,
  // and the last of those at 348 stays clear of the hint at 404.
  int y = kPanel.Top + 60;
  for (int p = 0; p < 2; ++p) DrawScreenText(page, kColumnX[p], y, t.players[p], kPlayerInk[p], kPlate);
  y += 24;
  for (std::size_t c = 0; c < kControlCount; ++c, y += 20) {
    DrawScreenText(page, kLabelX, y, t.controls[c], kLabel, kPlate);
    for (std::size_t p = 0; p < 2; ++p)
      DrawScreenText(page, kColumnX[p], y, KeyLabel(settings.keys[p][c]), kValue, kPlate);
  }
  y += 14;
  for (const char* line : t.comforts) {
    DrawScreenText(page, kLabelX, y, line, kValue, kPlate);
    y += 20;
  }
  DrawTextCentered(page, 320, kPanel.Bottom - 26, t.close, kTitle, kPlate);
}

}  // namespace hk
