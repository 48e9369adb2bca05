// One whole game frame, drawing included, with both choppers flying and
// every slot of the six projectile pools in flight: the cost the 31 ms frame
// gate has to cover, on a busy map of 100 blocks and on generated maps of up
// to the format's 65533 blocks, with the grid search and with the plain loops.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "fixture_game.h"
#include "bench_maps.h"
#include "app/application.h"
#include "app/tfrmdd.h"
#include "platform/headless/headless_platform.h"


namespace {

using hk::bench::BusyFolder;
using hk::bench::ResetScene;

void GameFrameBusyMatch(benchmark::State& state) {
  hk::test::TempDir dir;
  hk::HeadlessPlatform platform;
  hk::TfrmDD form(platform);
  const bool loaded = hk::bench::StartGame(form, platform, dir, BusyFolder()) && hk::RunHandler(form, [&] {
    form.LoadLevel(form.LeftModelDir(), form.RightModelDir(), form.MapPath());
  });
  if (!loaded || !form.InGame || form.ObjectCount != 102) {
    state.SkipWithError("the match did not load");
    return;
  }
  for (auto _ : state) {
    ResetScene(form);
    platform.sounds.clear();
    platform.AdvanceTick(31);
    benchmark::DoNotOptimize(form.GameFrame());
  }
  if (!form.InGame) state.SkipWithError("the match ended during the run");
}
BENCHMARK(GameFrameBusyMatch)->Unit(benchmark::kMicrosecond);

using hk::bench::Layout;
using hk::bench::StartLayout;
using hk::bench::SpreadMatch;
using hk::bench::SpreadMatchOf;

void GameFrameSpread(benchmark::State& state, int blocks, bool plain, Layout layout = Layout::Spread) {
  SpreadMatch& m = SpreadMatchOf(blocks, layout);
  if (!m.ready) {
    state.SkipWithError("the match did not load");
    return;
  }
  hk::TfrmDD& form = *m.form;
  form.Collisions.Plain = plain;
  for (auto _ : state) {
    ResetScene(form);
    m.platform.sounds.clear();
    m.platform.AdvanceTick(31);
    benchmark::DoNotOptimize(form.GameFrame());
  }
  form.Collisions.Plain = false;
  if (!form.InGame) state.SkipWithError("the match ended during the run");
}

// The first frame of a match on the largest generated map, the one frame on
// which no block is hit yet: every pair of overlapping blocks is found and
// applied once. The load before it is not timed.
void GameFrameFirst(benchmark::State& state, Layout layout) {
  const int blocks = static_cast<int>(state.range(0));
  hk::test::TempDir dir;
  hk::HeadlessPlatform platform;
  hk::TfrmDD form(platform);
  if (!StartLayout(form, platform, dir, layout, blocks)) {
    state.SkipWithError("the game did not start");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const bool loaded =
        hk::RunHandler(form, [&] { form.LoadLevel(form.LeftModelDir(), form.RightModelDir(), form.MapPath()); });
    platform.sounds.clear();
    platform.AdvanceTick(31);
    state.ResumeTiming();
    if (!loaded || form.ObjectCount != blocks + 2) {
      state.SkipWithError("the match did not load");
      break;
    }
    benchmark::DoNotOptimize(form.GameFrame());
  }
  if (!form.InGame) state.SkipWithError("the first frame failed or ended the match");
}
BENCHMARK_CAPTURE(GameFrameFirst, spread, Layout::Spread)
    ->Name("GameFrame/first")
    ->Arg(65533)
    ->Unit(benchmark::kMillisecond);
// Every block at one spot: about two billion overlapping pairs on the first
// frame, of which only the first touch of each block does anything.
BENCHMARK_CAPTURE(GameFrameFirst, samespot, Layout::SameSpot)
    ->Name("GameFrame/samespotfirst")
    ->Arg(65533)
    ->Unit(benchmark::kMillisecond);

// A fresh game's load of the largest map and its first frame, as a player
// meets them: nothing allocated before, every iteration a new window. The
// start-up into the menu is not timed; first_frame_ms is the frame alone.
// Fixed iterations, so a slow first run cannot end the row.
void GameFrameCold(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  hk::test::TempDir dir;
  hk::test::WriteGameFolder(dir.path(), hk::bench::SpreadFolder(blocks));
  double frameMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto platform = std::make_unique<hk::HeadlessPlatform>();
    auto form = std::make_unique<hk::TfrmDD>(*platform);
    const bool started = hk::bench::StartGameIn(*form, *platform, dir);
    state.ResumeTiming();
    const bool loaded = started && hk::RunHandler(*form, [&] {
      form->LoadLevel(form->LeftModelDir(), form->RightModelDir(), form->MapPath());
    });
    if (!loaded || form->ObjectCount != blocks + 2) {
      state.SkipWithError("the match did not load");
      break;
    }
    platform->AdvanceTick(31);
    const auto frameStart = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(form->GameFrame());
    frameMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count();
    state.PauseTiming();
    const bool playing = form->InGame;
    form.reset();
    platform.reset();
    state.ResumeTiming();
    if (!playing) {
      state.SkipWithError("the first frame failed or ended the match");
      break;
    }
  }
  state.counters["first_frame_ms"] = benchmark::Counter(frameMs / static_cast<double>(std::max<std::int64_t>(1, state.iterations())));
}
BENCHMARK(GameFrameCold)->Name("GameFrame/cold")->Arg(65533)->Iterations(5)->Unit(benchmark::kMillisecond);

void GameFrameLayout(benchmark::State& state, Layout layout) {
  GameFrameSpread(state, static_cast<int>(state.range(0)), false, layout);
}
// The lattice drawn with the shipped pictures (larger than the generated
// ones, so more pixels are copied per block).
BENCHMARK_CAPTURE(GameFrameLayout, shipped, Layout::Shipped)
    ->Name("GameFrame/shipped")
    ->Arg(65533)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GameFrameLayout, samespot, Layout::SameSpot)
    ->Name("GameFrame/samespot")
    ->Arg(65533)
    ->Unit(benchmark::kMillisecond);

// Named GameFrame/broad/<blocks> and GameFrame/plain/<blocks>. The plain
// loops at 65533 blocks test about two billion pairs a frame; a frame that
// long already outlasts the minimum time, so such a run is one iteration.
void RegisterSpreadRows() {
  for (const bool plain : {false, true}) {
    for (const int blocks : {100, 1000, 10000, 65533}) {
      const std::string name = std::string("GameFrame/") + (plain ? "plain" : "broad") + "/" + std::to_string(blocks);
      benchmark::RegisterBenchmark(name.c_str(), [blocks, plain](benchmark::State& state) {
        GameFrameSpread(state, blocks, plain);
      })->Unit(benchmark::kMillisecond);
    }
  }
}
const bool kSpreadRowsRegistered = (RegisterSpreadRows(), true);

}  // namespace
