/*
 * Turns text into coverage masks. A request looks up or opens the font, lets SDL_ttf draw the text
 * in white, converts the surface to one pixel layout and reduces every pixel to a single byte.
 * Open fonts are kept in a map for the life of the Lettering object, which also brackets the
 * library's start and shutdown. Trimming is a separate step on the finished mask.
 */
#include "lettering.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <stdexcept>

namespace hk::content {

// Finds the bounding box of the nonzero pixels and copies it out. In a 10 by 8 mask with ink in
// columns 2 to 6 and rows 1 to 5, the result is 5 by 5 and {2, 1} is returned.
std::pair<int, int> TextMask::Trim() {
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (At(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // With no ink the box was never set, so the mask becomes empty instead of getting a negative
  // size.
  if (right < 0) {
    width = height = 0;
    coverage.clear();
    return {0, 0};
  }
  TextMask out;
  out.width = right - left + 1;
  out.height = bottom - top + 1;
  out.coverage.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.coverage[static_cast<size_t>(y) * out.width + x] = At(left + x, top + y);
  *this = std::move(out);
  return {left, top};
}

Lettering::Lettering() {
  if (TTF_Init() != 0) throw std::runtime_error(std::string("font library: ") + TTF_GetError());
}

Lettering::~Lettering() {
  // The fonts have to be closed while the library is still running, hence before TTF_Quit.
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
  TTF_Quit();
}

// The map owns the returned font, so callers must not close it. A font that fails to open throws
// before it is stored, and the next request tries again.
TTF_Font* Lettering::Font(const std::string& font, int size) {
  auto it = fonts_.find({font, size});
  if (it != fonts_.end()) return it->second;
  const std::string path = std::string(kFontDir) + font;
  TTF_Font* f = TTF_OpenFont(path.c_str(), size);
  if (!f) throw std::runtime_error(path + ": cannot open the font: " + TTF_GetError());
  fonts_[{font, size}] = f;
  return f;
}

TextMask Lettering::Render(const std::string& font, int size, const std::string& utf8, bool smooth) {
  TTF_Font* f = Font(font, size);
  const SDL_Color ink{255, 255, 255, 255};
  SDL_Surface* rendered = smooth ? TTF_RenderUTF8_Blended(f, utf8.c_str(), ink) : TTF_RenderUTF8_Solid(f, utf8.c_str(), ink);
  if (!rendered) throw std::runtime_error("cannot render \"" + utf8 + "\" with " + font + ": " + TTF_GetError());
  // Solid text arrives as an 8-bit palette surface and blended text as 32-bit; after the
  // conversion one loop reads both.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(rendered);
  if (!argb) throw std::runtime_error("cannot convert rendered text: " + std::string(SDL_GetError()));
  TextMask mask;
  mask.width = argb->w;
  mask.height = argb->h;
  mask.coverage.resize(static_cast<size_t>(mask.width) * mask.height);
  SDL_LockSurface(argb);
  for (int y = 0; y < argb->h; ++y) {
    // Rows are stepped by pitch, which counts bytes and may include padding beyond the width.
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
    for (int x = 0; x < argb->w; ++x) {
      const Uint32 p = row[x];
      // Solid text comes as an opaque picture with the ink in white, blended
      // text as white with coverage in alpha: take whichever says less.
      const Uint8 alpha = static_cast<Uint8>(p >> 24), grey = static_cast<Uint8>(p >> 8);
      // A blended pixel with alpha 128 and grey 255 gives 128; an opaque black one gives 0.
      mask.coverage[static_cast<size_t>(y) * mask.width + x] = std::min(alpha, grey);
    }
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  return mask;
}

}  // namespace hk::content
