// Lettering for the pictures: text rendered with the DejaVu fonts through
// SDL2_ttf, as a coverage mask the drawing code colours itself.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "raster.h"

struct _TTF_Font;

namespace hk::content {

inline constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

// Coverage of rendered text: 0 = empty, 255 = fully inked.
struct TextMask {
  int width = 0, height = 0;
  std::vector<std::uint8_t> coverage;
  std::uint8_t At(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : coverage[static_cast<size_t>(y) * width + x];
  }
  // Shrinks the mask to its inked pixels; returns the removed left/top margins.
  std::pair<int, int> Trim();
};

class Lettering {
 public:
  Lettering();
  ~Lettering();
  Lettering(const Lettering&) = delete;
  Lettering& operator=(const Lettering&) = delete;

  // font: a file name inside kFontDir, e.g. "DejaVuSans-Bold.ttf"; size in pixels.
  // Hard-edged (no antialiasing) unless smooth is set.
  TextMask Render(const std::string& font, int size, const std::string& utf8, bool smooth = false);

 private:
  _TTF_Font* Font(const std::string& font, int size);
  std::map<std::pair<std::string, int>, _TTF_Font*> fonts_;
};

// Paints every inked pixel of the mask at (x, y) with the colour pick(mx, my)
// returns, mx and my being the mask's own coordinates; a smooth mask's
// partial pixels are mixed over what lies beneath.
template <typename Pick>
void Paint(Image& target, const TextMask& mask, int x, int y, Pick pick) {
  for (int my = 0; my < mask.height; ++my)
    for (int mx = 0; mx < mask.width; ++mx) {
      const int a = mask.At(mx, my);
      if (a == 0 || !target.Inside(x + mx, y + my)) continue;
      const Rgb c = pick(mx, my);
      target.Set(x + mx, y + my, a == 255 ? c : Mix(target.At(x + mx, y + my), c, a / 255.0));
    }
}

}  // namespace hk::content
