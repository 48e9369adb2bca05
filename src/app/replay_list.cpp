/*
 * Lists the replays of a folder for the browser and deletes one by name. Listing collects names
 * first, sorts and cuts them, and only then opens those left, through the folder's descriptor,
 * reading a bounded head of each. A file that fails to open or decode still becomes an entry,
 * marked damaged with the reason, so one bad file does not spoil the list. Listing and deleting
 * share one test of names, so what is listed can also be named for deletion.
 */
#include "app/replay_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hk {
namespace {

// The length is tested first so that size() - 4 cannot wrap. "a.hkr" passes; ".hkr", ".a.hkr" and
// "x/a.hkr" do not.
bool PlainReplayName(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".hkr") == 0 && name.find('/') == std::string::npos &&
         name[0] != '.';
}

// "2026-12-18_01-02-03_..." as the game names what it keeps; 0 otherwise.
std::time_t TimeInName(const std::string& name) {
  std::tm t{};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep = 0;
  if (std::sscanf(name.c_str(), "%4d-%2d-%2d_%2d-%2d-%2d%c", &y, &mo, &d, &h, &mi, &s, &sep) != 7 || sep != '_')
    return 0;
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return 0;
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  // The name is read as local time, the -1 above leaving daylight saving to mktime, which also
  // carries 2026-02-31 over to March 3.
  const std::time_t when = std::mktime(&t);
  return when < 0 ? 0 : when;
}

ReplayEntry ReadEntry(int dir, const std::string& name) {
  ReplayEntry e;
  e.name = name;
  e.when = TimeInName(name);
  // Only what lies in the folder itself, never through a link, never
  // waiting for a pipe's writer.
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  // Checked on the open descriptor, so that the file examined is the one read below.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    e.damaged = true;
    e.fault = "not a regular file";
    return e;
  }
  if (e.when == 0) e.when = st.st_mtime;
  std::vector<std::uint8_t> head(kReplaySummaryBytes);
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  try {
    e.summary = DecodeReplaySummary(head.data(), got);
  } catch (const ReplayError& fault) {
    e.damaged = true;
    e.fault = fault.what();
  }
  return e;
}

}  // namespace

std::vector<ReplayEntry> ListReplays(const std::string& folder) {
  std::vector<ReplayEntry> list;
  if (folder.empty()) return list;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return list;
  std::vector<std::string> names;
  // closedir closes the descriptor it was given, so it gets a duplicate and `dir` stays open for
  // ReadEntry.
  if (DIR* d = ::fdopendir(::dup(dir))) {
    std::size_t scanned = 0;
    while (const dirent* ent = ::readdir(d)) {
      if (++scanned > kMostReplayEntriesScanned) break;
      const std::string name = ent->d_name;
      if (PlainReplayName(name)) names.push_back(name);
    }
    ::closedir(d);
  }
  // The newest by name first (the game's names sort by time), then read
  // only as many as are listed.
  std::sort(names.rbegin(), names.rend());
  if (names.size() > kMostReplaysListed) names.resize(kMostReplaysListed);
  for (const std::string& name : names) list.push_back(ReadEntry(dir, name));
  ::close(dir);
  // Sorted again because a name without a time takes the file's modification time; equal times
  // keep the order by name.
  std::stable_sort(list.begin(), list.end(), [](const ReplayEntry& a, const ReplayEntry& b) { return a.when > b.when; });
  return list;
}

bool RemoveReplay(const std::string& folder, const std::string& name, std::string& why) {
  if (!PlainReplayName(name)) {
    why = "not a replay's name";
    return false;
  }
  // unlink never follows a link: at worst the link itself goes.
  if (::unlink((folder + "/" + name).c_str()) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace hk
