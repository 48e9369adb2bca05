/* The least a program pays to show a changing 640x480 16-bit page every
 * 31 ms with SDL: the page (RGB565, as the game's) is changed, put into the
 * window's own surface by SDL's blitter and shown, at absolute deadlines
 * 31 ms apart. present_cpu.sh runs it beside the game and compares their
 * CPU time.
 *   present_floor SECONDS */
#include <SDL.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? atoi(argv[1]) : 0;
  if (seconds < 1) {
    fprintf(stderr, "usage: present_floor SECONDS (at least 1)\n");
    return 2;
  }
  /* The window's surface itself, not a texture of a renderer SDL would
   * otherwise make for it (without a graphics device, a software OpenGL). */
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "present_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("present floor", 0, 0, 640, 480, SDL_WINDOW_SHOWN);
  SDL_Surface* screen = window ? SDL_GetWindowSurface(window) : NULL;
  static uint16_t page[640 * 480];
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(page, 640, 480, 16, 640 * 2, SDL_PIXELFORMAT_RGB565);
  if (!screen || !source) {
    fprintf(stderr, "present_floor: %s\n", SDL_GetError());
    return 1;
  }
  const int frames = seconds * 1000 / 31;
  const Uint64 start = SDL_GetTicks64();
  for (int frame = 1; frame <= frames; ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    /* A page that changes every time, as a match's does. */
    for (size_t i = 0; i < 640 * 480; i += 97) page[i] = (uint16_t)(frame * 31 + i);
    SDL_BlitSurface(source, NULL, screen, NULL);
    SDL_UpdateWindowSurface(window);
    const Uint64 deadline = start + (Uint64)frame * 31;
    const Uint64 now = SDL_GetTicks64();
    if (deadline > now) SDL_Delay((Uint32)(deadline - now));
  }
  SDL_FreeSurface(source);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
