// The computer player's picture of the rules: small pure functions that move
// a chopper and the projectiles one frame ahead exactly as the game frame
// does, and a map of where a chopper's top-left corner may be. They read the
// match state and never write it.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "game/game_state.h"
#include "game/rule_constants.h"

namespace hk::ai {

// The seven keys of one player for one frame.
struct ControlKeys {
  bool right = false, down = false, up = false, left = false, gun = false, rocket = false, bomb = false;
  friend bool operator==(const ControlKeys&, const ControlKeys&) = default;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Touches(const Rect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// A chopper as the look-ahead follows it.
struct ChopperPose {
  int x = 0, y = 0;
  bool landed = false;  // landing flag of the last collision pass
  bool onPad = false;
  bool facesRight = true;
  bool dead = false;
};

// What a map position does to a chopper whose top-left corner is there.
enum class Cell : std::uint8_t { Free, Land, LandPad, Crash };

// Where the blocks are, for one chopper size: the outcome of every top-left
// position, and how far (in pixels, capped) each free position is from the
// nearest deadly one.
class FieldMap {
 public:
  void Build(const GameState& s, int chopperW, int chopperH);
  bool Matches(const GameState& s, int chopperW, int chopperH) const;
  Cell At(int x, int y) const;
  int Clearance(int x, int y) const;
  // A projectile rectangle overlaps a block.
  bool Solid(const Rect& r) const;
  int W() const { return w_; }
  int H() const { return h_; }
  const std::vector<Rect>& FuelPads() const { return pads_; }

 private:
  int w_ = 0, h_ = 0;
  std::uint64_t key_ = 0;
  std::vector<Cell> cells_;              // kFieldWidth x kFieldHeight, by top-left position
  std::vector<std::uint8_t> clearance_;  // same layout
  std::vector<std::uint8_t> solid_;      // block pixels, kFieldWidth x kFieldHeight
  std::vector<std::int32_t> solidSum_;   // their summed-area table
  std::vector<Rect> pads_;
};

std::uint64_t BlockKey(const GameState& s);

// One frame of a chopper under the keys, as the controls, the update and the
// collision pass move it (without projectiles and the other chopper).
ChopperPose StepChopper(const ChopperPose& p, const ControlKeys& k, int speed, int w, int h, const FieldMap& map);

// A projectile in flight, reduced to what its flight needs.
struct Shot {
  enum Kind : std::uint8_t { Bullet, Rocket, Bomb } kind = Bullet;
  int x = 0, y = 0, w = 0, h = 0;
  int vx = 0, vy = 0;
  int owner = 0;  // 1 or 2; 0 for rockets (they belong to no one)
};

// Moves a projectile one frame; false once it has left its range.
bool StepShot(Shot& s);

// Horizontal speed of a gun shot and a rocket of `player` flying right or
// left, by the game's (asymmetric) speed rules.
int BulletVelocity(const GameState& s, int player, bool right);
int RocketVelocity(const GameState& s, bool right);

}  // namespace hk::ai
