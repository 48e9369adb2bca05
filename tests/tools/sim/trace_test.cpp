// Runner traces of whole matches: the same script and seed give the same
// trace, and the collision passes through the grid trace byte for byte as
// the plain loops over all pairs do, on random maps and on hundreds of
// blocks on one spot.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/tfrmdd.h"
#include "fixture_game.h"
#include "sim_support.h"

namespace hk {
namespace {

using test::Folder;

int Uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool Chance(std::mt19937& rng, int percent) { return Uniform(rng, 0, 99) < percent; }

TEST(Determinism, TheSameScriptAndSeedGiveTheSameTrace) {
  test::TempDir dir;
  test::WriteGameFolder(dir.path(), Folder(100, 300, 300, 310, {{7, 96, 330}, {8, 400, 420}, {1, 200, 200}}));
  const std::string script =
      "0 start-match\n3 down Y U I NUMPAD7 NUMPAD8 NUMPAD9\n6 up U I\n8 down LEFT A\n20 up LEFT NUMPAD8\n"
      "25 down UP W\n40 up W\n";
  const std::vector<std::string> first = test::RunTrace(dir.str(), script, 90, 7);
  const std::vector<std::string> second = test::RunTrace(dir.str(), script, 90, 7);
  ASSERT_EQ(first.size(), 91u);
  EXPECT_EQ(first, second);
  // The run is not idle: both guns, rockets and some explosion were heard.
  std::string all;
  for (const std::string& line : first) all += line;
  for (const char* sound : {"GunSound restart", "GunSound2 restart", "MissileSound restart", "ExplosionSound restart"})
    EXPECT_NE(all.find(sound), std::string::npos) << sound;
}

// A map of blocks of every kind, bunched so that many overlap, some outside
// the play area (moved in on the first frame), some on its edges, with each
// chopper starting just above a block.
test::GameFolderSpec RandomFolder(std::mt19937& rng) {
  test::GameFolderSpec folder;
  folder.textures = {{1, {64, 16}}, {2, {32, 32}}, {3, {8, 8}}, {4, {16, 4}}, {7, {256, 19}}, {8, {384, 17}}};
  folder.left.rockets = folder.right.rockets = 14;
  folder.left.bombs = folder.right.bombs = 14;
  folder.left.fuel = folder.right.fuel = 160;
  const int textures[] = {1, 2, 3, 4, 7, 8};
  const int count = Uniform(rng, 40, 120);
  for (int n = 0; n < count; ++n) {
    const int texture = textures[Uniform(rng, 0, 5)];
    const bool bunched = Chance(rng, 60);
    const int x = bunched ? Uniform(rng, 200, 420) : Uniform(rng, -20, 650);
    const int y = bunched ? Uniform(rng, 250, 400) : Uniform(rng, 20, 490);
    folder.map.blocks.push_back({texture, x, y});
  }
  // Right on the edges; the one in the top-left corner is touched by every
  // parked gun shot, which waits at (-1, 40).
  for (const test::MapBlock& edge : {test::MapBlock{4, 0, 40}, test::MapBlock{2, 608, 300}, test::MapBlock{3, 0, 200},
                                     test::MapBlock{1, 0, 464}, test::MapBlock{7, 300, 40}})
    folder.map.blocks.push_back(edge);
  for (int p = 0; p < 2; ++p) {
    const test::MapBlock& b = folder.map.blocks[static_cast<std::size_t>(Uniform(rng, 0, count - 1))];
    const int x = std::clamp(b.x + Uniform(rng, -10, 10), 0, 616);
    const int y = std::clamp(b.y - Uniform(rng, 11, 30), 40, 468);
    (p == 0 ? folder.map.x1 : folder.map.x2) = x;
    (p == 0 ? folder.map.y1 : folder.map.y2) = y;
  }
  return folder;
}

// Both players holding and letting go of their flight and fire keys at
// random; now and then the match is started afresh.
std::string RandomScript(std::mt19937& rng, int passes) {
  const char* keys[] = {"W",  "A",    "S",    "D",     "Y",       "U",       "I",
                        "UP", "DOWN", "LEFT", "RIGHT", "NUMPAD7", "NUMPAD8", "NUMPAD9"};
  std::string script = "0 start-match\n";
  for (int pass = 1; pass < passes; ++pass) {
    for (int n = Uniform(rng, 0, 3); n > 0; --n)
      script += std::to_string(pass) + (Chance(rng, 50) ? " down " : " up ") + keys[Uniform(rng, 0, 13)] + "\n";
    if (Chance(rng, 1)) script += std::to_string(pass) + " start-match\n";
  }
  return script;
}

// What happened in a run besides its trace: how often the rules met.
struct Events {
  int matchFrames = 0, blockHits = 0, projectileHits = 0, landings = 0;
};

std::vector<std::string> Trace(const std::string& dir, const std::string& script, int passes, bool plain,
                               Events& events) {
  sim::Options options;
  options.script = sim::ParseScript(script);
  options.passes = passes;
  options.gameDir = dir;
  sim::Simulation s(options);
  TfrmDD& f = s.Form();
  f.Collisions.Plain = plain;
  std::vector<std::string> lines{s.Start()};
  for (int p = 0; p < passes && !s.Closed(); ++p) {
    lines.push_back(s.Pass(p));
    events.matchFrames += f.InGame;
    for (std::size_t i = 2; i < f.Objects.size(); ++i) events.blockHits += f.Objects[i].Hit;
    for (const Pool* pool :
         {&f.BulletPool1, &f.BulletPool2, &f.RocketPool1, &f.RocketPool2, &f.BombPool1, &f.BombPool2})
      for (const TSprite& p : *pool) events.projectileHits += p.Row == 7 || p.Row == 8;
    events.landings += f.Landed[1] + f.Landed[2];
  }
  return lines;
}

TEST(CollisionPasses, RandomMatchesTraceByteForByteAsWithThePlainLoops) {
  constexpr int kPasses = 300;
  Events events;
  for (std::uint32_t seed = 11; seed <= 14; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    test::TempDir dir;
    test::WriteGameFolder(dir.path(), RandomFolder(rng));
    const std::string script = RandomScript(rng, kPasses);
    Events unused;
    const std::vector<std::string> plain = Trace(dir.str(), script, kPasses, true, events);
    const std::vector<std::string> broad = Trace(dir.str(), script, kPasses, false, unused);
    ASSERT_EQ(plain.size(), broad.size());
    for (std::size_t n = 0; n < plain.size(); ++n) ASSERT_EQ(plain[n], broad[n]) << "line " << n;
  }
  // Matches ran most of the time and met every kind of touch the passes
  // deal with.
  EXPECT_GT(events.matchFrames, 4 * kPasses / 2);
  EXPECT_GT(events.blockHits, 0);
  EXPECT_GT(events.projectileHits, 0);
  EXPECT_GT(events.landings, 0);
}

// Hundreds of blocks on one spot, where every pair overlaps, with both
// choppers starting over them and firing into them.
TEST(CollisionPasses, BlocksOnOneSpotTraceByteForByteAsWithThePlainLoops) {
  constexpr int kPasses = 120;
  std::mt19937 rng(21);
  test::GameFolderSpec folder;
  folder.textures = {{1, {64, 16}}, {2, {32, 32}}, {7, {256, 19}}, {8, {384, 17}}};
  for (int n = 0; n < 400; ++n) folder.map.blocks.push_back({n % 5 == 0 ? 7 : n % 7 == 0 ? 8 : 1 + n % 2, 300, 300});
  folder.map.x1 = 250;
  folder.map.y1 = 260;
  folder.map.x2 = 340;
  folder.map.y2 = 260;
  test::TempDir dir;
  test::WriteGameFolder(dir.path(), folder);
  const std::string script = RandomScript(rng, kPasses);
  Events events, unused;
  const std::vector<std::string> plain = Trace(dir.str(), script, kPasses, true, events);
  const std::vector<std::string> broad = Trace(dir.str(), script, kPasses, false, unused);
  ASSERT_EQ(plain.size(), broad.size());
  for (std::size_t n = 0; n < plain.size(); ++n) ASSERT_EQ(plain[n], broad[n]) << "line " << n;
  EXPECT_GT(events.blockHits, 400);
  EXPECT_GT(events.projectileHits, 0);
}

}  // namespace
}  // namespace hk
