// Pictures in memory: 16-bit RGB 5-6-5 pixels. A TSurface is what the display
// device hands out (pages, sprite pictures, the background); a TBitmap is a
// picture held by the game while it is being loaded.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/video/geometry.h"
#include "runtime/result.h"

namespace hk {

using Pixel = std::uint16_t;

// A packed colour as the game writes it: red + green*256 + blue*65536.
using TColor = std::uint32_t;
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

// A 16-bit device keeps the top 5, 6 and 5 bits of each channel.
constexpr Pixel PixelFromColor(TColor c) {
  const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return static_cast<Pixel>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
constexpr Pixel PixelFromRgb(unsigned r, unsigned g, unsigned b) {
  return static_cast<Pixel>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
// Reading a pixel back widens each channel so that narrowing it again gives
// the same pixel.
constexpr TColor ColorFromPixel(Pixel p) {
  const unsigned r5 = p >> 11, g6 = (p >> 5) & 0x3F, b5 = p & 0x1F;
  return RGB(static_cast<std::uint8_t>((r5 << 3) | (r5 >> 2)), static_cast<std::uint8_t>((g6 << 2) | (g6 >> 4)),
             static_cast<std::uint8_t>((b5 << 3) | (b5 >> 2)));
}

// Width, height and rows of pixels (no padding between rows).
class TPixelCanvas {
 public:
  TPixelCanvas() = default;
  TPixelCanvas(int width, int height, Pixel fill = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  TRect Bounds() const { return {0, 0, width_, height_}; }
  Pixel* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const Pixel* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  Pixel* Data() { return pixels_.data(); }
  const Pixel* Data() const { return pixels_.data(); }
  Pixel At(int x, int y) const { return Row(y)[x]; }
  void Set(int x, int y, Pixel p) { Row(y)[x] = p; }
  void Fill(Pixel p);
  // Swaps the pixel memory of two canvases of the same size (a page flip).
  void SwapPixels(TPixelCanvas& other);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
};

// A picture loaded from a file before it becomes a surface.
class TBitmap : public TPixelCanvas {
 public:
  using TPixelCanvas::TPixelCanvas;
};

inline constexpr std::uint32_t DDBLTFAST_SRCCOLORKEY = 0x01;
inline constexpr std::uint32_t DDBLTFAST_WAIT = 0x10;
inline constexpr std::uint32_t DDCKEY_SRCBLT = 0x08;

class TDisplayDevice;

// An off-screen surface or a page of the display device.
class TSurface : public TPixelCanvas {
 public:
  TSurface(int width, int height) : TPixelCanvas(width, height) {}

  // Copies src (or the part srcRect of it, nullptr = all) with its top-left
  // corner at (x, y). With DDBLTFAST_SRCCOLORKEY, source pixels equal to the
  // source's colour key are skipped. The copy is clipped to this surface and
  // the source rectangle to the source; a lost surface on either side fails.
  HResult BltFast(int x, int y, const TSurface& src, const TRect* srcRect, std::uint32_t flags);
  // Fills the whole surface with one raw pixel value.
  HResult ColorFill(Pixel value);
  // The same, leaving the pixels inside `keep` as they are: for a page whose
  // part in `keep` is about to be covered whole anyway.
  HResult ColorFillAround(Pixel value, const TRect& keep);
  HResult SetColorKey(std::uint32_t flags, Pixel low, Pixel high);
  bool HasColorKey() const { return hasColorKey_; }
  Pixel ColorKey() const { return colorKey_; }

  // Direct access: the first pixel and the bit count of the format.
  struct Locked {
    Pixel* bits = nullptr;
    int pitchPixels = 0;
    int bitCount = 16;
  };
  HResult Lock(Locked& out);
  HResult Unlock();

  // Losing and getting back the memory, as when another program takes the
  // screen. Our surfaces keep their pixels; only the headless back end and the
  // tests make them lost. failRestore makes Restore fail (for tests).
  bool IsLost() const { return lost_; }
  void MarkLost() { lost_ = true; }
  HResult Restore();
  void SetRestoreFailure(HResult code) { restoreFailure_ = code; }

 private:
  bool hasColorKey_ = false;
  Pixel colorKey_ = 0;
  bool lost_ = false;
  HResult restoreFailure_ = DD_OK;
};

using SurfaceRef = std::shared_ptr<TSurface>;

// Copies onto one surface gathered and then done at once, last first: a
// pixel that a later copy covers is never written by an earlier one, so a
// crowd of sprites over one another costs little more than what shows. The
// surface ends exactly as the copies one by one would leave it. The sources
// must live until Flush.
class TBlitBatch {
 public:
  void Begin(TSurface& target);
  // Returns what target.BltFast would; the copy waits for Flush.
  HResult Add(int x, int y, const TSurface& src, const TRect* srcRect, std::uint32_t flags);
  // Does the gathered copies and empties the batch.
  void Flush();
  // Makes room for `copies` copies onto a page of the screen's size, so that
  // the first batch of a match neither allocates nor touches new memory.
  void Reserve(std::size_t copies);

 private:
  struct Copy {
    const TSurface* src;
    std::int32_t x, y, sx, sy, w, h;
    bool keyed;
    Pixel key;
  };
  TSurface* target_ = nullptr;
  std::vector<Copy> copies_;
  std::vector<std::uint64_t> covered_;  // a bit a target pixel, rows of whole words
  std::vector<std::uint8_t> full_;      // per word and eight rows: all covered
};

}  // namespace hk
