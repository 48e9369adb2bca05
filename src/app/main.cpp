// Program entry: the application with its one window, run until it closes.
//   hoverkin                 the game; every match is recorded as a replay
//   hoverkin --replay FILE   plays a replay in the window
#include <SDL.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <new>

#include "app/application.h"
#include "app/replay_files.h"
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

}  // namespace

int main(int argc, char** argv) {
  std::shared_ptr<const hk::Replay> replay;
  std::string replayName;
  if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) {
    replayName = argv[2];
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
  } else if (argc > 1) {
    std::fprintf(stderr, "usage: hoverkin [--replay FILE]\n");
    return 2;
  }
  try {
    WorkDir work;
    hk::SdlPlatform platform;
    hk::TfrmDD form(platform);
    if (replay) {
      form.PendingReplay = replay;
      form.ReplayName = replayName;
      form.ReplayWorkDir = work.path;
    } else {
      form.MatchRecorded = KeepReplay;
    }
    const int status = platform.Run(form);
    return form.ReplayFailed ? 2 : status;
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
