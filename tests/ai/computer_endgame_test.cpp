// The computer against a player who never touches a key, on every shipped
// map: with that player on its last life and the computer left with only its
// gun, every level ends the match within three minutes of play, from either
// side, and the same seed plays the same match.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ai/computer_player.h"
#include "app/application.h"
#include "app/tfrmdd.h"
#include "simulation.h"

namespace hk {
namespace {

using ai::Level;

// Three minutes of play at 31 ms a frame.
constexpr int kThreeMinutes = 180000 / 31;

struct Ending {
  bool started = false;
  bool ended = false;
  int frames = 0;
  bool computerWon = false;
  std::vector<std::uint64_t> hashes;  // the match state after every frame
};

// From the start of a match on `map` with the idle player already on its
// last life and the computer's rockets and bombs gone, until the match ends
// or `limit` frames have passed.
Ending LastLife(const std::string& map, int computer, Level level, std::uint32_t seed, int limit) {
  sim::Options options;
  options.gameDir = HK_GAME_DIR;
  options.seed = seed;
  options.passes = 0;
  options.computers = {{computer, level}};
  sim::Simulation sim(options);
  sim.Start();
  TfrmDD& form = sim.Form();
  form.MapName = map;
  RunHandler(form, [&] { form.StartMatch(); });
  Ending e;
  e.started = form.InGame;
  if (!e.started) return e;
  const int idle = 3 - computer;
  const std::uint8_t wins = form.Wins[computer];
  form.Lives[idle] = 0;
  TSprite& chopper = form.Objects[static_cast<std::size_t>(computer - 1)];
  chopper.Rockets = 0;
  chopper.Bombs = 0;
  while (form.InGame && e.frames < limit) {
    sim.Step(e.frames++);
    e.hashes.push_back(form.StateHash());
  }
  e.ended = !form.InGame;
  e.computerWon = form.Wins[computer] != wins;
  return e;
}

const char* const kShippedMaps[] = {"Bridges", "Canyon", "Cave", "FuelFight", "Towers"};

TEST(ComputerEndgame, FinishesAnIdlePlayerWithTheGunOnEveryMap) {
  std::uint32_t seed = 1;
  for (const char* map : kShippedMaps)
    for (Level level : {Level::Easy, Level::Normal, Level::Hard})
      for (int computer : {1, 2}) {
        SCOPED_TRACE(std::string(map) + ", " + ai::LevelName(level) + " as player " + std::to_string(computer));
        const Ending e = LastLife(map, computer, level, seed++, kThreeMinutes);
        ASSERT_TRUE(e.started);
        EXPECT_TRUE(e.ended) << "still playing after " << e.frames << " frames";
        EXPECT_TRUE(e.computerWon);
      }
}

TEST(ComputerEndgame, SameSeedSameMatch) {
  const Ending a = LastLife("Cave", 2, Level::Normal, 7, kThreeMinutes);
  const Ending b = LastLife("Cave", 2, Level::Normal, 7, kThreeMinutes);
  ASSERT_TRUE(a.started);
  EXPECT_GT(a.frames, 1);
  EXPECT_EQ(a.hashes, b.hashes);
}

}  // namespace
}  // namespace hk
