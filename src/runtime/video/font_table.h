// The embedded font: glyph pictures rendered at build time, one byte per
// pixel (1 = ink), each glyph kHeight rows high and its advance wide.
#pragma once
#include <cstddef>

namespace hk::font {

struct Glyph {
  unsigned codepoint;
  int width;
  std::size_t offset;  // into kPixels
};

extern const int kHeight;
extern const Glyph kGlyphs[];
extern const std::size_t kGlyphCount;
extern const unsigned char kPixels[];

}  // namespace hk::font
