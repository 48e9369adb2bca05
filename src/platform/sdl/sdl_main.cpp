// Program entry: the command line, then the application with its one window,
// run until it closes.
//   hoverkin                 the game; every match is recorded as a replay
//   hoverkin --replay FILE   plays a replay in the window
// `--computer PLAYER[:LEVEL]` (repeatable) lets the computer play a player.
#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "app/online_session.h"
#include "app/replay_files.h"
#include "app/replay_screens.h"
#include "app/settings.h"
#include "app/startup_messages.h"
#include "app/tfrmdd.h"
#include "net/content_cache.h"
#include "platform/sdl/sdl_platform.h"
#include "runtime/stale_files.h"
#include "runtime/utf8.h"

namespace {

// Temporaries of writers killed before they finished: maps written by
// hoverkin-map into the game's Maps folder, replays being kept.
void RemoveLeftovers() {
  std::vector<std::filesystem::path> removed = hk::RemoveStaleTemporaries("Maps", ".hmf", ".tmp-");
  for (const std::string& replay : hk::RemoveStaleReplayTemporaries(hk::ReplayFolder())) removed.emplace_back(replay);
  for (const auto& file : removed)
    std::fprintf(stderr, "%s: removed the leftover temporary file %s\n", hk::kApplicationTitle, file.c_str());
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
  // No settings are read yet: the command line speaks the system locale's language.
  const hk::Language systemLanguage = hk::SystemLanguage();
  const hk::CommandLine args = hk::ParseCommandLine(argc, argv, systemLanguage);
  if (!args.error.empty()) {
    std::fprintf(stderr, "hoverkin: %s\n%s", args.error.c_str(), hk::UsageLine(systemLanguage).c_str());
    return 2;
  }
  if (args.help) {
    std::fputs(hk::UsageText(systemLanguage).c_str(), stdout);
    return 0;
  }
  if (args.version) {
    std::printf("hoverkin %s\n", hk::kProgramVersion);
    return 0;
  }
  // The replay is named from where the program was started, before --data.
  std::shared_ptr<const hk::Replay> replay;
  if (!args.replayFile.empty()) {
    try {
      replay = hk::ReadReplayToPlay(args.replayFile);
    } catch (const hk::ReplayError& e) {
      std::fprintf(stderr, "%s: %s: %s\n", hk::kApplicationTitle,
                   hk::Printable(args.replayFile, hk::kQuotedPathChars).c_str(), e.what());
      return 2;
    }
  }
  // The game takes its folder from the current directory, as it always did.
  if (!args.dataDir.empty() && chdir(args.dataDir.c_str()) != 0) {
    const std::string error = hk::Say(systemLanguage, hk::Txt::CmdNoDataFolder,
                                      {hk::Printable(args.dataDir, hk::kQuotedPathChars), std::strerror(errno)});
    std::fprintf(stderr, "hoverkin: %s\n", error.c_str());
    return 2;
  }
  try {
    WorkDir work;
    hk::SdlPlatform platform;
    platform.SetModern(args.modern);
    hk::TfrmDD form(platform);
    form.presentation.modern = args.modern;
    form.presentation.defaultLanguage = systemLanguage;
    if (args.modern) {
      form.settingsFile = hk::DefaultSettingsPath();
      hk::LoadedSettings loaded = hk::LoadSettings(form.settingsFile, form.presentation.defaultLanguage);
      form.settings = std::move(loaded.settings);
      form.ApplySettings();
      if (!loaded.message.empty()) platform.ShowErrorBox(hk::kApplicationTitle, loaded.message);
    }
    std::string noCache;
    form.ReplaySetsRoot = hk::net::ContentCache::DefaultRoot(noCache).string();
    // The modern presentation's replay browser and viewer; a replay from the
    // command line plays there over the menu, which it goes back to.
    hk::ReplayScreens screens(form, work.path);
    if (replay && !args.modern) {
      form.PendingReplay = replay;
      form.ReplayName = args.replayFile;
      form.ReplayWorkDir = work.path;
    } else {
      if (replay) screens.PlayAtStart(replay, args.replayFile);
      // Every match goes to the replay folder when it ends; the newest 100
      // stay. A replay that cannot be kept is said in the window too.
      form.MatchRecorded = [&platform, &form](const hk::Replay& recorded) {
        std::string error;
        if (hk::KeepReplayFile(recorded, &error).empty() && !error.empty())
          platform.ShowErrorBox(hk::kApplicationTitle, form.presentation.modern ? hk::LocalMessage(error, form.Lang()) : error);
      };
      RemoveLeftovers();
    }
    // The computer draws its random choices from the moment the game starts.
    form.computerSeed = platform.GetTickCount();
    if (!args.computers.empty()) form.commandLineComputers = args.computers;
    // Online from the command line: the menu runs as ever while the session
    // waits for the other player; the host's game button starts the match on
    // both. The menu's online screen opens sessions the same way.
    form.commandLineServer = args.server;
    if (args.host || args.join) {
      std::string error;
      const bool opened = args.host ? form.OnlinePlay().Host(args.port, error)
                                    : form.OnlinePlay().Join(args.joinAddress + ":" + std::to_string(args.port), error);
      if (!opened) {
        std::fprintf(stderr, "%s: %s\n", hk::kApplicationTitle, error.c_str());
        return 1;
      }
      if (args.host && args.modern)
        std::fprintf(stderr, "%s: ожидание второго игрока на порту %u\n", hk::kApplicationTitle, args.port);
      else if (args.host)
        std::fprintf(stderr, "%s: waiting for the other player on port %u\n", hk::kApplicationTitle, args.port);
      else if (args.modern)
        std::fprintf(stderr, "%s: подключение к %s:%u\n", hk::kApplicationTitle, args.joinAddress.c_str(), args.port);
      else
        std::fprintf(stderr, "%s: joining %s:%u\n", hk::kApplicationTitle, args.joinAddress.c_str(), args.port);
    }
    const int status = platform.Run(form);
    form.onlineSession.reset();
    return form.ReplayFailed ? 2 : status;
  } catch (const std::bad_alloc&) {
    const std::string english = "Not enough memory to start the game";
    const std::string text = args.modern ? hk::RussianMessage(english) : english;
    std::fprintf(stderr, "%s: %s\n", hk::kApplicationTitle, text.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, hk::kApplicationTitle, text.c_str(), nullptr);
    return 1;
  } catch (const std::exception& e) {
    // Without a window there is nowhere else to say why.
    const std::string text = args.modern ? hk::RussianMessage(e.what()) : std::string(e.what());
    std::fprintf(stderr, "%s: %s\n", hk::kApplicationTitle, text.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, hk::kApplicationTitle, text.c_str(), nullptr);
    return 1;
  }
}
