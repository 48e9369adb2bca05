// Writing a replay: a write that fails says why and names the file, leaves
// nothing behind, and a replay that cannot be kept is said, not only lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <optional>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/replay_files.h"
#include "game/replay.h"
#include "temp_dir.h"

namespace hk {
namespace {

namespace fs = std::filesystem;

TEST(ReplayWriting, AFailedWriteSaysWhyAndLeavesNothing) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "taken.hkr");
  dir.Write("file", "x");
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {
      {(dir.path() / "none" / "a.hkr").string(), "No such file or directory"},
      {(dir.path() / "file" / "a.hkr").string(), "Not a directory"},
      {(dir.path() / "taken.hkr").string(), "Is a directory"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(WriteFileAtomically(c.path, {1, 2, 3}, &why)) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
    EXPECT_FALSE(fs::exists(TemporaryNameFor(c.path))) << c.path;
  }
  std::string why;
  const std::string good = (dir.path() / "good.hkr").string();
  EXPECT_TRUE(WriteFileAtomically(good, {1, 2, 3}, &why)) << why;
  EXPECT_EQ(fs::file_size(good), 3u);
  EXPECT_FALSE(fs::exists(TemporaryNameFor(good)));
}

// XDG_DATA_HOME set for a test's while, and put back as it was after.
class DataHome {
 public:
  explicit DataHome(const std::string& value) {
    if (const char* before = std::getenv("XDG_DATA_HOME")) saved_ = before;
    ::setenv("XDG_DATA_HOME", value.c_str(), 1);
  }
  ~DataHome() {
    if (saved_) ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
  }

 private:
  std::optional<std::string> saved_;
};

// A replay folder that cannot be made: the message names the replay and the
// reason, for standard error and the game's window alike.
TEST(ReplayWriting, AReplayThatCannotBeKeptIsSaidWithItsReason) {
  test::TempDir dir;
  const std::string blocker = dir.Write("data", "a file where the folder would be");
  const DataHome home(blocker);
  Replay replay;
  replay.mapName = "FuelFight";
  replay.frames.push_back({});
  std::string error;
  const std::string kept = KeepReplayFile(replay, &error);
  EXPECT_EQ(kept, "");
  EXPECT_EQ(error.rfind("Cannot write the replay \"" + blocker + "/hoverkin/replays/", 0), 0u) << error;
  EXPECT_NE(error.find("_FuelFight.hkr\": cannot make the folder " + blocker + "/hoverkin/replays (Not a directory)"),
            std::string::npos)
      << error;
}

// Replays kept within one second are all kept: a later one never writes
// over an earlier one of the same name (the page keeps a partial match and
// then the next, often in the same second).
TEST(ReplayWriting, ReplaysKeptInOneSecondAreAllKept) {
  test::TempDir dir;
  const DataHome home(dir.str());
  const fs::path folder = dir.path() / "hoverkin" / "replays";
  fs::create_directories(folder);
  // Earlier replays named for this second and the next: whichever second
  // the keeping falls in, its name is taken.
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> earlier;
  for (const std::time_t when : {now, now + 1}) {
    earlier.push_back((folder / ReplayFileName(when, "FuelFight")).string());
    std::ofstream(earlier.back()) << "an earlier replay";
  }
  Replay replay;
  replay.mapName = "FuelFight";
  replay.frames.push_back({});
  std::string error;
  const std::string kept = KeepReplayFile(replay, &error);
  ASSERT_NE(kept, "") << error;
  EXPECT_TRUE(std::find(earlier.begin(), earlier.end(), kept) == earlier.end()) << kept;
  for (const std::string& file : earlier) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "an earlier replay") << file;
  }
  EXPECT_TRUE(fs::exists(kept));
}

}  // namespace
}  // namespace hk
