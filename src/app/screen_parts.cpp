// The parts the modern screens share.
#include "app/screen_parts.h"

#include <algorithm>

#include "app/overlay_drawing.h"
#include "app/tfrmdd.h"
#include "runtime/video/text.h"

namespace hk::screen {

// Turns a corner and a size into edges: x 10, y 20, w 5, h 3 becomes left 10, top 20, right 15,
// bottom 23.
void FillArea(TPixelCanvas& c, int x, int y, int w, int h, Pixel p) { FillCanvasRect(c, {x, y, x + w, y + h}, p); }

void Outline(TPixelCanvas& c, int x, int y, int w, int h, Pixel p) {
  FillArea(c, x, y, w, 1, p);
  // The last row lies at y + h - 1: with y 20 and h 3 that is row 22, still inside the rectangle.
  FillArea(c, x, y + h - 1, w, 1, p);
  FillArea(c, x, y, 1, h, p);
  FillArea(c, x + w - 1, y, 1, h, p);
}

void Outline(TPixelCanvas& c, const TRect& r, Pixel p) { Outline(c, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, p); }

void Plate(TPixelCanvas& c, const TRect& r, std::string_view label, bool lit) {
  const int x = r.Left, y = r.Top, w = r.Right - r.Left, h = r.Bottom - r.Top;
  const Pixel fill = lit ? kLitFill : kNavy;
  FillArea(c, x, y, w, h, fill);
  Outline(c, x, y, w, h, lit ? kRim : kSteel);
  const TSize size = TextExtent(label);
  DrawScreenText(c, x + (w - size.w) / 2, y + (h - size.h) / 2, label, lit ? kLit : kValue, fill);
}

PointerPass MovePointer(TfrmDD& form, bool& leftWasDown, bool& rightWasDown, int* wheel) {
  TMouseState mouse;
  // With no mouse, or a failed read, the pass counts as no movement and no buttons down.
  if (!form.MouseDevice || Failed(form.MouseDevice->GetDeviceState(sizeof mouse, &mouse))) mouse = TMouseState{};
  // The movement is limited before it is doubled, so one pass shifts the pointer by at most 2000
  // before the edges apply: X 600 with lX 30 gives 660, held at 625.
  form.MenuCursor.X = std::clamp<std::int32_t>(form.MenuCursor.X + 2 * std::clamp(mouse.lX, -1000, 1000), 0, 625);
  form.MenuCursor.Y = std::clamp<std::int32_t>(form.MenuCursor.Y + 2 * std::clamp(mouse.lY, -1000, 1000), 0, 465);
  const bool left = mouse.rgbButtons[0] & kKeyDown, right = mouse.rgbButtons[1] & kKeyDown;
  PointerPass pass;
  // A click is the change from up to down, so a held button counts once. The caller must pass the
  // same two flags each time.
  pass.clicked = left && !leftWasDown;
  pass.backClicked = right && !rightWasDown;
  pass.moved = mouse.lX != 0 || mouse.lY != 0;
  if (wheel) *wheel = std::clamp(mouse.lZ, -12000, 12000);
  if (pass.moved) form.modernMenu.pointerHidden = false;
  leftWasDown = left;
  rightWasDown = right;
  return pass;
}

HResult FinishFrame(TfrmDD& form, TSurface& page, std::string_view help) {
  const TSize hs = TextExtent(help);
  DrawScreenText(page, (640 - hs.w) / 2, 480 - hs.h - 4, help, kLabel, kBlack);
  if (!form.modernMenu.pointerHidden) {
    form.MenuCursor.CurrentTick = form.GetTickCount();
    const HResult r = form.DrawSprite(form.MenuCursor, page);
    // A failed pointer drawing returns before the flip, so this page is not shown and
    // LastFrameTick stays as it was.
    if (Failed(r)) return r;
  }
  (void)form.FlipPages();
  form.LastFrameTick = form.GetTickCount();
  return DD_OK;
}

}  // namespace hk::screen
