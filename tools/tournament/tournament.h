// Matches between two contestants (a computer level or a random key masher),
// run headless through the runner's in-process simulation, with every lost
// life put down to its cause by watching the state around it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ai/computer_player.h"
#include "game/game_state.h"

namespace hk::tournament {

// 10 minutes of game time at 31 ms a frame.
inline constexpr int kTenMinutes = 19355;

enum class Cause { Shot, RocketOrBomb, DeadlyBlock, CrashLanding, EdgeOrCeiling, Fuel, Collision, Other, Count };
inline constexpr int kCauseCount = static_cast<int>(Cause::Count);
const char* CauseName(Cause c);
// Losses of the chopper's own flying.
bool OwnFlying(Cause c);

// A computer level, the masher, or a player who never touches a key.
struct Contestant {
  bool masher = false;
  ai::Level level = ai::Level::Normal;
  bool idle = false;
  std::string Name() const;
};
std::optional<Contestant> ParseContestant(std::string_view name);

using CauseCounts = std::array<int, kCauseCount>;

struct MatchResult {
  int winner = 0;  // 1 or 2; 0 for a draw (no winner in time, or both at once)
  int frames = 0;
  bool ended = false;  // the match ended within the time limit
  std::array<CauseCounts, 3> lost{};  // by player 1, 2
  // The frame after which player 1, 2 was down to the last life; -1 if never.
  std::array<int, 3> lastLife{-1, -1, -1};
};

// Frames from the player's last life to the end of the match (to the time
// limit when it did not end); nullopt when the player never got that far.
std::optional<int> LastLifeToEnd(const MatchResult& r, int player);

// One match on the map (a name under GameDir/Maps) in the game folder.
MatchResult PlayMatch(const std::string& gameDir, const std::string& map, const Contestant& player1,
                      const Contestant& player2, std::uint32_t seed, int maxFrames);

// Watches one player's chopper from frame to frame and names the cause of
// each life lost.
class LossWatch {
 public:
  explicit LossWatch(int player) : player_(player) {}
  // After each frame; the cause when the chopper has just started exploding.
  std::optional<Cause> Observe(const GameState& s);

 private:
  struct Mark {
    SpriteKind kind;
    int owner;  // 1 or 2, 0 for none
    int cx, cy;
  };
  int player_;
  bool wasFlying_ = false;
  int lastFuel_ = 0;
  bool emptiedAtOnce_ = false;
  std::array<Mark, 96> last_{};
  int lastCount_ = 0;
};

}  // namespace hk::tournament
