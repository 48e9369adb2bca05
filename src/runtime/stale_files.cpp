/*
 * Clears a folder of temporaries whose writers are gone. Each entry's name is parsed for a process
 * id or matched against the unnumbered form, then its file type, its age and, for a young numbered
 * file, its process decide. Errors on one file skip that file; an error while listing ends the
 * scan.
 */
#include "runtime/stale_files.h"

#include <signal.h>

#include <cerrno>
#include <climits>
#include <string>
#include <system_error>

namespace hk {
namespace fs = std::filesystem;

bool ProcessRuns(long long pid) {
  // Zero and negative ids must not reach kill, which takes them as process groups or as every
  // process.
  if (pid <= 0 || pid > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

namespace {

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The process id after `ending` + `marker` at the end of `name`; -1 when the
// name is not of that form.
long long WriterId(std::string_view name, std::string_view ending, std::string_view marker) {
  std::size_t digits = 0;
  while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9')
    ++digits;
  // Ten digits are enough for INT_MAX and keep stoll below from overflowing.
  if (digits == 0 || digits > 10) return -1;
  const std::string_view before = name.substr(0, name.size() - digits);
  if (!EndsWith(before, std::string(ending) + std::string(marker)) || before.size() == ending.size() + marker.size())
    return -1;
  return std::stoll(std::string(name.substr(name.size() - digits)));
}

}  // namespace

std::vector<fs::path> RemoveStaleTemporaries(const fs::path& folder, std::string_view ending, std::string_view marker,
                                             std::string_view unnumbered) {
  std::vector<fs::path> removed;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const long long writer = WriterId(name, ending, marker);
    const bool old = !unnumbered.empty() && EndsWith(name, std::string(ending) + std::string(unnumbered)) &&
                     name.size() > ending.size() + unnumbered.size();
    if (writer < 0 && !old) continue;
    std::error_code fileError;
    // Never followed: a link is not our temporary, whatever its name.
    if (!fs::is_regular_file(it->symlink_status(fileError)) || fileError) continue;
    const auto written = fs::last_write_time(it->path(), fileError);
    if (fileError) continue;
    const bool aged = now - written > kStaleTemporaryAge;
    // Age alone settles it for unnumbered names; a numbered file aged 25 hours goes even if its id
    // is in use, one aged an hour only if it is not.
    if (!aged && (writer < 0 || ProcessRuns(writer))) continue;
    if (fs::remove(it->path(), fileError) && !fileError) removed.push_back(it->path());
  }
  return removed;
}

}  // namespace hk
