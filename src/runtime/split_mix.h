// SplitMix64: the one seeded generator of everything that is ours, not the
// classic game's (that one is game/game_random.h and never changes): the
// computer players, the impairment of a simulated network, the soak scripts
// and the content generator. Small, fast, and the same sequence on every
// machine and library. Header-only, so tools that link nothing of the game
// (the content generator) use it too.
#pragma once
#include <cstdint>

namespace hk {

class SplitMix64 {
 public:
  // The sequence's step, also a good constant to spread seeds apart.
  static constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ull;

  constexpr explicit SplitMix64(std::uint64_t seed = 0) : state_(seed) {}
  constexpr std::uint64_t Next() {
    std::uint64_t z = (state_ += kGamma);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

}  // namespace hk
