// One line of the runner's trace: the game's state after a pass as JSON.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace hk {
class TfrmDD;
class HeadlessPlatform;
}  // namespace hk

namespace hk::sim {

// The `net` field of an online run.
struct NetTrace {
  std::uint32_t rttMs = 0;
  int inputDelay = 0;
  std::uint32_t rollbacks = 0, maxRollback = 0;
  std::int64_t confirmedFrame = -1;
  std::uint32_t desyncs = 0;
  // Inputs packets lost, in percent: ours to the peer, the peer's to us.
  double lossToPeer = 0, lossFromPeer = 0;
  bool waiting = false;  // the match waits for a silent peer
  // In a room: its code, the session's path ("direct", "relay"; empty:
  // none yet, or no room) and how many watch.
  std::string room, path;
  int watchers = 0;
};

// Writes the state after `pass` and empties the platform's logs of sounds,
// music commands and errors, which the line reports. With `net`, the line
// has the online run's field.
std::string TraceLine(int pass, bool frameDrawn, TfrmDD& form, HeadlessPlatform& platform,
                      const NetTrace* net = nullptr);
// The same line and its newline written to `out` as it is made, never held
// whole.
void WriteTraceLine(std::FILE* out, int pass, bool frameDrawn, TfrmDD& form, HeadlessPlatform& platform,
                    const NetTrace* net = nullptr);

std::string JsonString(const std::string& text);
// A state hash as the trace writes it: "0x" and 16 lowercase hex digits.
std::string HashText(std::uint64_t hash);

}  // namespace hk::sim
