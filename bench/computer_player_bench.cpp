// The computer's thinking: the hard level's Decide on every shipped map, in
// a match that both sides play as hard computers. Only the measured side's
// Decide is timed; the other side's choice and the game frame run with the
// clock stopped. Besides Google Benchmark's own figures, each row reports the
// median and the 99th percentile of single calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "ai/computer_player.h"
#include "ai/computer_seat.h"
#include "app/application.h"
#include "app/tfrmdd.h"
#include "platform/headless/headless_platform.h"
#include "simulation.h"

namespace {

const char* const kShippedMaps[] = {"Bridges", "Canyon", "Cave", "FuelFight", "Towers"};

void Press(hk::HeadlessPlatform& platform, int player, const hk::ai::ControlKeys& k) {
  std::array<std::uint8_t, 256> keys{};
  hk::ai::WriteKeys(player, k, keys);
  for (int code = 0; code < 256; ++code)
    if (hk::ai::IsPlayerKey(player, static_cast<std::uint8_t>(code)))
      platform.SetKey(static_cast<std::uint8_t>(code), keys[static_cast<std::size_t>(code)] != 0);
}

void ComputerDecideHard(benchmark::State& state) {
  const std::string map = kShippedMaps[state.range(0)];
  hk::sim::Options options;
  options.gameDir = HK_GAME_DIR;
  options.passes = 0;
  hk::sim::Simulation sim(options);
  sim.Start();
  hk::TfrmDD& form = sim.Form();
  auto start = [&] {
    form.MapName = map;
    return hk::RunHandler(form, [&] { form.StartMatch(); }) && form.InGame;
  };
  if (!start()) {
    state.SkipWithError("the map did not load");
    return;
  }
  hk::ai::ComputerPlayer measured(1, hk::ai::Level::Hard, 1), other(2, hk::ai::Level::Hard, 2);
  std::vector<double> calls;
  int pass = 0;
  for (auto _ : state) {
    const std::uint32_t tick = sim.Platform().GetTickCount() + 31;
    const auto t0 = std::chrono::steady_clock::now();
    const hk::ai::ControlKeys keys = measured.Decide(form, tick);
    const auto t1 = std::chrono::steady_clock::now();
    state.PauseTiming();
    calls.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    Press(sim.Platform(), 1, keys);
    Press(sim.Platform(), 2, other.Decide(form, tick));
    sim.Step(pass++);
    if (!form.InGame && !start()) state.SkipWithError("the map did not load again");
    state.ResumeTiming();
  }
  if (calls.empty()) return;
  std::sort(calls.begin(), calls.end());
  state.counters["median_ms"] = calls[calls.size() / 2];
  state.counters["p99_ms"] = calls[std::min(calls.size() - 1, calls.size() * 99 / 100)];
}
BENCHMARK(ComputerDecideHard)
    ->Name("ComputerDecide/hard")
    ->DenseRange(0, 4)
    ->ArgNames({"map"})
    ->Iterations(3000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
