// Pixel canvases and surfaces: fills, clipped copies with a colour key, locks.
#include "display/surface.h"

#include <algorithm>
#include <cstring>

namespace hk {

TPixelCanvas::TPixelCanvas(int width, int height, Pixel fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, fill) {}

void TPixelCanvas::Fill(Pixel p) { std::fill(pixels_.begin(), pixels_.end(), p); }

void TPixelCanvas::SwapPixels(TPixelCanvas& other) { pixels_.swap(other.pixels_); }

namespace {

// Copies one row, leaving out the pixels equal to key. Written as a select so
// the compiler turns it into vector blends.
void CopyRowKeyed(Pixel* dst, const Pixel* src, int count, Pixel key) {
  for (int i = 0; i < count; ++i) {
    const Pixel s = src[i];
    dst[i] = s == key ? dst[i] : s;
  }
}

}  // namespace

HResult TSurface::BltFast(int x, int y, const TSurface& src, const TRect* srcRect, std::uint32_t flags) {
  if (lost_ || src.lost_) return DDERR_SURFACELOST;
  TRect from = srcRect ? *srcRect : src.Bounds();
  // Keep only the part of the source rectangle that lies on the source.
  TRect onSource;
  if (!IntersectRect(onSource, from, src.Bounds())) return DD_OK;
  x += onSource.Left - from.Left;
  y += onSource.Top - from.Top;
  // Then the part that lands on this surface.
  const TRect target = TRect::FromSize(x, y, onSource.Width(), onSource.Height());
  TRect visible;
  if (!IntersectRect(visible, target, Bounds())) return DD_OK;
  const int sx = onSource.Left + (visible.Left - target.Left);
  const int sy = onSource.Top + (visible.Top - target.Top);
  const int w = visible.Width();
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) && src.hasColorKey_;
  for (int row = 0; row < visible.Height(); ++row) {
    Pixel* d = Row(visible.Top + row) + visible.Left;
    const Pixel* s = src.Row(sy + row) + sx;
    if (keyed)
      CopyRowKeyed(d, s, w, src.colorKey_);
    else
      std::memcpy(d, s, static_cast<std::size_t>(w) * sizeof(Pixel));
  }
  return DD_OK;
}

HResult TSurface::ColorFill(Pixel value) {
  if (lost_) return DDERR_SURFACELOST;
  Fill(value);
  return DD_OK;
}

HResult TSurface::SetColorKey(std::uint32_t flags, Pixel low, Pixel high) {
  if (lost_) return DDERR_SURFACELOST;
  if (!(flags & DDCKEY_SRCBLT) || low != high) return E_INVALIDARG_CODE;
  hasColorKey_ = true;
  colorKey_ = low;
  return DD_OK;
}

HResult TSurface::Lock(Locked& out) {
  if (lost_) return DDERR_SURFACELOST;
  out.bits = Data();
  out.pitchPixels = Width();
  out.bitCount = 16;
  return DD_OK;
}

HResult TSurface::Unlock() { return lost_ ? DDERR_SURFACELOST : DD_OK; }

HResult TSurface::Restore() {
  if (restoreFailure_ != DD_OK) return restoreFailure_;
  lost_ = false;
  return DD_OK;
}

}  // namespace hk
