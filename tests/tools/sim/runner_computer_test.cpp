// The runner with the computer at the keys: it flies and fights on a small
// map, the script cannot press its keys, and the same seed gives the same
// trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/replay_files.h"
#include "fixture_game.h"
#include "game/replay.h"
#include "game_fixture.h"
#include "simulation.h"

namespace hk {
namespace {

// A small arena: ground, a pad under each start, a deadly block and a crate
// in the middle.
test::GameFolderSpec Arena() {
  return test::Folder(120, 380, 480, 380,
                      {{1, 0, 464}, {1, 64, 464}, {1, 128, 464}, {1, 192, 464}, {1, 256, 464}, {1, 320, 464},
                       {1, 384, 464}, {1, 448, 464}, {1, 512, 464}, {1, 576, 464}, {7, 116, 445}, {7, 476, 445},
                       {8, 300, 447}, {2, 304, 250}});
}

struct RunResult {
  std::vector<std::string> lines;
  std::vector<int> lives1, lives2;
  int shots1 = 0, shots2 = 0;  // passes with a gun shot of the player in flight
};

RunResult RunArena(const test::TempDir& dir, std::vector<ai::ComputerChoice> computers, const std::string& script, int passes,
             std::uint32_t seed = 1) {
  sim::Options options;
  options.script = sim::ParseScript(script);
  options.passes = passes;
  options.seed = seed;
  options.gameDir = dir.str();
  options.computers = std::move(computers);
  sim::Simulation s(options);
  RunResult run;
  run.lines.push_back(s.Start());
  for (int p = 0; p < passes && !s.Closed(); ++p) {
    run.lines.push_back(s.Pass(p));
    const TfrmDD& f = s.Form();
    if (!f.InGame) continue;
    run.lives1.push_back(f.Lives[1]);
    run.lives2.push_back(f.Lives[2]);
    auto flying = [](const Pool& pool) {
      for (const TSprite& b : pool)
        if (b.X >= 0) return true;
      return false;
    };
    run.shots1 += flying(f.BulletPool1) ? 1 : 0;
    run.shots2 += flying(f.BulletPool2) ? 1 : 0;
  }
  return run;
}

TEST(RunnerComputer, BothComputersFlyAndFight) {
  test::TempDir dir;
  test::WriteGameFolder(dir.path(), Arena());
  const RunResult run = RunArena(dir, {{1, ai::Level::Hard}, {2, ai::Level::Normal}}, "0 start-match\n", 2500);
  ASSERT_FALSE(run.lives1.empty());
  EXPECT_GT(run.shots1, 0);
  EXPECT_GT(run.shots2, 0);
  // Somebody got the better of the other at least once.
  EXPECT_LT(std::min(run.lives1.back(), run.lives2.back()), 10);
}

// The script holds player 2's left key throughout: alone, the chopper flies
// into the left edge; with the computer at those keys it never does.
TEST(RunnerComputer, ScriptKeysOfAComputerPlayerAreIgnored) {
  test::TempDir dir;
  test::WriteGameFolder(dir.path(), Arena());
  const std::string script = "0 start-match\n1 down LEFT\n";
  const RunResult alone = RunArena(dir, {}, script, 300);
  const RunResult computer = RunArena(dir, {{2, ai::Level::Easy}}, script, 300);
  EXPECT_LT(alone.lives2.back(), 10);
  EXPECT_EQ(computer.lives2.back(), 10);
}

TEST(RunnerComputer, SameSeedSameTrace) {
  test::TempDir dir;
  test::WriteGameFolder(dir.path(), Arena());
  const std::vector<ai::ComputerChoice> both = {{1, ai::Level::Easy}, {2, ai::Level::Hard}};
  const RunResult a = RunArena(dir, both, "0 start-match\n", 800, 42);
  const RunResult b = RunArena(dir, both, "0 start-match\n", 800, 42);
  EXPECT_EQ(a.lines, b.lines);
}

// A match against the computer is recorded like any other: its keys are the
// player's keys of every frame, so the replay verifies.
TEST(RunnerComputer, ARecordedMatchAgainstTheComputerVerifies) {
  test::TempDir dir;
  test::WriteGameFolder(dir.path(), Arena());
  const std::string file = (dir.path() / "computer.hkr").string();
  sim::Options options;
  options.script = sim::ParseScript("0 start-match\n5 down D\n40 up D\n");
  options.passes = 600;
  options.gameDir = dir.str();
  options.recordFile = file;
  options.computers = {{2, ai::Level::Hard}};
  {
    sim::Simulation s(options);
    s.Start();
    for (int p = 0; p < options.passes && !s.Closed(); ++p) s.Pass(p);
    s.Finish();
  }
  const auto bytes = ReadFileBytes(file);
  ASSERT_TRUE(bytes);
  const Replay replay = DecodeReplay(bytes->data(), bytes->size());
  ASSERT_GT(replay.frames.size(), 100u);
  int computerFrames = 0;
  for (const ReplayFrame& f : replay.frames) computerFrames += f.keys[1] != 0 ? 1 : 0;
  EXPECT_GT(computerFrames, 0) << "the computer's keys are in the replay";

  sim::ReplayOptions play;
  play.file = file;
  play.verify = true;
  play.gameDir = dir.str();
  std::FILE* trace = std::tmpfile();
  std::FILE* messages = std::tmpfile();
  EXPECT_EQ(sim::RunReplay(play, trace, messages), 0);
  std::rewind(messages);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, messages), nullptr);
  EXPECT_EQ(std::string(line), "replay verified: " + std::to_string(replay.frames.size()) + " frames\n");
  std::fclose(trace);
  std::fclose(messages);
}

}  // namespace
}  // namespace hk
