// Device-context drawing on our pictures.
#include "runtime/video/device_context.h"

#include <cstring>

#include "runtime/video/text.h"

namespace hk {

// Draws text, copied blocks and single pixels straight into a picture that the context holds by
// reference, so the picture must outlive the context. GetSurfaceDC empties the caller's optional
// first, so a lost surface leaves no old context behind. It alone checks for loss; the drawing
// calls do not ask again. The two colours stay set between calls and matter only to TextOut.
HResult GetSurfaceDC(TSurface& surface, std::optional<TDeviceContext>& dc) {
  dc.reset();
  if (surface.IsLost()) return DDERR_SURFACELOST;
  dc.emplace(surface);
  return DD_OK;
}

TColor TDeviceContext::SetBkColor(TColor c) {
  const TColor old = bk_;
  bk_ = c;
  return old;
}

TColor TDeviceContext::SetTextColor(TColor c) {
  const TColor old = text_;
  text_ = c;
  return old;
}

bool TDeviceContext::TextOut(int x, int y, std::string_view text) {
  DrawText(target_, x, y, text, PixelFromColor(text_), PixelFromColor(bk_));
  return true;
}

bool TDeviceContext::BitBlt(int x, int y, int w, int h, const TPixelCanvas& src, int sx, int sy) {
  // One to one: whole rows at a time, over the part that lies on both.
  TRect from;
  // A block that misses the source or the target entirely still counts as success.
  if (!IntersectRect(from, TRect::FromSize(sx, sy, w, h), src.Bounds())) return true;
  TRect to;
  if (!IntersectRect(to, TRect::FromSize(x + from.Left - sx, y + from.Top - sy, from.Width(), from.Height()),
                     target_.Bounds()))
    return true;
  // Skips the source columns cut off at the target's left edge: a block from sx 0 placed at x -3
  // has to.Left 0, so fx is 0 + (0 - -3) = 3.
  const int fx = from.Left + (to.Left - (x + from.Left - sx));
  const int fy = from.Top + (to.Top - (y + from.Top - sy));
  for (int row = 0; row < to.Height(); ++row)
    std::memcpy(target_.Row(to.Top + row) + to.Left, src.Row(fy + row) + fx,
                static_cast<std::size_t>(to.Width()) * sizeof(Pixel));
  return true;
}

bool TDeviceContext::StretchBlt(int x, int y, int w, int h, const TPixelCanvas& src, int sx, int sy, int sw,
                                int sh) {
  // Both divisions below need nonzero sizes; negative ones are refused, not mirrored.
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
  for (int row = 0; row < h; ++row) {
    const int ty = y + row;
    if (ty < 0 || ty >= target_.Height()) continue;
    // Nearest source row and column for each target pixel, in integers.
    const int fy = sy + static_cast<int>(static_cast<long long>(row) * sh / h);
    Pixel* dst = target_.Row(ty);
    for (int col = 0; col < w; ++col) {
      const int tx = x + col;
      if (tx < 0 || tx >= target_.Width()) continue;
      // The product is widened so it cannot overflow int. With sw 2 and w 4, columns 0 to 3 read
      // source columns 0, 0, 1, 1.
      const int fx = sx + static_cast<int>(static_cast<long long>(col) * sw / w);
      // Source pixels outside the picture leave the target as it was.
      if (fx < 0 || fy < 0 || fx >= src.Width() || fy >= src.Height()) continue;
      dst[tx] = src.At(fx, fy);
    }
  }
  return true;
}

TColor TDeviceContext::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= target_.Width() || y >= target_.Height()) return kInvalidColor;
  return ColorFromPixel(target_.At(x, y));
}

TColor TDeviceContext::SetPixel(int x, int y, TColor c) {
  if (x < 0 || y < 0 || x >= target_.Width() || y >= target_.Height()) return kInvalidColor;
  // The result is converted back from the stored pixel, so it can differ from c.
  const Pixel p = PixelFromColor(c);
  target_.Set(x, y, p);
  return ColorFromPixel(p);
}

}  // namespace hk
