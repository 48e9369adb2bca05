// Our surface copies beside SDL's blitter doing the same work on RGB565
// surfaces: a colour-keyed 32x19 sprite and the opaque 640x440 background.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "runtime/video/surface.h"

namespace {

using hk::Pixel;

// A sprite picture with a fifth of its pixels the white key.
template <class SetPixel>
void PaintSprite(int w, int h, SetPixel set) {
  // Key pixels form diagonals. At 32x19 the other colours reach at most 0x07E0 + 217 + 18 =
  // 0x08CB, so none equals the key by accident.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) set(x, y, static_cast<Pixel>((x + y) % 5 == 0 ? 0xFFFF : 0x07E0 + x * 7 + y));
}

void OursKeyedSprite(benchmark::State& state) {
  hk::TSurface page(hk::kScreenWidth, hk::kScreenHeight);
  hk::TSurface sprite(32, 19);
  PaintSprite(32, 19, [&](int x, int y, Pixel p) { sprite.Set(x, y, p); });
  // Low and high bounds are equal, so just this one colour is transparent.
  sprite.SetColorKey(hk::DDCKEY_SRCBLT, 0xFFFF, 0xFFFF);
  int x = 0;
  for (auto _ : state) {
    page.BltFast(x, 200, sprite, nullptr, hk::DDBLTFAST_SRCCOLORKEY | hk::DDBLTFAST_WAIT);
    // Stepping by 37 modulo 600 visits every x from 0 to 599, so the copies vary in alignment. The
    // sprite ends at 631 at most, inside the page, and is never clipped.
    x = (x + 37) % 600;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(OursKeyedSprite);

void SdlKeyedSprite(benchmark::State& state) {
  SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, hk::kScreenWidth, hk::kScreenHeight, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* sprite = SDL_CreateRGBSurfaceWithFormat(0, 32, 19, 16, SDL_PIXELFORMAT_RGB565);
  PaintSprite(32, 19, [&](int x, int y, Pixel p) {
    // SDL gives the pitch in bytes, so it is halved to count 16-bit pixels. It may exceed the
    // width, so the width cannot replace it.
    static_cast<Pixel*>(sprite->pixels)[y * sprite->pitch / 2 + x] = p;
  });
  SDL_SetColorKey(sprite, SDL_TRUE, 0xFFFF);
  int x = 0;
  for (auto _ : state) {
    // Built anew for each blit because SDL writes the clipped rectangle back into it.
    SDL_Rect at{x, 200, 32, 19};
    SDL_BlitSurface(sprite, nullptr, page, &at);
    x = (x + 37) % 600;
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(page);
}
BENCHMARK(SdlKeyedSprite);

void OursBackground(benchmark::State& state) {
  hk::TSurface page(hk::kScreenWidth, hk::kScreenHeight);
  hk::TSurface background(640, 440);
  background.Fill(0x1234);
  for (auto _ : state) {
    // Without the colour key flag every pixel is copied. Rows 39 to 478 fit the page, so nothing
    // is clipped.
    page.BltFast(0, 39, background, nullptr, hk::DDBLTFAST_WAIT);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(OursBackground);

void SdlBackground(benchmark::State& state) {
  SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, hk::kScreenWidth, hk::kScreenHeight, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* background = SDL_CreateRGBSurfaceWithFormat(0, 640, 440, 16, SDL_PIXELFORMAT_RGB565);
  SDL_FillRect(background, nullptr, 0x1234);
  for (auto _ : state) {
    SDL_Rect at{0, 39, 640, 440};
    // Both surfaces share one format and no key is set, which leaves SDL a plain copy to match the
    // row above.
    SDL_BlitSurface(background, nullptr, page, &at);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(background);
  SDL_FreeSurface(page);
}
BENCHMARK(SdlBackground);

}  // namespace
