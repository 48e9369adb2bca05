// Text drawing over the build-time glyph table.
#include "runtime/video/text.h"

#include <algorithm>
#include <array>

#include "runtime/video/font_table.h"

namespace hk {
namespace {

// Decodes one UTF-8 sequence; malformed bytes come out as '?'.
char32_t NextCodepoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  // The lead byte gives the number of continuation bytes, and the mask below drops its length
  // bits. For E2 82 AC, extra is 2, the mask 0x0F leaves 2, and two steps of six bits give 0x20AC.
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0) return U'?';
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The offending byte isn't consumed, so the next call decodes it as a fresh start; a sequence
    // cut off by the end of the string stops here too.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return U'?';
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

// Binary search, so kGlyphs must be sorted by codepoint. A missing character falls back to '?'
// once; null means the table lacks '?' as well.
const font::Glyph* FindGlyph(char32_t c) {
  const font::Glyph* begin = font::kGlyphs;
  const font::Glyph* end = font::kGlyphs + font::kGlyphCount;
  auto it = std::lower_bound(begin, end, c, [](const font::Glyph& g, char32_t v) { return g.codepoint < v; });
  if (it != end && it->codepoint == c) return it;
  if (c != U'?') return FindGlyph(U'?');
  return nullptr;
}

}  // namespace

TSize TextExtent(std::string_view utf8) {
  int w = 0;
  for (std::size_t i = 0; i < utf8.size();)
    if (const font::Glyph* g = FindGlyph(NextCodepoint(utf8, i))) w += g->width;
  return {w, w > 0 ? font::kHeight : 0};
}

void DrawText(TPixelCanvas& canvas, int x, int y, std::string_view utf8, Pixel ink, Pixel background) {
  const TRect clip = canvas.Bounds();
  int penX = x;
  for (std::size_t i = 0; i < utf8.size();) {
    const font::Glyph* g = FindGlyph(NextCodepoint(utf8, i));
    if (!g) continue;
    const unsigned char* cells = font::kPixels + g->offset;
    for (int row = 0; row < font::kHeight; ++row) {
      const int py = y + row;
      if (py < clip.Top || py >= clip.Bottom) continue;
      Pixel* dst = canvas.Row(py);
      for (int col = 0; col < g->width; ++col) {
        const int px = penX + col;
        if (px < clip.Left || px >= clip.Right) continue;
        // Blank cells are written too, which makes the box opaque.
        dst[px] = cells[row * g->width + col] ? ink : background;
      }
    }
    penX += g->width;
  }
}

}  // namespace hk
