// One whole game frame, drawing included, with both choppers flying and
// every slot of the six projectile pools in flight: the cost the 31 ms frame
// gate has to cover, on a busy map of 100 blocks and on generated maps of up
// to the format's 65533 blocks, with the grid search and with the plain loops.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// Ten rows of ten blocks that do not overlap one another: mostly solid
// blocks, with fuel pads and deadly blocks among them, as a busy map has.
hk::test::GameFolderSpec BusyFolder() {
  hk::test::GameFolderSpec folder;
  folder.map.x1 = 100;
  folder.map.y1 = 60;
  folder.map.x2 = 500;
  folder.map.y2 = 60;
  for (int i = 0; i < 100; ++i) {
    const int texture = i % 10 == 3 ? 7 : i % 10 == 7 ? 8 : i % 2 == 0 ? 1 : 2;
    folder.map.blocks.push_back({texture, (i % 10) * 64, 110 + (i / 10) * 36});
  }
  return folder;
}

// Every slot of a pool flying across the field again.
void Launch(hk::Pool& pool, int dx, int dy) {
  for (int k = 0; k < hk::kPoolSize; ++k) {
    hk::TSprite& p = pool[static_cast<std::size_t>(k)];
    p.X = 40 + k * 38 + dx;
    p.Y = 50 + k * 27 + dy;
    p.Row = 0;
    p.Hit = false;
    p.Direction = 1;
  }
}

// Both choppers back at their starts, flying with full stores, and every
// projectile in the air again, so each frame moves, draws and tests the same
// busy scene.
void ResetScene(hk::TfrmDD& form) {
  for (int p = 1; p <= 2; ++p) {
    hk::TSprite& c = form.Objects[static_cast<std::size_t>(p - 1)];
    c.X = form.StartX[p];
    c.Y = form.StartY[p];
    c.Row = 0;
    c.Hit = false;
    c.Fuel = c.MaxFuel;
    form.Lives[p] = 10;
  }
  Launch(form.BulletPool1, 0, 0);
  Launch(form.BulletPool2, 13, 5);
  Launch(form.RocketPool1, 3, 9);
  Launch(form.RocketPool2, 21, 14);
  Launch(form.BombPool1, 7, 2);
  Launch(form.BombPool2, 29, 11);
}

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

// A loaded match on a generated map, kept for all rows of its block count
// (loading 65533 blocks takes a while). Two frames have run, so the blocks
// sit where they stay and those that overlap one another are already hit, as
// on every frame after a match's first.
struct SpreadMatch {
  hk::test::TempDir dir;
  hk::HeadlessPlatform platform;
  std::unique_ptr<hk::TfrmDD> form;
  bool ready = false;

  explicit SpreadMatch(int blocks) {
    form = std::make_unique<hk::TfrmDD>(platform);
    hk::TfrmDD& f = *form;
    const bool loaded = hk::bench::StartGame(f, platform, dir, hk::bench::SpreadFolder(blocks)) &&
                        hk::RunHandler(f, [&] { f.LoadLevel(f.LeftModelDir(), f.RightModelDir(), f.MapPath()); });
    if (!loaded || !f.InGame || f.ObjectCount != blocks + 2) return;
    for (int i = 0; i < 2; ++i) {
      ResetScene(f);
      platform.AdvanceTick(31);
      f.GameFrame();
    }
    platform.sounds.clear();
    ready = f.InGame;
  }
};

SpreadMatch& SpreadMatchOf(int blocks) {
  static std::map<int, std::unique_ptr<SpreadMatch>> matches;
  std::unique_ptr<SpreadMatch>& m = matches[blocks];
  if (!m) m = std::make_unique<SpreadMatch>(blocks);
  return *m;
}

void GameFrameSpread(benchmark::State& state, int blocks, bool plain) {
  SpreadMatch& m = SpreadMatchOf(blocks);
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
void GameFrameFirst(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  hk::test::TempDir dir;
  hk::HeadlessPlatform platform;
  hk::TfrmDD form(platform);
  if (!hk::bench::StartGame(form, platform, dir, hk::bench::SpreadFolder(blocks))) {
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
}
BENCHMARK(GameFrameFirst)->Name("GameFrame/first")->Arg(65533)->Unit(benchmark::kMillisecond);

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
