/*
 * Draws text, filled rectangles and enlarged lettering onto a pixel canvas, and darkens a finished
 * picture. The text routines hand each non-empty string to one per-thread log, and its rectangle
 * and ink to another, when those are set. The logs belong to the caller and are held by bare
 * pointer, so a log must be unset before it is destroyed. Ordinary centred text passes through the
 * plain text routine and is logged there, while large text logs itself and paints through the
 * clipped fill.
 */
#include "app/overlay_drawing.h"

#include <algorithm>

#include "runtime/video/text.h"

namespace hk {
namespace {

thread_local std::vector<std::string>* overlayLog = nullptr;
thread_local std::vector<OverlayTextBox>* boxLog = nullptr;

void Note(std::string_view utf8) {
  if (overlayLog && !utf8.empty()) overlayLog->emplace_back(utf8);
}

void NoteBox(const TRect& rect, Pixel ink, std::string_view utf8) {
  if (boxLog && !utf8.empty()) boxLog->push_back({rect, ink, std::string(utf8)});
}

}  // namespace

void SetOverlayTextLog(std::vector<std::string>* log) { overlayLog = log; }
void SetOverlayBoxLog(std::vector<OverlayTextBox>* log) { boxLog = log; }

void DrawScreenText(TPixelCanvas& canvas, int x, int y, std::string_view utf8, Pixel ink, Pixel background) {
  Note(utf8);
  const TSize size = TextExtent(utf8);
  NoteBox({x, y, x + size.w, y + size.h}, ink, utf8);
  DrawText(canvas, x, y, utf8, ink, background);
}

void DarkenCanvas(TPixelCanvas& canvas) {
  // Each 5-6-5 channel shifted right by one, with the bit that would spill
  // into the next channel masked off.
  constexpr Pixel kKeep = 0x7BEF;
  if (boxLog) boxLog->clear();
  for (int y = 0; y < canvas.Height(); ++y) {
    Pixel* row = canvas.Row(y);
    // White shows the mask at work: 0xFFFF shifts to 0x7FFF, and clearing bits 10 and 4 gives
    // 0x7BEF.
    for (int x = 0; x < canvas.Width(); ++x) row[x] = static_cast<Pixel>((row[x] >> 1) & kKeep);
  }
}

void FillCanvasRect(TPixelCanvas& canvas, const TRect& rect, Pixel value) {
  const int left = std::max(0, rect.Left), right = std::min(canvas.Width(), rect.Right);
  const int top = std::max(0, rect.Top), bottom = std::min(canvas.Height(), rect.Bottom);
  // A rectangle wholly off one side gives right < left: from -20 to -5 it clips to 0 and -5.
  // Taking the larger as the end makes the range empty instead of reversed.
  for (int y = top; y < bottom; ++y) std::fill(canvas.Row(y) + left, canvas.Row(y) + std::max(left, right), value);
}

void DrawLargeTextCentered(TPixelCanvas& canvas, int centerX, int y, std::string_view utf8, int scale, Pixel ink) {
  Note(utf8);
  const TSize size = TextExtent(utf8);
  // Text without an extent has been noted by now, but it gets no box and no canvas.
  if (size.w <= 0 || size.h <= 0) return;
  // Drawn once at its own size on a background no letter uses, then copied
  // up pixel by pixel.
  const Pixel background = ink == 0 ? 1 : 0;
  TPixelCanvas small(size.w, size.h, background);
  DrawText(small, 0, 0, utf8, ink, background);
  // A text 50 wide at scale 3 around 320 starts at 320 - 75 = 245. The logged box covers the
  // letters without their rim.
  const int left = centerX - size.w * scale / 2;
  NoteBox({left, y, left + size.w * scale, y + size.h * scale}, ink, utf8);
  // Scale 3 gives a rim of 1 and scale 4 one of 2; scale 1 would round down to none without the
  // max.
  const int rim = std::max(1, scale / 2);
  const Pixel black = ink == 0 ? 1 : 0;
  // A cell's rim reaches into its neighbours, so in a single pass later rims would cover ink
  // already laid down.
  for (int pass = 0; pass < 2; ++pass)
    for (int sy = 0; sy < size.h; ++sy)
      for (int sx = 0; sx < size.w; ++sx) {
        if (small.At(sx, sy) == background) continue;
        const TRect cell{left + sx * scale, y + sy * scale, left + (sx + 1) * scale, y + (sy + 1) * scale};
        // The rims first, then every letter over them.
        if (pass == 0)
          FillCanvasRect(canvas, {cell.Left - rim, cell.Top - rim, cell.Right + rim, cell.Bottom + rim}, black);
        else
          FillCanvasRect(canvas, cell, ink);
      }
}

void DrawTextCentered(TPixelCanvas& canvas, int centerX, int y, std::string_view utf8, Pixel ink, Pixel background) {
  DrawScreenText(canvas, centerX - TextExtent(utf8).w / 2, y, utf8, ink, background);
}

}  // namespace hk
