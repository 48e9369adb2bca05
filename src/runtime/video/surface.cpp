// Pixel canvases and surfaces: fills, clipped copies with a colour key, locks.
#include "runtime/video/surface.h"

#include <algorithm>
#include <cstring>

namespace hk {

TPixelCanvas::TPixelCanvas(int width, int height, Pixel fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, fill) {}

void TPixelCanvas::Fill(Pixel p) {
  // Whole-page fills come every frame: a byte fill where both bytes agree
  // (black, white), else four pixels per store.
  if (pixels_.empty()) return;
  if ((p & 0xFF) == (p >> 8)) {
    std::memset(pixels_.data(), p & 0xFF, pixels_.size() * sizeof(Pixel));
    return;
  }
  const std::uint64_t four = 0x0001000100010001ull * p;
  Pixel* out = pixels_.data();
  std::size_t n = pixels_.size();
  for (; n >= 4; n -= 4, out += 4) std::memcpy(out, &four, sizeof four);
  for (; n > 0; --n) *out++ = p;
}

void TPixelCanvas::SwapPixels(TPixelCanvas& other) { pixels_.swap(other.pixels_); }

namespace {

// Eight and four pixels at a time (the compiler's portable vector types;
// on x86-64 plain SSE2).
using Pixels8 = Pixel __attribute__((vector_size(16)));
using Pixels4 = Pixel __attribute__((vector_size(8)));

// dst := src except where src holds the key: a blend with the lanes' mask.
template <class Lanes>
inline void BlendKeyed(Pixel* dst, const Pixel* src, Pixel key) {
  Lanes s, d;
  std::memcpy(&s, src, sizeof s);
  std::memcpy(&d, dst, sizeof d);
  const Lanes keyed = reinterpret_cast<Lanes>(s == key);
  const Lanes out = (d & keyed) | (s & ~keyed);
  std::memcpy(dst, &out, sizeof out);
}

// Copies one row, leaving out the pixels equal to key. Sprites are mostly
// 4 to 32 pixels wide, so the short steps matter as much as the long one.
void CopyRowKeyed(Pixel* dst, const Pixel* src, int count, Pixel key) {
  int i = 0;
  for (; i + 8 <= count; i += 8) BlendKeyed<Pixels8>(dst + i, src + i, key);
  if (i + 4 <= count) {
    BlendKeyed<Pixels4>(dst + i, src + i, key);
    i += 4;
  }
  for (; i < count; ++i) {
    const Pixel s = src[i];
    if (s != key) dst[i] = s;
  }
}

// The same one pixel at a time, for a surface copied onto itself, where a
// row may overlap its own source.
void CopyRowKeyedInPlace(Pixel* dst, const Pixel* src, int count, Pixel key) {
  for (int i = 0; i < count; ++i) {
    const Pixel s = src[i];
    if (s != key) dst[i] = s;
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
  Pixel* d = Row(visible.Top) + visible.Left;
  const Pixel* s = src.Row(sy) + sx;
  const std::ptrdiff_t dPitch = Width(), sPitch = src.Width();
  for (int row = visible.Height(); row > 0; --row, d += dPitch, s += sPitch) {
    if (!keyed)
      std::memmove(d, s, static_cast<std::size_t>(w) * sizeof(Pixel));
    else if (&src != this)
      CopyRowKeyed(d, s, w, src.colorKey_);
    else
      CopyRowKeyedInPlace(d, s, w, src.colorKey_);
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
