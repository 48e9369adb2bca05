// LoadLevel as the game button runs it: sounds, icons, background, pools,
// both models and every block of a generated map, from files on disk, for a
// small map and for one of the format's largest block count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// Each shipped map with the shipped pictures, sounds and models, as a player
// starts it: LoadLevel/shipped/<map>.
void ShippedLevelLoad(benchmark::State& state, const std::string& map) {
  static hk::test::TempDir dir;
  static const bool copied = hk::bench::CopyShippedGame(dir);
  hk::HeadlessPlatform platform;
  hk::TfrmDD form(platform);
  if (!copied || !hk::bench::StartGameIn(form, platform, dir)) {
    state.SkipWithError("the shipped game could not be started");
    return;
  }
  form.MapName = map;
  for (auto _ : state) {
    const bool loaded =
        hk::RunHandler(form, [&] { form.LoadLevel(form.LeftModelDir(), form.RightModelDir(), form.MapPath()); });
    if (!loaded || !form.InGame) {
      state.SkipWithError("the match did not load");
      break;
    }
    platform.sounds.clear();
  }
}

void RegisterShippedRows() {
  std::error_code ec;
  std::vector<std::string> maps;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(HK_GAME_DIR) / "Maps", ec))
    if (entry.path().extension() == ".hmf") maps.push_back(entry.path().stem().string());
  std::sort(maps.begin(), maps.end());
  for (const std::string& map : maps)
    benchmark::RegisterBenchmark(("LoadLevel/shipped/" + map).c_str(), [map](benchmark::State& state) {
      ShippedLevelLoad(state, map);
    })->Unit(benchmark::kMillisecond);
}
const bool kShippedRowsRegistered = (RegisterShippedRows(), true);

}  // namespace
