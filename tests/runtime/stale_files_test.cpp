// Leftover temporaries: a dead writer's are removed at the next start, a
// running writer's never (unless a day old), and nothing else is touched.
#include "runtime/stale_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace hk {
namespace {

namespace fs = std::filesystem;

// The id of a process that has just ended (and was reaped).
long long DeadProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(StaleTemporaries, OnlyDeadOrDayOldWritersFilesGo) {
  test::TempDir dir;
  const std::string dead = std::to_string(DeadProcessId());
  const std::string alive = std::to_string(::getpid());
  const auto dayAndMinuteAgo = fs::file_time_type::clock::now() - kStaleTemporaryAge - std::chrono::minutes(1);
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  struct Case {
    std::string name;
    bool old;  // written a day and a minute ago (else an hour ago)
    bool removed;
  };
  const Case cases[] = {
      {"2026-01-01_A.hkr.part-" + dead, false, true},
      {"2026-01-01_A.hkr.part-" + alive, false, false},
      {"2026-01-01_E.hkr.part-" + alive, true, true},
      {"2026-01-01_B.hkr.part", false, false},   // an older writer's name: by age only
      {"2026-01-01_C.hkr.part", true, true},
      {"2026-01-01_A.hkr", true, false},         // the replays themselves
      {".hkr.part-" + dead, false, false},       // no name before the ending
      {"notes.txt.part-" + dead, true, false},   // another kind of file
      {"x.hkr.part-", true, false},              // no id
      {"x.hkr.part-12a", true, false},
      {"x.hkr.part-9999999999", false, true},    // no process has that id
  };
  for (const Case& c : cases) {
    const std::string file = dir.Write(c.name, "x");
    fs::last_write_time(file, c.old ? dayAndMinuteAgo : hourAgo);
  }
  fs::create_directory(dir.path() / ("D.hkr.part-" + dead));
  fs::create_symlink(dir.path() / "2026-01-01_A.hkr", dir.path() / ("L.hkr.part-" + dead));

  const std::vector<fs::path> removed = RemoveStaleTemporaries(dir.path(), ".hkr", ".part-", ".part");
  for (const Case& c : cases) {
    EXPECT_EQ(!fs::exists(dir.path() / c.name), c.removed) << c.name << (c.old ? " (old)" : "");
    EXPECT_EQ(std::count(removed.begin(), removed.end(), dir.path() / c.name) == 1, c.removed) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / ("D.hkr.part-" + dead)));
  EXPECT_TRUE(fs::is_symlink(dir.path() / ("L.hkr.part-" + dead)));
}

TEST(StaleTemporaries, AMissingFolderIsNothingToDo) {
  test::TempDir dir;
  EXPECT_TRUE(RemoveStaleTemporaries(dir.path() / "none", ".hmf", ".tmp-").empty());
}

TEST(StaleTemporaries, ProcessIds) {
  EXPECT_TRUE(ProcessRuns(::getpid()));
  EXPECT_FALSE(ProcessRuns(DeadProcessId()));
  EXPECT_FALSE(ProcessRuns(0));
  EXPECT_FALSE(ProcessRuns(-1));
  EXPECT_FALSE(ProcessRuns(1LL << 40));
}

}  // namespace
}  // namespace hk
