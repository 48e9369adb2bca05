// Program entry: the application with its one window, run until it closes.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "app/application.h"
#include "app/settings.h"
#include "app/tfrmdd.h"
#include "platform/sdl/sdl_platform.h"

int main(int argc, char** argv) {
  // The comforts around play are on unless --classic asks for the old game
  // exactly (and its classic keys and sound).
  hk::Presentation presentation;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--classic") == 0) presentation.modern = false;
  try {
    hk::SdlPlatform platform;
    platform.SetModern(presentation.modern);
    hk::TfrmDD form(platform);
    form.presentation = presentation;
    if (presentation.modern) {
      form.settingsFile = hk::DefaultSettingsPath();
      hk::LoadedSettings loaded = hk::LoadSettings(form.settingsFile);
      form.settings = std::move(loaded.settings);
      form.ApplySettings();
      if (!loaded.message.empty()) platform.ShowErrorBox(hk::kApplicationTitle, loaded.message);
    }
    return platform.Run(form);
  } catch (const std::exception& e) {
    // Without a window there is nowhere else to say why.
    std::fprintf(stderr, "%s: %s\n", hk::kApplicationTitle, e.what());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, hk::kApplicationTitle, e.what(), nullptr);
    return 1;
  }
}
