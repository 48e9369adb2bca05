// The classic pacing: the game and the menu run a frame when more than
// kFrameGateMs milliseconds have passed since the last one, so a frame comes
// at the earliest kFramePeriodMs (31 ms) after the one before. The back ends
// wait for exactly that moment instead of spinning.
//
// Two facts, one derived from the other: the gate's test is "more than 30",
// and the time one frame stands for wherever frames are paced by a clock of
// our own (online frames, a replay's tick step, a runner's step) is the
// gate's shortest period, 31.
#pragma once
#include <cstdint>

namespace hk {

inline constexpr std::uint32_t kFrameGateMs = 30;
inline constexpr std::uint32_t kFramePeriodMs = kFrameGateMs + 1;

inline constexpr bool FrameDue(std::uint32_t elapsedMs) { return elapsedMs > kFrameGateMs; }

// The last frame's tick that makes a frame due at `now`: a screen that has
// just changed sets it so, and its first page comes without waiting out the
// gate.
inline constexpr std::uint32_t FrameDueNow(std::uint32_t now) { return now - kFramePeriodMs; }

// Milliseconds until a frame is due; 0 when it is.
inline constexpr std::uint32_t MsUntilFrameDue(std::uint32_t elapsedMs) {
  return FrameDue(elapsedMs) ? 0 : kFramePeriodMs - elapsedMs;
}

}  // namespace hk
