// The worst frame an online match can ask for: the other player's keys for
// the oldest predicted frame turn out wrong, so the match goes back to the
// state before it, runs the predicted frames again silently and undrawn
// (saving the state before each and hashing the state after, as the
// rollback controller does), and then runs and draws the newest frame with
// its sounds.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "app/tfrmdd.h"
#include "bench_maps.h"
#include "net/rollback.h"

namespace {

using hk::bench::ResetScene;
using hk::bench::SpreadMatch;
using hk::bench::SpreadMatchOf;

void RollbackFrame(benchmark::State& state, int blocks) {
  SpreadMatch& m = SpreadMatchOf(blocks);
  if (!m.ready) {
    state.SkipWithError("the match did not load");
    return;
  }
  hk::TfrmDD& f = *m.form;
  // The deepest rollback: every frame the controller may run ahead of the
  // last one whose keys are known.
  constexpr int kDepth = static_cast<int>(hk::net::kMaxPrediction);
  std::mt19937 random(7);
  std::vector<hk::FrameInput> inputs(kDepth + 1);
  std::uint32_t tick = m.platform.GetTickCount();
  for (hk::FrameInput& in : inputs) {
    in.keys = {static_cast<std::uint8_t>(random() & hk::control::kAll),
               static_cast<std::uint8_t>(random() & hk::control::kAll)};
    in.tick = (tick += 31);
  }
  ResetScene(f);
  hk::MatchSnapshot base;
  f.Save(base);
  std::vector<hk::MatchSnapshot> before(kDepth + 1);
  hk::MatchEvents* host = f.Events;
  for (auto _ : state) {
    f.Restore(base);
    f.Events = nullptr;   // frames run again are neither heard nor drawn
    for (int i = 0; i < kDepth; ++i) {
      f.Save(before[static_cast<std::size_t>(i)]);
      f.Step(inputs[static_cast<std::size_t>(i)]);
      benchmark::DoNotOptimize(f.StateHash());   // each frame's hash is kept for the checks
    }
    f.Events = host;
    f.Save(before[kDepth]);
    m.platform.sounds.clear();
    f.ClearBackBuffer(0, 0, 0);
    const hk::MatchPage page = f.Page();
    benchmark::DoNotOptimize(f.Step(inputs[kDepth], &page));
    benchmark::DoNotOptimize(f.StateHash());
    f.FlipPages();
  }
  f.Events = host;
  f.Restore(base);
  state.counters["depth"] = kDepth;
  if (!f.InGame) state.SkipWithError("the match ended during the run");
}

void RegisterRows() {
  for (const int blocks : {1000})
    benchmark::RegisterBenchmark(("RollbackFrame/" + std::to_string(blocks)).c_str(),
                                 [blocks](benchmark::State& s) { RollbackFrame(s, blocks); })
        ->Unit(benchmark::kMillisecond);
}
const bool kRowsRegistered = (RegisterRows(), true);

}  // namespace
