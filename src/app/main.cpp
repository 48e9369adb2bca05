// Program entry: the application with its one window, run until it closes.
#include <SDL.h>

#include <cstdio>
#include <exception>
#include <new>

#include "app/application.h"
#include "app/tfrmdd.h"
#include "platform/sdl/sdl_platform.h"

int main(int, char**) {
  try {
    hk::SdlPlatform platform;
    hk::TfrmDD form(platform);
    return platform.Run(form);
  } catch (const std::bad_alloc&) {
    const char* text = "Not enough memory to start the game";
    std::fprintf(stderr, "%s: %s\n", hk::kApplicationTitle, text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, hk::kApplicationTitle, text, nullptr);
    return 1;
  } catch (const std::exception& e) {
    // Without a window there is nowhere else to say why.
    std::fprintf(stderr, "%s: %s\n", hk::kApplicationTitle, e.what());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, hk::kApplicationTitle, e.what(), nullptr);
    return 1;
  }
}
