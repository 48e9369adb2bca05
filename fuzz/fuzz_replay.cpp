// The replay reader on any bytes (and the replay list's reader of a file's
// start, which agrees with it): it returns a replay or raises ReplayError,
// and what it returns is written and read back unchanged. A replay that
// decodes is then loaded as the runner loads it, in the generated game
// folder, and its first frames are played: whatever it carries into the
// match, the load refuses it or the frames run without fault.
#include <cstdlib>
#include <string>

#include "app/application.h"
#include "app/tfrmdd.h"
#include "fuzz_support.h"
#include "game/replay.h"
#include "platform/headless/headless_platform.h"

namespace {

// The folder the seeds were recorded in (their pictures are there);
// HOVERKIN_GAME_DIR, as CI sets it, else the build's own.
const std::string& GameFolder() {
  static const std::string dir = [] {
    const char* env = std::getenv("HOVERKIN_GAME_DIR");
    return std::string(env && *env ? env : HK_GAME_DIR);
  }();
  return dir;
}

// Enough frames for a gun, a rocket and a bomb to be fired and to fly.
constexpr std::size_t kFramesPlayed = 8;

void LoadAndPlay(const hk::Replay& replay) {
  if (replay.frames.empty()) return;
  hk::HeadlessPlatform platform;
  platform.SetTick(replay.frames[0].tick);
  platform.SetCurrentDirectoryOverride(GameFolder());
  hk::TfrmDD form(platform);
  form.Replaying = true;
  static const std::string work = hk::fuzz::ScratchDir() + "/work";
  bool loaded = false;
  hk::RunHandler(form, [&] {
    form.OpenDevices();
    try {
      form.LoadReplayMatch(replay, work);
      loaded = true;
    } catch (const hk::ReplayError&) {
    }
  });
  if (!loaded || form.Closed()) return;
  for (std::size_t i = 0; i < replay.frames.size() && i < kFramesPlayed; ++i) {
    platform.SetTick(replay.frames[i].tick);
    hk::RunHandler(form, [&] { form.PlayReplayFrame(replay, i); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The list's reader of a file's start: a summary or ReplayError, never
  // more; where the whole replay decodes too, the two agree.
  bool summarized = false;
  hk::ReplaySummary summary;
  try {
    summary = hk::DecodeReplaySummary(data, size);
    summarized = true;
  } catch (const hk::ReplayError&) {
  }
  hk::Replay replay;
  try {
    replay = hk::DecodeReplay(data, size);
  } catch (const hk::ReplayError&) {
    return 0;
  }
  if (!summarized || summary.mapName != replay.mapName || summary.finalWins != replay.finalWins ||
      summary.players[0].seat != replay.players[0].seat || summary.players[1].seat != replay.players[1].seat ||
      (summary.lengthKnown && summary.frames != replay.frames.size()))
    __builtin_trap();
  const std::vector<std::uint8_t> again = hk::EncodeReplay(replay);
  const hk::Replay back = hk::DecodeReplay(again.data(), again.size());
  bool same = back.frames.size() == replay.frames.size() && back.checks.size() == replay.checks.size() &&
              back.cheats.size() == replay.cheats.size() && back.mapFile == replay.mapFile &&
              back.pairs == replay.pairs && back.pictures.size() == replay.pictures.size();
  for (std::size_t i = 0; same && i < back.frames.size(); ++i)
    same = back.frames[i].keys == replay.frames[i].keys && back.frames[i].tick == replay.frames[i].tick &&
           back.frames[i].stopAfter == replay.frames[i].stopAfter;
  for (std::size_t i = 0; same && i < back.checks.size(); ++i)
    same = back.checks[i].frame == replay.checks[i].frame && back.checks[i].hash == replay.checks[i].hash;
  if (!same) __builtin_trap();
  LoadAndPlay(replay);
  return 0;
}
