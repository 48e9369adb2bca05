// Reading the settings file at start-up at its largest: 1 MiB of lines that
// are all bad, all the same key, all comments, all sections of their own, all
// the shortest comment, all blank; and a save of such a file written back in
// its layout.
#include <benchmark/benchmark.h>

#include <string>

#include "app/settings.h"
#include "temp_dir.h"

namespace {

// `head`, then lines made by `line(i)` up to the largest file read.
template <typename Line>
std::string Fill(Line line, std::string text = {}) {
  for (int i = 0;; ++i) {
    const std::string next = line(i);
    if (text.size() + next.size() > hk::kMaxSettingsFileSize) return text;
    text += next;
  }
}

std::string Kind(int kind) {
  switch (kind) {
    case 0: return Fill([](int i) { return "garbage line " + std::to_string(i) + "\n"; });
    case 1: return Fill([](int) { return std::string("player1_up = numpadenter\n"); }, "[keys]\n");
    case 2: return Fill([](int i) { return "# comment " + std::to_string(i) + "\n"; });
    case 3: return Fill([](int i) { return "[s" + std::to_string(i) + "]\nx=1\n"; });
    case 4: return Fill([](int) { return std::string("#\n"); });
    default: return Fill([](int) { return std::string("\n"); });
  }
}

void SettingsRead(benchmark::State& state) {
  hk::test::TempDir dir;
  const std::string file = dir.Write("settings.ini", Kind(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    hk::LoadedSettings loaded = hk::LoadSettings(file);
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(SettingsRead)->Name("SettingsRead")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void SettingsFormat(benchmark::State& state) {
  const hk::ParsedSettings parsed = hk::ReadSettingsText(Kind(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    std::string text = hk::FormatSettings(parsed.settings);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(SettingsFormat)->Name("SettingsFormat")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
