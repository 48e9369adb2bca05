// The cost of mixing: one second of output at 44100 Hz with eight effects
// playing and music, pulled in the device's 1024-frame pieces. The time of
// one iteration, read against one second, is the share of a core the mixer
// takes while the game runs at its loudest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include "runtime/sound/mixer.h"

namespace hk {
namespace {

constexpr int kRate = 44100;
constexpr int kPiece = 1024;
constexpr int kVoices = 8;

std::shared_ptr<TMixSamples> Tone(int frames, double hz) {
  auto samples = std::make_shared<TMixSamples>();
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(6000 * std::sin(2 * std::numbers::pi * hz * i / kRate));
    samples->Frames.push_back(v);
    samples->Frames.push_back(static_cast<std::int16_t>(-v));
  }
  return samples;
}

void MixOneSecond(benchmark::State& state, bool clean, int voicesPlaying = kVoices) {
  TMixer mixer(kRate);
  mixer.SetCleanMix(clean);
  std::vector<TMixerVoice> voices(kVoices);
  for (int i = 0; i < kVoices; ++i) {
    // Effects of different lengths, looping so that all eight sound for the
    // whole second and each wraps at its own place.
    voices[static_cast<std::size_t>(i)].Samples = Tone(kRate / 4 + i * 3001, 200.0 + 50 * i);
    mixer.AddVoice(voices[static_cast<std::size_t>(i)]);
  }
  {
    std::lock_guard guard(mixer.VoiceLock());
    for (std::size_t i = 0; i < voices.size(); ++i) {
      voices[i].Playing = static_cast<int>(i) < voicesPlaying;
      voices[i].Looping = true;
      // Spread across the screen, as a busy duel places them.
      voices[i].Pan = -1.0f + 2.0f * static_cast<float>(i) / (kVoices - 1);
    }
  }
  const auto music = Tone(kPiece, 330.0);
  std::vector<std::int16_t> out(kPiece * TMixer::kChannels);
  for (auto _ : state) {
    for (int done = 0; done < kRate; done += kPiece) {
      const int frames = std::min(kPiece, kRate - done);
      mixer.Music()->Write(music->Frames.data(), static_cast<std::size_t>(frames));
      mixer.Mix(out.data(), frames);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  for (TMixerVoice& voice : voices) mixer.RemoveVoice(voice);
}
void BM_MixOneSecondEightVoicesAndMusic(benchmark::State& state) { MixOneSecond(state, false); }
BENCHMARK(BM_MixOneSecondEightVoicesAndMusic)->Unit(benchmark::kMicrosecond);

// The same on the clean mix: placement, volumes, limiter and saturator.
void BM_CleanMixOneSecondEightVoicesAndMusic(benchmark::State& state) { MixOneSecond(state, true); }
BENCHMARK(BM_CleanMixOneSecondEightVoicesAndMusic)->Unit(benchmark::kMicrosecond);

// A quiet moment: the music and one effect, under the saturator's knee,
// where the limiter has nothing to do and should cost nothing.
void BM_CleanMixOneSecondQuiet(benchmark::State& state) { MixOneSecond(state, true, 1); }
BENCHMARK(BM_CleanMixOneSecondQuiet)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hk
