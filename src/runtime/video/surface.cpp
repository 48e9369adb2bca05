// Pixel canvases and surfaces: fills, clipped copies with a colour key, locks.
#include "runtime/video/surface.h"

#include <algorithm>
#include <cstring>

namespace hk {

TPixelCanvas::TPixelCanvas(int width, int height, Pixel fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * height_, fill) {}

namespace {

// Fills come every frame: a byte fill where both bytes agree (black,
// white), else four pixels per store.
void FillPixels(Pixel* out, std::size_t n, Pixel p) {
  if (n == 0) return;
  if ((p & 0xFF) == (p >> 8)) {
    std::memset(out, p & 0xFF, n * sizeof(Pixel));
    return;
  }
  const std::uint64_t four = 0x0001000100010001ull * p;
  for (; n >= 4; n -= 4, out += 4) std::memcpy(out, &four, sizeof four);
  for (; n > 0; --n) *out++ = p;
}

}  // namespace

void TPixelCanvas::Fill(Pixel p) { FillPixels(pixels_.data(), pixels_.size(), p); }

void TPixelCanvas::SwapPixels(TPixelCanvas& other) { pixels_.swap(other.pixels_); }

namespace {

// Sixteen, eight and four pixels at a time (the compiler's portable vector
// types: plain SSE2 on x86-64, AVX2 where the machine has it).
using Pixels16 = Pixel __attribute__((vector_size(32)));
using Pixels8 = Pixel __attribute__((vector_size(16)));
using Pixels4 = Pixel __attribute__((vector_size(8)));

// dst := src except where src holds the key: a blend with the lanes' mask.
// Most of a sprite holds no key, and such lanes are stored without reading
// what they cover.
template <class Lanes>
inline void BlendKeyed(Pixel* dst, const Pixel* src, Pixel key) {
  Lanes s;
  std::memcpy(&s, src, sizeof s);
  const Lanes keyed = reinterpret_cast<Lanes>(s == key);
  std::uint64_t words[sizeof(Lanes) / 8];
  std::memcpy(words, &keyed, sizeof words);
  std::uint64_t any = 0;
  for (const std::uint64_t w : words) any |= w;
  if (!any) {
    std::memcpy(dst, &s, sizeof s);
    return;
  }
  Lanes d;
  std::memcpy(&d, dst, sizeof d);
  const Lanes out = (d & keyed) | (s & ~keyed);
  std::memcpy(dst, &out, sizeof out);
}

// Copies one row, leaving out the pixels equal to key. Sprites are mostly
// 4 to 32 pixels wide, so the short steps matter as much as the long one.
#if defined(__x86_64__) && defined(__linux__)
__attribute__((target_clones("avx2", "default")))
#endif
void CopyRowKeyed(Pixel* dst, const Pixel* src, int count, Pixel key) {
  int i = 0;
  for (; i + 16 <= count; i += 16) BlendKeyed<Pixels16>(dst + i, src + i, key);
  if (i + 8 <= count) {
    BlendKeyed<Pixels8>(dst + i, src + i, key);
    i += 8;
  }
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

namespace {

// Where a copy lands: the part of the source rectangle on the source, then
// the part of that on the target. False when nothing lands.
struct Placed {
  int sx, sy;
  TRect visible;
};
bool Place(int x, int y, const TPixelCanvas& target, const TPixelCanvas& src, const TRect* srcRect, Placed& out) {
  TRect from = srcRect ? *srcRect : src.Bounds();
  TRect onSource;
  if (!IntersectRect(onSource, from, src.Bounds())) return false;
  x += onSource.Left - from.Left;
  y += onSource.Top - from.Top;
  const TRect landing = TRect::FromSize(x, y, onSource.Width(), onSource.Height());
  if (!IntersectRect(out.visible, landing, target.Bounds())) return false;
  out.sx = onSource.Left + (out.visible.Left - landing.Left);
  out.sy = onSource.Top + (out.visible.Top - landing.Top);
  return true;
}

}  // namespace

HResult TSurface::BltFast(int x, int y, const TSurface& src, const TRect* srcRect, std::uint32_t flags) {
  if (lost_ || src.lost_) return DDERR_SURFACELOST;
  Placed at;
  if (!Place(x, y, *this, src, srcRect, at)) return DD_OK;
  const int w = at.visible.Width();
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) && src.hasColorKey_;
  Pixel* d = Row(at.visible.Top) + at.visible.Left;
  const Pixel* s = src.Row(at.sy) + at.sx;
  const std::ptrdiff_t dPitch = Width(), sPitch = src.Width();
  for (int row = at.visible.Height(); row > 0; --row, d += dPitch, s += sPitch) {
    if (!keyed)
      std::memmove(d, s, static_cast<std::size_t>(w) * sizeof(Pixel));
    else if (&src != this)
      CopyRowKeyed(d, s, w, src.colorKey_);
    else
      CopyRowKeyedInPlace(d, s, w, src.colorKey_);
  }
  return DD_OK;
}

void TBlitBatch::Begin(TSurface& target) {
  target_ = &target;
  copies_.clear();
}

HResult TBlitBatch::Add(int x, int y, const TSurface& src, const TRect* srcRect, std::uint32_t flags) {
  if (target_->IsLost() || src.IsLost()) return DDERR_SURFACELOST;
  Placed at;
  if (!Place(x, y, *target_, src, srcRect, at)) return DD_OK;
  const bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) && src.HasColorKey();
  copies_.push_back({&src, at.visible.Left, at.visible.Top, at.sx, at.sy, at.visible.Width(), at.visible.Height(),
                     keyed, src.ColorKey()});
  return DD_OK;
}

namespace {

// One 64-pixel word of one row of a copy, drawn where no later copy has
// drawn; `covered` gains the pixels drawn. `src` points at target x `left`.
inline void CopyWord(std::uint64_t& covered, std::uint64_t span, int base, Pixel* dst, const Pixel* src, int left,
                     bool keyed, Pixel key) {
  const std::uint64_t open = span & ~covered;
  if (!open) return;  // all of it shown by later copies
  std::uint64_t drawn = 0;
  for (std::uint64_t bits = open; bits; bits &= bits - 1) {
    const int b = __builtin_ctzll(bits);
    const Pixel p = src[base + b - left];
    if (!keyed || p != key) {
      dst[base + b] = p;
      drawn |= 1ull << b;
    }
  }
  covered |= drawn;
}

}  // namespace

void TBlitBatch::Reserve(std::size_t copies) {
  // Written once here, so that the memory is the process's already: a page
  // first touched in a frame costs that frame its fault.
  copies_.resize(std::max(copies, copies_.size()));
  copies_.clear();
  const std::size_t words = (static_cast<std::size_t>(kScreenWidth) + 63) / 64;
  covered_.assign(words * kScreenHeight, 0);
  full_.assign(words * ((kScreenHeight + 7) / 8), 0);
}

void TBlitBatch::Flush() {
  if (copies_.empty()) return;
  TSurface& target = *target_;
  const int height = target.Height();
  const std::size_t words = (static_cast<std::size_t>(target.Width()) + 63) / 64;
  const std::size_t tileRows = (static_cast<std::size_t>(height) + 7) / 8;
  // Pixels past the right edge count as covered, so that a word can be full.
  const int tail = target.Width() & 63;
  covered_.assign(words * static_cast<std::size_t>(height), 0);
  if (tail)
    for (int y = 0; y < height; ++y) covered_[static_cast<std::size_t>(y) * words + words - 1] = ~0ull << tail;
  // A tile (one word across, eight rows down) is full once every pixel of it
  // is covered: no earlier copy needs to look at its rows.
  full_.assign(words * tileRows, 0);
  for (auto copy = copies_.rbegin(); copy != copies_.rend(); ++copy) {
    const Copy& c = *copy;
    const int firstWord = c.x >> 6, lastWord = (c.x + c.w - 1) >> 6;
    for (int word = firstWord; word <= lastWord; ++word) {
      const int base = word << 6;
      const int lo = std::max(c.x, base) - base;
      const int hi = std::min(c.x + c.w, base + 64) - base;
      const std::uint64_t span = (hi == 64 ? ~0ull : (1ull << hi) - 1) & ~((1ull << lo) - 1);
      for (int top = c.y; top < c.y + c.h;) {
        const int tile = top >> 3;
        const int end = std::min(c.y + c.h, (tile + 1) << 3);
        std::uint8_t& full = full_[static_cast<std::size_t>(tile) * words + static_cast<std::size_t>(word)];
        if (!full) {
          for (int y = top; y < end; ++y)
            CopyWord(covered_[static_cast<std::size_t>(y) * words + static_cast<std::size_t>(word)], span, base,
                     target.Row(y), c.src->Row(c.sy + y - c.y) + c.sx, c.x, c.keyed, c.key);
          bool all = true;
          for (int y = tile << 3; y < std::min(height, (tile + 1) << 3) && all; ++y)
            all = covered_[static_cast<std::size_t>(y) * words + static_cast<std::size_t>(word)] == ~0ull;
          full = all;
        }
        top = end;
      }
    }
  }
  copies_.clear();
}

HResult TSurface::ColorFill(Pixel value) {
  if (lost_) return DDERR_SURFACELOST;
  Fill(value);
  return DD_OK;
}

HResult TSurface::ColorFillAround(Pixel value, const TRect& keep) {
  if (lost_) return DDERR_SURFACELOST;
  TRect inside;
  if (!IntersectRect(inside, keep, Bounds())) {
    Fill(value);
    return DD_OK;
  }
  // Whole rows above and below are one run each.
  const auto fullRows = [&](int top, int bottom) {
    if (bottom > top) FillPixels(Row(top), static_cast<std::size_t>(bottom - top) * Width(), value);
  };
  const auto sides = [&](int left, int right) {
    if (right > left)
      for (int y = inside.Top; y < inside.Bottom; ++y)
        FillPixels(Row(y) + left, static_cast<std::size_t>(right - left), value);
  };
  fullRows(0, inside.Top);
  sides(0, inside.Left);
  sides(inside.Right, Width());
  fullRows(inside.Bottom, Height());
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
