// Pictures from files into surfaces: bitmap and JPEG decoding, the colour key
// a colour takes on a surface, and the bitmap-to-surface copy.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "runtime/video/surface.h"

namespace hk {

// Reads a Windows bitmap (1/4/8-bit palette, RLE, 16/24/32-bit), narrowing
// every colour to 5-6-5 as a 16-bit display does. `path` is a game path.
// Throws std::runtime_error naming the file when it is missing or broken.
TBitmap LoadBitmapFile(const std::string& path);

// Decodes a JPEG file and draws it unscaled at (0, 0) into a width x height
// bitmap: a smaller picture fills the top-left part (the rest stays black), a
// larger one is cut at the right and bottom. Throws naming the file.
TBitmap LoadJpegPicture(const std::string& path, int width, int height);

// Decoded bitmaps of one load, so a picture shared by many sprites is read
// and decoded once.
class PictureCache {
 public:
  std::shared_ptr<const TBitmap> Bitmap(const std::string& path);
  void Clear() { pictures_.clear(); }
  std::size_t Size() const { return pictures_.size(); }

 private:
  std::map<std::string, std::shared_ptr<const TBitmap>> pictures_;
};

// The raw pixel value `color` takes on `surface`, found by writing it into
// the top-left pixel and reading it back; the pixel gets its own colour
// again. All bits set for no colour, or when the surface cannot be locked.
std::uint32_t MatchSurfaceColor(TSurface& surface, TColor color);
// Sets the surface's source colour key to the value `color` takes on it.
HResult SetSurfaceColorKey(TSurface& surface, TColor color);
// Stretches the (x, y, dx, dy) part of bitmap (0 = the bitmap's own width or
// height) over the whole surface. Generic failure without a bitmap or surface.
HResult CopyBitmapToSurface(TSurface* surface, const TBitmap* bitmap, int x, int y, int dx, int dy);

}  // namespace hk
