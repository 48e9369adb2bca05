// Drawing of the screens shown over a frozen frame (pause, the question
// before leaving, the winner): a darkened still, boxes and large lettering.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "runtime/video/geometry.h"
#include "runtime/video/surface.h"

namespace hk {

// Every text our screens draw goes through the functions below, which also
// hand it to the log set here (the runner's trace); nowhere while none is
// set. One log per thread, so that runs side by side keep their own.
void SetOverlayTextLog(std::vector<std::string>* log);
// Where each text went and in which ink, for the contrast check over the
// page; a darkening of the whole page forgets the texts under it, which are
// no longer drawn as they were. One log per thread, as above.
struct OverlayTextBox {
  TRect rect;
  Pixel ink;
  std::string text;
};
void SetOverlayBoxLog(std::vector<OverlayTextBox>* log);
// Text at its own size, its top left at (x, y), on a box of `background`.
void DrawScreenText(TPixelCanvas& canvas, int x, int y, std::string_view utf8, Pixel ink, Pixel background);

// Every pixel at half its brightness.
void DarkenCanvas(TPixelCanvas& canvas);
// A filled rectangle, clipped to the canvas.
void FillCanvasRect(TPixelCanvas& canvas, const TRect& rect, Pixel value);
// Text `scale` times its size, centred on x, its top at y; the box behind it
// is left out, so the picture shows between the letters, and a black rim
// around each letter keeps it legible whatever the picture is.
void DrawLargeTextCentered(TPixelCanvas& canvas, int centerX, int y, std::string_view utf8, int scale, Pixel ink);
// Text at its own size, centred on x, on a box of `background`.
void DrawTextCentered(TPixelCanvas& canvas, int centerX, int y, std::string_view utf8, Pixel ink, Pixel background);

}  // namespace hk
