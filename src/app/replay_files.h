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

// A regular file's bytes; nothing for a missing or unreadable file, and for
// a directory, pipe or device (read without waiting for one).
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path);
// A replay file's bytes: a regular file of at most kMaxReplayFileBytes. Throws
// ReplayError saying why not ("cannot be read: it is a directory").
std::vector<std::uint8_t> ReadReplayFile(const std::string& path);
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
// file cannot be read, is not a replay, holds no frame or a bad picture name.
std::shared_ptr<const Replay> ReadReplayToPlay(const std::string& path);
// Refuses (ReplayError) a replay whose picture names the game could not have
// recorded: more than a load of its map reads, one given twice, one that is
// no path of a .bmp or .jpg below the game folder. Names the first bad one.
void CheckPictureNames(const Replay& replay);
// What a replay player says of recorded pictures that differ from the game
// folder's: the first few named, then how many more.
std::string DifferingPictures(const std::vector<std::string>& names);
// Keeps a finished match in the replay folder, as the newest of at most 100;
// the file written, or empty when there is no folder or it could not be
// written: then said on standard error and in `error` when given ("Cannot
// write the replay "FILE": REASON").
std::string KeepReplayFile(const Replay& replay, std::string* error = nullptr);

}  // namespace hk
