// One whole game frame, drawing included, on a map of 100 blocks with every
// slot of the six projectile pools in flight: the cost the 31 ms frame gate
// has to cover.
#include <benchmark/benchmark.h>

#include <functional>

#include "../tests/fixture_game.h"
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

void GameFrameBusyMatch(benchmark::State& state) {
  hk::test::TempDir dir;
  hk::test::WriteGameFolder(dir.path(), BusyFolder());
  hk::HeadlessPlatform platform;
  platform.SetCurrentDirectoryOverride(dir.str());
  hk::TfrmDD form(platform);
  const bool loaded = hk::RunHandler(form, [&] {
    form.FormCreate();
    form.FormActivate();
    form.LoadLevel(form.LeftModelDir(), form.RightModelDir(), form.MapPath());
  });
  if (!loaded || !form.InGame || form.ObjectCount != 102) {
    state.SkipWithError("the match did not load");
    return;
  }
  for (auto _ : state) {
    // Keep both choppers flying and every projectile in the air, so each
    // frame moves, draws and tests the same busy scene.
    for (int p = 1; p <= 2; ++p) {
      hk::TSprite& c = form.Objects[static_cast<std::size_t>(p - 1)];
      c.X = form.StartX[p];
      c.Y = form.StartY[p];
      c.Row = 0;
      c.Hit = false;
      c.Fuel = c.MaxFuel;
    }
    Launch(form.BulletPool1, 0, 0);
    Launch(form.BulletPool2, 13, 5);
    Launch(form.RocketPool1, 3, 9);
    Launch(form.RocketPool2, 21, 14);
    Launch(form.BombPool1, 7, 2);
    Launch(form.BombPool2, 29, 11);
    platform.sounds.clear();
    platform.AdvanceTick(31);
    benchmark::DoNotOptimize(form.GameFrame());
  }
  if (!form.InGame) state.SkipWithError("the match ended during the run");
}
BENCHMARK(GameFrameBusyMatch)->Unit(benchmark::kMicrosecond);

}  // namespace
