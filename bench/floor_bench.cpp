// The floors a frame is measured against: a plain copy of one 640x480
// 16-bit page, and the least a minimal SDL program pays to put such a page
// on the screen. A game frame that costs a few page copies is near what the
// machine allows.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "runtime/video/surface.h"

namespace {

using hk::Pixel;
constexpr std::size_t kPagePixels = static_cast<std::size_t>(hk::kScreenWidth) * hk::kScreenHeight;

void PageCopyFloor(benchmark::State& state) {
  std::vector<Pixel> from(kPagePixels, 0x1234), to(kPagePixels);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kPagePixels * sizeof(Pixel));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPagePixels * sizeof(Pixel)));
}
BENCHMARK(PageCopyFloor)->Unit(benchmark::kMicrosecond);

// A page that changes every time, as a match's does.
void Paint(std::vector<Pixel>& page, int frame) {
  for (std::size_t i = 0; i < page.size(); i += 97) page[i] = static_cast<Pixel>(frame * 31 + i);
}

// The window, or a skipped row where there is no display.
struct Window {
  SDL_Window* window = nullptr;
  Window() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
      window = SDL_CreateWindow("floor", 0, 0, hk::kScreenWidth, hk::kScreenHeight, SDL_WINDOW_SHOWN);
  }
  ~Window() {
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

// The window's own surface: the page converted into it by SDL's blitter,
// then shown. No renderer, no texture.
void PresentFloor(benchmark::State& state) {
  Window w;
  SDL_Surface* screen = w.window ? SDL_GetWindowSurface(w.window) : nullptr;
  if (!screen) {
    state.SkipWithError("no display");
    return;
  }
  std::vector<Pixel> page(kPagePixels);
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(page.data(), hk::kScreenWidth, hk::kScreenHeight, 16,
                                                           hk::kScreenWidth * 2, SDL_PIXELFORMAT_RGB565);
  int frame = 0;
  for (auto _ : state) {
    Paint(page, ++frame);
    SDL_BlitSurface(source, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(w.window);
  }
  SDL_FreeSurface(source);
}
BENCHMARK(PresentFloor)->Unit(benchmark::kMicrosecond);

// What the game does: a streaming RGB565 texture updated and drawn by the
// renderer SDL picks (software where there is no GPU).
void PresentFloorRenderer(benchmark::State& state) {
  Window w;
  SDL_Renderer* renderer = w.window ? SDL_CreateRenderer(w.window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                                      hk::kScreenWidth, hk::kScreenHeight)
                                  : nullptr;
  if (!texture) {
    if (renderer) SDL_DestroyRenderer(renderer);
    state.SkipWithError("no display");
    return;
  }
  std::vector<Pixel> page(kPagePixels);
  int frame = 0;
  for (auto _ : state) {
    Paint(page, ++frame);
    SDL_UpdateTexture(texture, nullptr, page.data(), hk::kScreenWidth * 2);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
}
BENCHMARK(PresentFloorRenderer)->Name("PresentFloor/renderer")->Unit(benchmark::kMicrosecond);

}  // namespace
