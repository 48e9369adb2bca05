// Drawing on a picture the way the game's code draws on a surface's device
// context: text on an opaque cell, rectangle copies, stretched copies and
// single pixels, all in packed colours converted to the picture's pixels.
#pragma once
#include <optional>
#include <string_view>

#include "runtime/video/surface.h"

namespace hk {

class TDeviceContext {
 public:
  explicit TDeviceContext(TPixelCanvas& target) : target_(target) {}

  TColor SetBkColor(TColor c);
  TColor SetTextColor(TColor c);
  // Writes UTF-8 text with its top-left corner at (x, y) on a box of the
  // background colour exactly as large as the text.
  bool TextOut(int x, int y, std::string_view text);
  // A one-to-one copy of a w x h block of src at (sx, sy) to (x, y).
  bool BitBlt(int x, int y, int w, int h, const TPixelCanvas& src, int sx, int sy);
  // A copy of the src block (sx, sy, sw, sh) stretched over (x, y, w, h).
  bool StretchBlt(int x, int y, int w, int h, const TPixelCanvas& src, int sx, int sy, int sw, int sh);
  // -1 (all bits set) outside the picture, as an invalid colour.
  TColor GetPixel(int x, int y) const;
  TColor SetPixel(int x, int y, TColor c);

 private:
  TPixelCanvas& target_;
  TColor bk_ = RGB(255, 255, 255);
  TColor text_ = RGB(0, 0, 0);
};

inline constexpr TColor kInvalidColor = 0xFFFFFFFF;

// A device context of a surface (GetDC); fails on a lost surface. Releasing
// it is resetting the optional.
HResult GetSurfaceDC(TSurface& surface, std::optional<TDeviceContext>& dc);

}  // namespace hk
