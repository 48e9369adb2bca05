// The computer against a player who never touches a key, on every shipped
// map: with that player on its last life and the computer left with only its
// gun, every level ends the match within three minutes of play, from either
// side, and the same seed plays the same match.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ai/computer_player.h"
#include "computer_frame.h"

namespace hk {
namespace {

using ai::Level;

// Three minutes of play at a frame period a frame.
constexpr int kThreeMinutes = static_cast<int>(180000 / kFramePeriodMs);

struct Ending {
  bool ended = false;
  int frames = 0;
  bool computerWon = false;
  std::vector<std::uint64_t> hashes;  // the match state after every frame
};

// From the start of a match on the shipped `map` with the idle player
// already on its last life and the computer's rockets and bombs gone, until
// the match ends or `limit` frames have passed. The match core alone: no
// window.
Ending LastLife(const std::string& map, int computer, Level level, std::uint32_t seed, int limit) {
  test::CoreMatch m(HK_GAME_DIR, map);
  GameState& s = m.state();
  ai::ComputerPlayer cp(computer, level, seed);
  const int idle = 3 - computer;
  const std::uint8_t wins = s.Wins[computer];
  s.Lives[idle] = 0;
  TSprite& chopper = m.chopper(computer);
  chopper.Rockets = 0;
  chopper.Bombs = 0;
  Ending e;
  while (m.MatchOvers() == 0 && e.frames < limit) {
    test::ComputerFrame(m, cp);
    ++e.frames;
    e.hashes.push_back(s.StateHash());
  }
  e.ended = m.MatchOvers() > 0;
  e.computerWon = s.Wins[computer] != wins;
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
        EXPECT_TRUE(e.ended) << "still playing after " << e.frames << " frames";
        EXPECT_TRUE(e.computerWon);
      }
}

TEST(ComputerEndgame, SameSeedSameMatch) {
  const Ending a = LastLife("Cave", 2, Level::Normal, 7, kThreeMinutes);
  const Ending b = LastLife("Cave", 2, Level::Normal, 7, kThreeMinutes);
  EXPECT_GT(a.frames, 1);
  EXPECT_EQ(a.hashes, b.hashes);
}

}  // namespace
}  // namespace hk
