/*
 * Builds a reduced picture of a map by painting in layers: the background first, then the blocks
 * in index order, then the two start marks, so later layers cover earlier ones. The map's header
 * picks the background and the texture folder, so it is read before either is loaded. A standard
 * exception at any step discards the partly painted canvas and gives nothing.
 */
#include "menu/map_preview.h"

#include <algorithm>
#include <exception>
#include <map>

#include "data/map_file.h"
#include "runtime/video/geometry.h"
#include "runtime/video/image_loading.h"

namespace hk {
namespace {

constexpr int kFieldWidth = kScreenWidth;
constexpr int kFieldHeight = 440;
// Sprites stand in screen coordinates; the field starts under the HUD.
constexpr int kFieldTop = 39;
constexpr Pixel kWhiteKey = 0xFFFF;
// Indexed by player number; slot 0 is only a filler.
constexpr Pixel kStartMark[3] = {0, PixelFromRgb(60, 230, 60), PixelFromRgb(240, 60, 50)};

// Copies a picture's `columns` x rows, placed at field point (x, y), into the
// preview at its scale; white is see-through, as on the screen.
void PutScaled(TPixelCanvas& out, const TPixelCanvas& picture, int columns, int x, int y) {
  const int w = out.Width(), h = out.Height();
  const int left = std::max(0, x * w / kFieldWidth), right = std::min(w, (x + columns) * w / kFieldWidth + 1);
  // The far edge is widened by one because the division rounds down; the source checks below drop
  // the excess.
  const int top = std::max(0, y * h / kFieldHeight), bottom = std::min(h, (y + picture.Height()) * h / kFieldHeight + 1);
  for (int py = top; py < bottom; ++py) {
    // Works back from preview row to picture row. With h = 110 and y = 42, top is 10 and sy is 40
    // - 42 = -2, so that row is skipped.
    const int sy = py * kFieldHeight / h - y;
    if (sy < 0 || sy >= picture.Height()) continue;
    for (int px = left; px < right; ++px) {
      const int sx = px * kFieldWidth / w - x;
      if (sx < 0 || sx >= columns || sx >= picture.Width()) continue;
      const Pixel p = picture.At(sx, sy);
      if (p != kWhiteKey) out.Set(px, py, p);
    }
  }
}

}  // namespace

std::optional<TPixelCanvas> RenderMapPreview(const std::string& gameDir, const std::string& mapPath, int width,
                                             int height) {
  // Both sizes are divisors in PutScaled.
  if (width <= 0 || height <= 0) return std::nullopt;
  try {
    TMapReader map;
    map.Open(mapPath);
    const TMapHeader header = map.ReadHeader();
    TPixelCanvas out(width, height);
    const TBitmap background = LoadJpegPicture(
        gameDir + "\\Data\\Bkg\\" + std::to_string(header.BackgroundNumber) + ".jpg", kFieldWidth, kFieldHeight);
    for (int py = 0; py < height; ++py)
      for (int px = 0; px < width; ++px)
        out.Set(px, py, background.At(px * kFieldWidth / width, py * kFieldHeight / height));

    const std::string textures = gameDir + "\\Data\\Texture\\" + std::to_string(header.TextureSet) + "\\";
    // Each texture is loaded once per call, however many blocks use it.
    std::map<std::int32_t, TBitmap> pictures;
    const std::int32_t count = map.ReadBlockCount();
    for (std::int32_t i = 0; i < count; ++i) {
      const TMapBlock block = map.ReadBlock(i);
      auto it = pictures.find(block.Texture);
      if (it == pictures.end())
        it = pictures.emplace(block.Texture, LoadBitmapFile(textures + std::to_string(block.Texture) + ".bmp")).first;
      // The strips (7 and 8) show their first 32-pixel frame.
      const int columns = block.Texture == 7 || block.Texture == 8 ? 32 : it->second.Width();
      PutScaled(out, it->second, columns, block.X, block.Y - kFieldTop);
    }
    // Where the choppers start (their sprites' top-left corners).
    const std::int32_t starts[3][2] = {{0, 0}, {header.StartX1, header.StartY1}, {header.StartX2, header.StartY2}};
    for (int p = 1; p <= 2; ++p) {
      // For height 110, a start at Y 239 gives (239 - 39) * 110 / 440 = row 50.
      const int cx = starts[p][0] * width / kFieldWidth, cy = (starts[p][1] - kFieldTop) * height / kFieldHeight;
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx)
          if (cx + dx >= 0 && cx + dx < width && cy + dy >= 0 && cy + dy < height) out.Set(cx + dx, cy + dy, kStartMark[p]);
    }
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace hk
