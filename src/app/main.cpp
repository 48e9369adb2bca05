// Program entry: the command line, then the application with its one window,
// run until it closes.
#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "app/application.h"
#include "app/command_line.h"
#include "app/tfrmdd.h"
#include "platform/sdl/sdl_platform.h"

int main(int argc, char** argv) {
  const hk::CommandLine args = hk::ParseCommandLine(argc, argv);
  if (!args.error.empty()) {
    std::fprintf(stderr, "hoverkin: %s\nПодробнее: hoverkin --help\n", args.error.c_str());
    return 2;
  }
  if (args.help) {
    std::fputs(hk::UsageText().c_str(), stdout);
    return 0;
  }
  if (args.version) {
    std::printf("hoverkin %s\n", hk::kProgramVersion);
    return 0;
  }
  // The game takes its folder from the current directory, as it always did.
  if (!args.dataDir.empty() && chdir(args.dataDir.c_str()) != 0) {
    std::fprintf(stderr, "hoverkin: нет доступа к папке данных «%s»: %s\n", args.dataDir.c_str(),
                 std::strerror(errno));
    return 2;
  }
  try {
    hk::SdlPlatform platform;
    hk::TfrmDD form(platform);
    form.presentation.modern = args.modern;
    return platform.Run(form);
  } catch (const std::exception& e) {
    // Without a window there is nowhere else to say why.
    std::fprintf(stderr, "%s: %s\n", hk::kApplicationTitle, e.what());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, hk::kApplicationTitle, e.what(), nullptr);
    return 1;
  }
}
