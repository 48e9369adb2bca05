// Replays on disk: reading a file whole, writing one so that it is either
// whole or absent, and the folder where the game keeps its replays.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hk {

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path);
// Written to a temporary file next to `path` (TemporaryNameFor), then
// renamed over it; false when it could not be written, with the system's
// reason in `why` when given (nothing is left behind).
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* why = nullptr);
// "<path>.part-<our process id>": a kill leaves it behind, and the next
// start tells by the id whether its writer is gone.
std::string TemporaryNameFor(const std::string& path);
// Removes the replay temporaries in `folder` whose writer is gone (and old
// unnumbered ".hkr.part" files); answers what was removed.
std::vector<std::string> RemoveStaleReplayTemporaries(const std::string& folder);

// $XDG_DATA_HOME/hoverkin/replays, or ~/.local/share/hoverkin/replays; empty
// when neither variable is set.
std::string ReplayFolder();
// "2026-12-18_01-02-03_FuelFight.hkr" for a match on that map started then.
std::string ReplayFileName(std::time_t when, const std::string& mapName);
// Keeps the newest `keep` replays (by name, which sorts by time) in the folder.
void PruneReplays(const std::string& folder, std::size_t keep);

struct Replay;
// The replay in `path`, to play in the window. Throws ReplayError when the
// file cannot be read, is not a replay, or holds no frame.
std::shared_ptr<const Replay> ReadReplayToPlay(const std::string& path);
// Keeps a finished match in the replay folder, as the newest of at most 100;
// the file written, or empty when there is no folder or it could not be
// written: then said on standard error and in `error` when given ("Cannot
// write the replay "FILE": REASON").
std::string KeepReplayFile(const Replay& replay, std::string* error = nullptr);

}  // namespace hk
