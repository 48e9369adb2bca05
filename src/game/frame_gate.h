// The classic pacing: the game and the menu run a frame when more than
// kFrameGateMs milliseconds have passed since the last one, so a frame comes
// at the earliest 31 ms after the one before. The back ends wait for exactly
// that moment instead of spinning.
#pragma once
#include <cstdint>

namespace hk {

inline constexpr std::uint32_t kFrameGateMs = 30;

inline constexpr bool FrameDue(std::uint32_t elapsedMs) { return elapsedMs > kFrameGateMs; }

// Milliseconds until a frame is due; 0 when it is.
inline constexpr std::uint32_t MsUntilFrameDue(std::uint32_t elapsedMs) {
  return FrameDue(elapsedMs) ? 0 : kFrameGateMs + 1 - elapsedMs;
}

}  // namespace hk
