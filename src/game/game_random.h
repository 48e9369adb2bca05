// The game's pseudo-random generator: a 32-bit linear congruential sequence,
// seeded from the clock at start-up (or by the runner), so a seed gives the
// same choices on every machine.
#pragma once
#include <cstdint>

namespace hk {

class GameRandom {
 public:
  void Seed(std::uint32_t seed) { state_ = seed; }
  std::uint32_t State() const { return state_; }
  // A uniform integer in 0 .. range-1 (0 when range is 0).
  std::uint32_t Next(std::uint32_t range) {
    state_ = state_ * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * range) >> 32);
  }

 private:
  std::uint32_t state_ = 0;
};

}  // namespace hk
