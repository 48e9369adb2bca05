// The two collision passes of a game frame. Each pass is a fixed sequence of
// candidate pairs; a pair is handled on its own, so a faster search for
// candidates can replace a loop as long as it visits the touching pairs in
// the same order.
#pragma once
#include <cstdint>
#include <vector>

#include "game/broad_phase.h"

namespace hk {

class MatchCore;

// The six projectile pairs tested for each world object and pool slot, in
// the order they are tested.
enum class ProjectilePair : std::uint8_t { Bullet2, Bullet1, Rocket2, Rocket1, Bomb2, Bomb1 };
inline constexpr ProjectilePair kProjectilePairOrder[] = {ProjectilePair::Bullet2, ProjectilePair::Bullet1,
                                                          ProjectilePair::Rocket2, ProjectilePair::Rocket1,
                                                          ProjectilePair::Bomb2,   ProjectilePair::Bomb1};

// Objects[i] against Objects[j]: both sides get the touch, i's first.
void CollideWorldPair(MatchCore& form, int i, int j);
// Objects[i] against slot k of a pool. Bullets are tested with the world
// object first, rockets and bombs with the projectile first (the first sprite
// is the one that can land); the world object always gets the touch first.
void CollideProjectilePair(MatchCore& form, int i, int k, ProjectilePair pair);

// What the passes keep from frame to frame: the search they use and the
// grid of the map's blocks.
struct CollisionSearch {
  // The world objects before this index (the choppers) move every frame and
  // are tested on their own; the rest stay in the grid.
  static constexpr int kMovers = 2;
  // The plain loops over every pair instead of the grid. Both give the same
  // game; the plain loops are the measure the grid is checked against.
  bool Plain = false;
  BlockGrid Blocks{kMovers};
  // Set by the world pass's check of the blocks, which the projectile pass
  // run right after it uses too: nothing between the two moves a block or
  // makes a done-with block live again.
  bool BlocksChecked = false;
  // The blocks still live when the shots are tested, in a grid of their own
  // (few or none once a match has run a frame or two). The grid is built
  // again only when those blocks or the block grid change (on a map whose
  // blocks are never hit, never after the first frame).
  std::vector<TRect> LiveRects;
  std::vector<std::int32_t> LiveIndex, LiveNow;
  int LiveGridRebuilds = -1;  // the block grid's Rebuilds() when LiveGrid was built
  RectGrid LiveGrid;
  // Reused from frame to frame, so that a frame allocates nothing.
  std::vector<std::uint64_t> Pairs, Late;
};

// Every world pair, i < j, lower index first.
void WorldCollisionPass(MatchCore& form);
// Every world object against every pool slot: i outermost, then k, then the
// six pairs.
void ProjectileCollisionPass(MatchCore& form);

// The two ways of running each pass; the ones above pick by form.Collisions.
// The grid finds the pairs whose rectangles overlap (no other pair can touch)
// and visits them in the plain loops' order, leaving out only the pairs of
// two blocks that were both hit before the pass began, which change nothing.
void WorldCollisionPassPlain(MatchCore& form);
void WorldCollisionPassBroad(MatchCore& form);
void ProjectileCollisionPassPlain(MatchCore& form);
void ProjectileCollisionPassBroad(MatchCore& form);

}  // namespace hk
