// The replays kept in a folder, as the browser lists them: each read only as
// far as its summary (a bounded start of the file), newest first. Files from
// anyone: only regular files directly in the folder are opened (a link is
// never followed), never waiting for a pipe, and one that cannot be read as
// a replay is listed as damaged.
#pragma once
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "game/replay.h"

namespace hk {

// How much of a file the list reads: more than any summary needs.
inline constexpr std::size_t kReplaySummaryBytes = 16384;
// At most this many folder entries are looked at, and this many listed.
inline constexpr std::size_t kMostReplayEntriesScanned = 4096;
inline constexpr std::size_t kMostReplaysListed = 200;

struct ReplayEntry {
  std::string name;  // the file's name in the folder
  std::time_t when = 0;
  bool damaged = false;
  std::string fault;  // why, when damaged
  ReplaySummary summary;
};

std::vector<ReplayEntry> ListReplays(const std::string& folder);
// Removes the named replay from the folder (a plain name, nothing else);
// false with the reason in `why`.
bool RemoveReplay(const std::string& folder, const std::string& name, std::string& why);

}  // namespace hk
