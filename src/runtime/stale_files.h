// Temporary files left behind by a writer that was killed before it could
// rename or remove them. A writer names its temporary after the file it
// replaces, with its process id ("Arena.hmf.tmp-1234"), so that a later start
// can tell a dead writer's leftover from a file still being written.
#pragma once
#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

namespace hk {

// No write of the game takes more than seconds; a temporary this old is a
// leftover even if a process of its id runs (the id was given out again).
inline constexpr std::chrono::hours kStaleTemporaryAge{24};

// Whether a process of this id runs on the machine (or may: one we may not
// signal runs too). Ids that no process can have are not running.
bool ProcessRuns(long long pid);

// Removes from `folder` (not below it) the regular files named
// <name><ending><marker><process id> whose writer no longer runs or which
// are older than kStaleTemporaryAge, and, when `unnumbered` is given, those
// named <name><ending><unnumbered> that are older than that (an older
// writer's names carried no id). `ending` is the end of the replaced files'
// names (".hkr"). A running process's file younger than that is never
// touched, nor anything that is no regular file. Answers what was removed.
std::vector<std::filesystem::path> RemoveStaleTemporaries(const std::filesystem::path& folder, std::string_view ending,
                                                          std::string_view marker, std::string_view unnumbered = {});

}  // namespace hk
