// The game in a page: the page's options instead of a command line, the
// game's data packed under /game, settings and replays under the home folder
// (kept in the browser's storage by the page), then the main loop.
#include <emscripten.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/application.h"
#include "app/replay_files.h"
#include "app/replay_screens.h"
#include "app/settings.h"
#include "app/tfrmdd.h"
#include "menu/modern_menu.h"
#include "platform/web/web_platform.h"

namespace {

// Where the page puts a replay file the player opens (page.js).
constexpr const char* kOpenedReplay = "/home/web_user/.local/share/hoverkin/opened.hkr";

// The match so far, kept when the page was hidden or left: replaced by the
// next such copy of the same match, and by the whole match when it ends.
struct KeptSoFar {
  const hk::Replay* match = nullptr;
  std::size_t frames = 0;
  std::string file;
};
KeptSoFar g_soFar;

void ForgetSoFar(const std::string& kept) {
  if (!g_soFar.file.empty() && g_soFar.file != kept) std::remove(g_soFar.file.c_str());
  g_soFar = KeptSoFar{};
}

// Every match goes to the replay folder when it ends; the newest 100 stay,
// and the page keeps them in its storage (each file as it is written).
void KeepReplay(const hk::Replay& replay) {
  const std::string file = hk::KeepReplayFile(replay);
  if (&replay == g_soFar.match && !file.empty()) ForgetSoFar(file);
}

// Lives as long as the page.
struct Game {
  hk::WebPlatform platform;
  hk::TfrmDD form;
  // The stored replays' browser and the viewer, as on the desktop.
  hk::ReplayScreens screens;
  Game(bool stepped, std::uint32_t seed) : platform(stepped, seed), form(platform), screens(form) {}
};
Game* g_game = nullptr;

}  // namespace

// The page is hidden or goes (a reload, a closed tab): the match being played
// is kept as it stands, as closing the desktop window keeps it; the match
// goes on if the page comes back.
extern "C" EMSCRIPTEN_KEEPALIVE void hk_web_keep_match_so_far() {
  if (!g_game || !g_game->form.MatchRecorded) return;
  const hk::Replay* match = g_game->form.RecordingInProgress();
  std::unique_ptr<hk::Replay> soFar = g_game->form.RecordingSoFar();
  if (!soFar) return;
  if (match == g_soFar.match && soFar->frames.size() == g_soFar.frames) return;  // nothing new
  const std::string file = hk::KeepReplayFile(*soFar);
  if (file.empty()) return;
  if (match == g_soFar.match) ForgetSoFar(file);
  g_soFar = KeptSoFar{match, soFar->frames.size(), file};
}

// A text the page gives (Module.hkOptions[name]), "" without one.
std::string PageOption(const char* name) {
  auto* text = reinterpret_cast<char*>(static_cast<std::uintptr_t>(EM_ASM_INT({
    const o = Module.hkOptions ? Module.hkOptions[UTF8ToString($0)] : "";
    const value = typeof o === "string" ? o : "";
    const size = lengthBytesUTF8(value) + 1;
    const at = _malloc(size);
    stringToUTF8(value, at, size);
    return at;
  }, name)));
  std::string value = text ? text : "";
  std::free(text);
  return value;
}

int main() {
  // ?step (tests): no main loop, the page runs each pass with a fixed clock
  // step; ?seed=N seeds the game's random generator then; ?classic.
  const bool stepped = EM_ASM_INT({ return Module.hkOptions && Module.hkOptions.stepped ? 1 : 0; }) != 0;
  const bool classic = EM_ASM_INT({ return Module.hkOptions && Module.hkOptions.classic ? 1 : 0; }) != 0;
  const auto seed = static_cast<std::uint32_t>(EM_ASM_INT({ return Module.hkOptions ? Module.hkOptions.seed | 0 : 1; }));
  // ?replay: the replay file the player opened plays, as `hoverkin --replay`.
  const bool replayMode = EM_ASM_INT({ return Module.hkOptions && Module.hkOptions.replay ? 1 : 0; }) != 0;
  std::shared_ptr<const hk::Replay> replay;
  if (replayMode) {
    try {
      replay = hk::ReadReplayToPlay(kOpenedReplay);
    } catch (const hk::ReplayError& e) {
      // Not kept: the page's storage holds no file the game refused.
      std::remove(kOpenedReplay);
      // The game starts as usual, and says why the file does not play.
      const std::string why = std::string("Запись матча не воспроизводится: ") +
                              (e.Russian().empty() ? std::string("файл повреждён (") + e.what() + ")" : e.Russian());
      std::printf("%s: %s\n", hk::kApplicationTitle, why.c_str());
      EM_ASM({ if (Module.hkMessage) Module.hkMessage("Hoverkin", UTF8ToString($0), false); }, why.c_str());
    }
  }
  if (chdir("/game") != 0) {
    std::printf("%s: the game's data is missing\n", hk::kApplicationTitle);
    EM_ASM({ if (Module.hkMessage) Module.hkMessage("Hoverkin", "Нет данных игры: откройте страницу снова.", true); });
    return 1;
  }
  try {
    auto* game = new Game(stepped, seed);  // the page's, never freed
    g_game = game;
    hk::TfrmDD& form = game->form;
    const bool modern = !classic;
    form.presentation.modern = modern;
    if (modern && !stepped) {
      form.settingsFile = hk::DefaultSettingsPath();
      std::error_code ec;
      const bool saved = std::filesystem::exists(form.settingsFile, ec);
      hk::LoadedSettings loaded = hk::LoadSettings(form.settingsFile, form.presentation.defaultLanguage);
      form.settings = std::move(loaded.settings);
      // A phone has one player's controls on its screen: until the player
      // chooses otherwise, the computer plays the other side.
      if (!saved && EM_ASM_INT({ return Module.hkTouchDevice && Module.hkTouchDevice() ? 1 : 0; }) != 0)
        form.settings.seats[1].computer = true;
      // Only the page knows whether it fills the screen (it opens in the
      // window, whatever the settings say): the setting starts as it is.
      form.settings.fullscreen = EM_ASM_INT({ return Module.hkFullscreen && Module.hkFullscreen() ? 1 : 0; }) != 0;
      form.ApplySettings();
      if (!loaded.message.empty()) game->platform.ShowErrorBox(hk::kApplicationTitle, loaded.message);
    }
    // Rooms are on the server that served the page, unless the settings
    // name another.
    if (form.settings.roomServer.empty()) form.commandLineServer = PageOption("server");
    if (replay && !modern) {
      char work[] = "/tmp/hoverkin-replay-XXXXXX";
      form.PendingReplay = replay;
      form.ReplayName = "opened.hkr";
      form.ReplayWorkDir = ::mkdtemp(work) ? work : "/tmp";
    } else {
      // The modern page plays an opened replay in the viewer over the menu.
      if (replay) game->screens.PlayAtStart(replay, "opened.hkr");
      form.MatchRecorded = KeepReplay;
    }
    game->platform.Start(form);
    EM_ASM({ Module.hkStarted = true; });
    // ?room=CODE and ?watch=CODE: a friend's link opens into that room.
    const std::string room = PageOption("room"), watch = PageOption("watch");
    if (modern && !stepped && !replay && (!room.empty() || !watch.empty()))
      hk::EnterRoomFromLink(form, room.empty() ? watch : room, room.empty());
  } catch (const std::exception& e) {
    std::printf("%s: %s\n", hk::kApplicationTitle, e.what());
    EM_ASM({ if (Module.hkMessage) Module.hkMessage("Hoverkin", UTF8ToString($0), true); }, e.what());
    return 1;
  }
  return 0;
}
