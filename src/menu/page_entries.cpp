// The menu's entries that only the page has: the newest replay handed to the
// browser as a download, and a replay file chosen in the browser's file
// picker, which then plays as `hoverkin --replay` plays one. Both are the
// page's work (tools/web/page.js); the menu draws and walks them like its
// buttons. The browser opens its picker only inside the player's own key
// press or click: the web back end runs the menu's pass inside that event.
#include <emscripten.h>

#include <algorithm>

#include "app/tfrmdd.h"
#include "runtime/video/text.h"

namespace hk {
namespace {

struct PageEntry {
  MenuEntry entry;
  const char* label;
  int y;
};
// Left of the map and exit buttons, level with them, as wide as the
// settings button on the other side.
constexpr PageEntry kEntries[] = {
    {MenuEntry::DownloadReplay, "Скачать запись", 328},
    {MenuEntry::OpenReplay, "Открыть запись...", 381},
};
constexpr int kX = 24;
constexpr int kW = 190;
constexpr int kH = 34;
// The pointer's picture.
constexpr int kPointerW = 14;
constexpr int kPointerH = 13;

constexpr Pixel kPlate = PixelFromRgb(24, 30, 64);
constexpr Pixel kRim = PixelFromRgb(110, 120, 150);
constexpr Pixel kInk = PixelFromRgb(230, 230, 240);
constexpr Pixel kLitPlate = PixelFromRgb(36, 62, 124);
constexpr Pixel kLitRim = PixelFromRgb(255, 210, 60);
constexpr Pixel kLitInk = PixelFromRgb(255, 236, 150);

void Fill(TPixelCanvas& c, int x, int y, int w, int h, Pixel p) {
  const int x0 = std::max(0, x), x1 = std::min(c.Width(), x + w);
  for (int row = std::max(0, y); row < std::min(c.Height(), y + h); ++row)
    std::fill(c.Row(row) + x0, c.Row(row) + std::max(x0, x1), p);
}

}  // namespace

void DrawPageEntries(TfrmDD& form, TPixelCanvas& page) {
  for (const PageEntry& e : kEntries) {
    const bool lit = form.modernMenu.focus == e.entry;
    const Pixel plate = lit ? kLitPlate : kPlate;
    Fill(page, kX, e.y, kW, kH, lit ? kLitRim : kRim);
    Fill(page, kX + 1, e.y + 1, kW - 2, kH - 2, plate);
    const TSize size = TextExtent(e.label);
    DrawText(page, kX + (kW - size.w) / 2, e.y + (kH - size.h) / 2, e.label, lit ? kLitInk : kInk, plate);
  }
}

std::optional<MenuEntry> PageEntryAt(std::int32_t x, std::int32_t y) {
  for (const PageEntry& e : kEntries)
    if (x < kX + kW && x + kPointerW > kX && y < e.y + kH && y + kPointerH > e.y) return e.entry;
  return std::nullopt;
}

void PressPageEntry(TfrmDD& form, MenuEntry entry) {
  form.ResumeSound(form.ButtonSound);
  // Called inside the player's key or click when it came from one, so the
  // browser lets the page start a download or open its file picker.
  if (entry == MenuEntry::DownloadReplay)
    EM_ASM({ if (Module.hkDownloadReplay) Module.hkDownloadReplay(); });
  else if (entry == MenuEntry::OpenReplay)
    EM_ASM({ if (Module.hkOpenReplay) Module.hkOpenReplay(); });
}

}  // namespace hk
