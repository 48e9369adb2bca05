// LoadLevel as the game button runs it: sounds, icons, background, pools,
// both models and every block of a generated map, from files on disk, for a
// small map and for one of the format's largest block count.
#include <benchmark/benchmark.h>

#include <memory>

#include "fixture_game.h"
#include "bench_maps.h"
#include "app/application.h"
#include "app/tfrmdd.h"
#include "platform/headless/headless_platform.h"


namespace {

void LevelLoad(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  hk::test::TempDir dir;
  hk::HeadlessPlatform platform;
  hk::TfrmDD form(platform);
  if (!hk::bench::StartGame(form, platform, dir, hk::bench::SpreadFolder(blocks))) {
    state.SkipWithError("the game did not start");
    return;
  }
  for (auto _ : state) {
    const bool loaded =
        hk::RunHandler(form, [&] { form.LoadLevel(form.LeftModelDir(), form.RightModelDir(), form.MapPath()); });
    if (!loaded || form.ObjectCount != blocks + 2) {
      state.SkipWithError("the match did not load");
      break;
    }
    platform.sounds.clear();
  }
}
BENCHMARK(LevelLoad)->Name("LoadLevel")->Arg(100)->Arg(65533)->Unit(benchmark::kMillisecond);

}  // namespace
