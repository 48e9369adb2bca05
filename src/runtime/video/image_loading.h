// Pictures from files into surfaces: bitmap and JPEG decoding, the colour key
// a colour takes on a surface, and the bitmap-to-surface copy.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "runtime/video/surface.h"

namespace hk {

// Told a bitmap's host path and size before any of its pixels are allocated;
// may throw to refuse the picture.
using BeforeDecode = std::function<void(const std::string& hostPath, long long width, long long height)>;

// Reads a Windows bitmap (1/4/8-bit palette, RLE, 16/24/32-bit), narrowing
// every colour to 5-6-5 as a 16-bit display does. `path` is a game path.
// Throws std::runtime_error naming the file when it is missing or broken.
TBitmap LoadBitmapFile(const std::string& path, const BeforeDecode& beforeDecode = {});

// Decodes a bitmap file held in memory (a picture built into the game) as
// LoadBitmapFile does; `name` names it in the error thrown when it is broken.
TBitmap LoadBitmapBytes(const std::string& name, std::string_view bytes);

// The memory decoding a bitmap of that size may take at its peak: the
// reader's picture (up to 4 bytes a pixel), its 32-bit copy and our 16-bit
// one; the surface made from it adds 2 bytes a pixel more.
constexpr long long kBitmapDecodeBytesPerPixel = 4 + 4 + 2;

// Decodes a JPEG file and draws it unscaled at (0, 0) into a width x height
// bitmap: a smaller picture fills the top-left part (the rest stays black), a
// larger one is cut at the right and bottom. Throws naming the file.
TBitmap LoadJpegPicture(const std::string& path, int width, int height);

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
