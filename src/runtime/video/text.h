// Text on pictures with the embedded font: every string is drawn on an opaque
// box exactly as large as the text.
#pragma once
#include <string_view>

#include "runtime/video/surface.h"

namespace hk {

// Width and height in pixels of the box the text takes.
TSize TextExtent(std::string_view utf8);
// Draws text (UTF-8) with its box's top-left corner at (x, y), clipped to the
// picture.
void DrawText(TPixelCanvas& canvas, int x, int y, std::string_view utf8, Pixel ink, Pixel background);

}  // namespace hk
