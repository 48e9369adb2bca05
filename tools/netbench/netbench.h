// Matches of random keys between two rollback controllers over the simulated
// network, measured: desyncs, rollback depths, stalls, bytes each way.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/impairment.h"

namespace hk::netbench {

struct MatchSetup {
  std::string gameDir;
  std::string map;          // a name under gameDir/Maps
  int frames = 1935;        // the host leaves after this many frames (one minute) unless the match ends first
  std::uint32_t seed = 1;   // keys, the peers' phase and the network's faults
  net::ImpairmentSettings network;
  // Who presses the keys: random keys held for random moments, or the
  // computer opponent (normal), each peer's reading its own predicted match.
  bool computers = false;
  // For checking the measurement itself: after showing this many frames the
  // joiner's chopper is nudged by a pixel, which must be found as a desync
  // (-1: never).
  int nudgeJoinerAfter = -1;
};

struct MatchOutcome {
  bool loaded = false;
  bool ended = false;         // both peers ended the match at the same frame
  bool endedByRules = false;  // ... because a player lost the last life
  bool desynced = false;      // a controller found a desync, or the final hashes differ
  bool lost = false;          // a controller gave the connection up
  std::uint32_t framesCompared = 0;   // confirmed frames whose hashes both peers reported
  std::uint32_t frames = 0;           // frames of the match
  double seconds = 0;                 // simulated time from the first frame to the end
  int inputDelay = 0;          // at the start, from the round trip
  std::uint32_t delayChanges = 0;  // times either peer chose it again during the match
  std::array<std::uint64_t, 17> depths{};   // rollbacks by depth, both peers (last: 16 or deeper)
  std::uint32_t maxRollback = 0;
  std::uint64_t stalls = 0;                 // both peers
  std::uint64_t bytes[2] = {0, 0};          // host to joiner, joiner to host
  std::uint64_t packets[2] = {0, 0};
};

// Loads the map on two headless games (host: player 1, joiner: player 2) and
// plays one match between their controllers.
MatchOutcome PlayMatch(const MatchSetup& setup);

}  // namespace hk::netbench
