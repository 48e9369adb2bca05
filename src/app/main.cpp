// Program entry: the application with its one window, run until it closes.
//   hoverkin                 the game; every match is recorded as a replay
//   hoverkin --replay FILE   plays a replay in the window
// `--computer PLAYER[:LEVEL]` (repeatable) lets the computer play a player.
#include <SDL.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/computer_seat.h"
#include "app/application.h"
#include "app/replay_files.h"
#include "app/settings.h"
#include "app/tfrmdd.h"
#include "platform/sdl/sdl_platform.h"

namespace {

// Every match goes to the replay folder when it ends; the newest 100 stay.
void KeepReplay(const hk::Replay& replay) {
  const std::string folder = hk::ReplayFolder();
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string file = folder + "/" + hk::ReplayFileName(std::time(nullptr), replay.mapName);
  if (!hk::WriteFileAtomically(file, hk::EncodeReplay(replay)))
    std::fprintf(stderr, "%s: cannot write the replay %s\n", hk::kApplicationTitle, file.c_str());
  hk::PruneReplays(folder, 100);
}

// A temporary folder for a replay's map and model files.
struct WorkDir {
  std::string path;
  WorkDir() {
    char name[] = "/tmp/hoverkin-replay-XXXXXX";
    if (const char* made = ::mkdtemp(name)) path = made;
  }
  ~WorkDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

constexpr const char* kUsage =
    "usage: hoverkin [--computer PLAYER[:LEVEL]]...  (PLAYER 1 or 2, LEVEL easy, normal or hard)\n"
    "       hoverkin --replay FILE\n"
    "       hoverkin --classic ...\n";

}  // namespace

int main(int argc, char** argv) {
  std::shared_ptr<const hk::Replay> replay;
  std::string replayName;
  std::vector<hk::ai::ComputerChoice> computers;
  // The comforts around play are on unless --classic asks for the old game
  // exactly (and its classic keys and sound).
  hk::Presentation presentation;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string why;
    if (arg == "--computer" && i + 1 < argc) {
      if (auto choice = hk::ai::ParseComputerChoice(argv[++i], why)) {
        computers.push_back(*choice);
        continue;
      }
    } else if (arg == "--replay" && i + 1 < argc && replayName.empty()) {
      replayName = argv[++i];
      continue;
    } else if (arg == "--classic") {
      presentation.modern = false;
      continue;
    } else if (arg == "--computer") {
      why = "--computer needs PLAYER[:LEVEL]";
    } else if (arg == "--replay") {
      why = "--replay needs one FILE";
    } else {
      why = "unknown argument \"" + arg + "\"";
    }
    std::fprintf(stderr, "%s: %s\n%s", hk::kApplicationTitle, why.c_str(), kUsage);
    return 2;
  }
  if (!replayName.empty() && !computers.empty()) {
    std::fprintf(stderr, "%s: --replay plays a recorded match, without --computer\n%s", hk::kApplicationTitle, kUsage);
    return 2;
  }
  if (!replayName.empty()) {
    const auto bytes = hk::ReadFileBytes(replayName);
    try {
      if (!bytes) throw hk::ReplayError("cannot be read");
      auto decoded = std::make_shared<hk::Replay>(hk::DecodeReplay(bytes->data(), bytes->size()));
      if (decoded->frames.empty()) throw hk::ReplayError("damaged: no frames");
      replay = std::move(decoded);
    } catch (const hk::ReplayError& e) {
      std::fprintf(stderr, "%s: %s: %s\n", hk::kApplicationTitle, replayName.c_str(), e.what());
      return 2;
    }
  }
  try {
    WorkDir work;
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
    if (replay) {
      form.PendingReplay = replay;
      form.ReplayName = replayName;
      form.ReplayWorkDir = work.path;
    } else {
      form.MatchRecorded = KeepReplay;
    }
    hk::ai::ComputerSeats seats(computers, platform.GetTickCount());
    if (!seats.Empty())
      platform.SetKeyOverlay([&](std::array<std::uint8_t, 256>& keys) {
        // The computer presses the keys the controls read, as bound now.
        for (int player = 1; player <= 2; ++player)
          seats.Bind(player, hk::BoundKeys(form.settings.keys[static_cast<std::size_t>(player - 1)]));
        seats.Overlay(form, form.InGame, form.FrameTick, keys);
      });
    const int status = platform.Run(form);
    return form.ReplayFailed ? 2 : status;
  } catch (const std::exception& e) {
    // Without a window there is nowhere else to say why.
    std::fprintf(stderr, "%s: %s\n", hk::kApplicationTitle, e.what());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, hk::kApplicationTitle, e.what(), nullptr);
    return 1;
  }
}
