// A computer opponent: once per frame, before the frame, it looks at the
// match as a player sees it and presses its player's seven keys. It reads the
// state and never writes it; its look-ahead runs on its own copy of the
// motion rules (flight_model.h). Same seed and same states, same keys.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "ai/flight_model.h"
#include "game/game_state.h"
#include "runtime/split_mix.h"

namespace hk::ai {

enum class Level { Easy, Normal, Hard };

std::optional<Level> ParseLevel(std::string_view name);
const char* LevelName(Level level);

class ComputerPlayer {
 public:
  ComputerPlayer(int player, Level level, std::uint64_t seed);

  // The keys for the coming frame.
  ControlKeys Decide(const GameState& state, std::uint32_t tick);

  int Player() const { return player_; }
  Level GetLevel() const { return level_; }

 private:
  // What the computer saw of the other side at one moment.
  struct View {
    std::uint32_t tick = 0;
    bool foeAlive = false;
    Rect foe;
    int foeVx = 0, foeVy = 0;
    bool foeFacesRight = false;
    std::vector<Shot> shots;
  };
  struct Tuning {
    int lagMs;           // how late it sees what the other side does
    int horizon;         // frames looked ahead
    std::vector<int> switchFrames;
    int aimTolerance;    // pixels of slack in its aim
    int leadPercent;     // how far it leads a moving target
    bool planFuel;       // refuels by the way back to a pad, not a fixed mark
  };

  View Observe(const GameState& s, std::uint32_t tick) const;
  const View& Perceived(std::uint32_t tick) const;
  void BuildNav(const GameState& s);
  void GoalField(const GameState& s, const View& v, bool refuel, int bulletH);
  // Whether a gun shot from a chopper at `p` would fly clear into the other
  // chopper standing at `foe`.
  bool InLine(const ChopperPose& p, const Rect& foe, int bulletH) const;
  int NavCost(int x, int y, const std::vector<std::uint16_t>& field) const;
  // Whether the shot meets the other chopper moving on at (vx, vy)/100
  // pixels a frame, within `frames`.
  bool WouldHit(Shot shot, const Rect& foe, int vx100, int vy100, int tolerance, int frames) const;
  int Escapes(const Shot& shot, const View& v, int speed, int frames) const;
  std::uint64_t Next();

  int player_;
  Level level_;
  Tuning tune_;
  SplitMix64 rng_;

  FieldMap map_;
  std::vector<std::uint8_t> passable_;     // nav cells
  std::vector<std::uint16_t> padField_;    // nav distance to the fuel pads, in cells
  std::vector<std::uint16_t> goalField_;   // nav distance to a place worth being, in cells
  std::deque<View> seen_;
  std::optional<Rect> lastFoe_;
  bool refuelling_ = false;
  bool rocketHeld_ = false;
  bool bombHeld_ = false;
  int rocketWait_ = 0;
  int bombWait_ = 0;
  int preferredRange_ = 150;
  // Frames the other chopper has been seen keeping still (resting on a pad,
  // or a player who has left the keys); past a moment the computer hunts it
  // down where it sits.
  int foeStill_ = 0;
  bool hunting_ = false;
  int rangeTimer_ = 0;
};

}  // namespace hk::ai
