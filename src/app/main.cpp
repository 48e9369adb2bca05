// Program entry: the application with its one window, run until it closes.
// `--computer PLAYER[:LEVEL]` (repeatable) lets the computer play a player.
#include <SDL.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ai/computer_seat.h"
#include "app/application.h"
#include "app/tfrmdd.h"
#include "platform/sdl/sdl_platform.h"

namespace {

constexpr const char* kUsage = "usage: hoverkin [--computer PLAYER[:LEVEL]]...  (PLAYER 1 or 2, LEVEL easy, normal or hard)\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<hk::ai::ComputerChoice> computers;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string why;
    if (arg == "--computer" && i + 1 < argc) {
      if (auto choice = hk::ai::ParseComputerChoice(argv[++i], why)) {
        computers.push_back(*choice);
        continue;
      }
    } else {
      why = arg == "--computer" ? "--computer needs PLAYER[:LEVEL]" : "unknown argument \"" + arg + "\"";
    }
    std::fprintf(stderr, "%s: %s\n%s", hk::kApplicationTitle, why.c_str(), kUsage);
    return 2;
  }
  try {
    hk::SdlPlatform platform;
    hk::TfrmDD form(platform);
    hk::ai::ComputerSeats seats(computers, platform.GetTickCount());
    if (!seats.Empty())
      platform.SetKeyOverlay([&](std::array<std::uint8_t, 256>& keys) { seats.Overlay(form, form.InGame, form.FrameTick, keys); });
    return platform.Run(form);
  } catch (const std::exception& e) {
    // Without a window there is nowhere else to say why.
    std::fprintf(stderr, "%s: %s\n", hk::kApplicationTitle, e.what());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, hk::kApplicationTitle, e.what(), nullptr);
    return 1;
  }
}
