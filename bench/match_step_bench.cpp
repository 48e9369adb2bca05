// The match core's own costs: one frame of a busy match without and with
// drawing, a snapshot saved and restored, and a ten-minute replay checked
// frame by frame against its stored hashes.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "app/tfrmdd.h"
#include "bench_maps.h"
#include "game/replay.h"

namespace {

using hk::bench::ResetScene;
using hk::bench::SpreadMatch;
using hk::bench::SpreadMatchOf;

// The rows at 100 blocks use the busy map, the others generated ones.
constexpr int kBusyMap = 0;
int MapOf(int blocks) { return blocks == 100 ? kBusyMap : blocks; }

// One frame with every slot of the six pools in flight, as GameFrameBusyMatch
// runs it. With drawing the window hosts the frame (its sounds are played);
// without, the core runs on its own, as a replay check or a look-ahead runs
// it: only the state moves on.
void Step(benchmark::State& state, int blocks, bool draw) {
  SpreadMatch& m = SpreadMatchOf(MapOf(blocks));
  if (!m.ready) {
    state.SkipWithError("the match did not load");
    return;
  }
  hk::TfrmDD& f = *m.form;
  hk::MatchEvents* host = f.Events;
  if (!draw) f.Events = nullptr;
  hk::FrameInput in;
  in.tick = m.platform.GetTickCount();
  for (auto _ : state) {
    ResetScene(f);
    m.platform.sounds.clear();
    in.tick += 31;
    if (draw) {
      f.ClearBackBuffer(0, 0, 0);
      const hk::MatchPage page = f.Page();
      benchmark::DoNotOptimize(f.Step(in, &page));
      f.FlipPages();
    } else {
      benchmark::DoNotOptimize(f.Step(in));
    }
  }
  f.Events = host;
  if (!f.InGame) state.SkipWithError("the match ended during the run");
}

// Save and restore: what a rollback pays per step back.
void Snapshot(benchmark::State& state, int blocks) {
  SpreadMatch& m = SpreadMatchOf(MapOf(blocks));
  if (!m.ready) {
    state.SkipWithError("the match did not load");
    return;
  }
  hk::TfrmDD& f = *m.form;
  hk::MatchSnapshot snapshot;
  f.Save(snapshot);
  const std::uint64_t hash = f.StateHash();
  for (auto _ : state) {
    f.Save(snapshot);
    f.Restore(snapshot);
    benchmark::ClobberMemory();
  }
  if (f.StateHash() != hash) state.SkipWithError("the snapshot did not bring the match back");
}

// Ten minutes of 31 ms frames on the busy map: both players' keys change at
// random every few frames, cheat mode is on and F12 refills the lives every
// 500 frames, so the match lasts. Recorded once; each iteration reads the
// file and replays every frame without drawing, checking the stored hashes.
// The level load before the first frame is not timed.
constexpr std::uint32_t kTenMinutes = 19355;

struct TenMinutes {
  std::vector<std::uint8_t> file;
  hk::MatchSnapshot start;
};

TenMinutes Record(hk::TfrmDD& f) {
  TenMinutes t;
  f.Save(t.start);
  hk::Replay r;
  std::mt19937 random(2026);
  std::array<std::uint8_t, 2> keys{};
  std::array<int, 2> hold{};
  std::uint32_t tick = 100000;
  r.cheats.push_back({0, hk::CheatKey::Toggle});
  for (std::uint32_t i = 0; i < kTenMinutes; ++i) {
    for (int p = 0; p < 2; ++p) {
      if (--hold[static_cast<std::size_t>(p)] > 0) continue;
      keys[static_cast<std::size_t>(p)] = static_cast<std::uint8_t>(random() & hk::control::kAll);
      hold[static_cast<std::size_t>(p)] = 1 + static_cast<int>(random() % 30);
    }
    if (i % 500 == 499) r.cheats.push_back({i, hk::CheatKey::Lives});
    r.frames.push_back(hk::ReplayFrame{keys, tick, -1});
    tick += 31;
  }
  std::size_t cheat = 0;
  for (std::uint32_t i = 0; i < kTenMinutes; ++i) {
    for (; cheat < r.cheats.size() && r.cheats[cheat].frame == i; ++cheat) f.PressCheatKey(r.cheats[cheat].key);
    f.Step(hk::FrameInput{r.frames[i].keys, r.frames[i].tick, -1});
    if (i % hk::kReplayCheckInterval == hk::kReplayCheckInterval - 1 || i + 1 == kTenMinutes)
      r.checks.push_back({i, f.StateHash()});
  }
  t.file = hk::EncodeReplay(r);
  f.Restore(t.start);
  return t;
}

void ReplayVerify(benchmark::State& state) {
  SpreadMatch& m = SpreadMatchOf(kBusyMap);
  if (!m.ready) {
    state.SkipWithError("the match did not load");
    return;
  }
  hk::TfrmDD& f = *m.form;
  // The core on its own: no window hears its sounds or enters its menu.
  hk::MatchEvents* host = f.Events;
  f.Events = nullptr;
  static const TenMinutes recorded = Record(f);
  int differing = 0;
  for (auto _ : state) {
    const hk::Replay r = hk::DecodeReplay(recorded.file.data(), recorded.file.size());
    f.Restore(recorded.start);
    std::size_t cheat = 0, check = 0;
    for (std::uint32_t i = 0; i < r.frames.size(); ++i) {
      for (; cheat < r.cheats.size() && r.cheats[cheat].frame == i; ++cheat) f.PressCheatKey(r.cheats[cheat].key);
      f.Step(hk::FrameInput{r.frames[i].keys, r.frames[i].tick, r.frames[i].stopAfter});
      if (check < r.checks.size() && r.checks[check].frame == i) differing += r.checks[check++].hash != f.StateHash();
    }
  }
  f.Restore(recorded.start);
  f.Events = host;
  state.counters["replay_bytes"] = static_cast<double>(recorded.file.size());
  state.counters["frames"] = kTenMinutes;
  if (differing) state.SkipWithError("the replay did not verify");
}

void RegisterRows() {
  for (const bool draw : {false, true})
    for (const int blocks : draw ? std::vector<int>{100} : std::vector<int>{100, 10000}) {
      const std::string name = std::string("Step/") + (draw ? "draw" : "nodraw") + "/" + std::to_string(blocks);
      benchmark::RegisterBenchmark(name.c_str(), [blocks, draw](benchmark::State& s) { Step(s, blocks, draw); })
          ->Unit(benchmark::kMicrosecond);
    }
  for (const int blocks : {100, 65533})
    benchmark::RegisterBenchmark(("Snapshot/" + std::to_string(blocks)).c_str(),
                                 [blocks](benchmark::State& s) { Snapshot(s, blocks); })
        ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ReplayVerify/10min", ReplayVerify)->Unit(benchmark::kMillisecond);
}
const bool kRowsRegistered = (RegisterRows(), true);

}  // namespace
