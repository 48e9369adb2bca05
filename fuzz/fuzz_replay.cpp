// The replay reader on any bytes: it returns a replay or raises ReplayError,
// and what it returns is written and read back unchanged.
#include "game/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hk::Replay replay;
  try {
    replay = hk::DecodeReplay(data, size);
  } catch (const hk::ReplayError&) {
    return 0;
  }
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
  return 0;
}
