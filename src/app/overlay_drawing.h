// Drawing of the screens shown over a frozen frame (pause, the question
// before leaving, the winner): a darkened still, boxes and large lettering.
#pragma once
#include <string_view>

#include "runtime/video/geometry.h"
#include "runtime/video/surface.h"

namespace hk {

// Every pixel at half its brightness.
void DarkenCanvas(TPixelCanvas& canvas);
// A filled rectangle, clipped to the canvas.
void FillCanvasRect(TPixelCanvas& canvas, const TRect& rect, Pixel value);
// Text `scale` times its size, centred on x, its top at y; the box behind it
// is left out, so the picture shows between the letters.
void DrawLargeTextCentered(TPixelCanvas& canvas, int centerX, int y, std::string_view utf8, int scale, Pixel ink);
// Text at its own size, centred on x, on a box of `background`.
void DrawTextCentered(TPixelCanvas& canvas, int centerX, int y, std::string_view utf8, Pixel ink, Pixel background);

}  // namespace hk
