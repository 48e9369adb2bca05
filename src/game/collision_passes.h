// The two collision passes of a game frame. Each pass is a fixed sequence of
// candidate pairs; a pair is handled on its own, so a faster search for
// candidates can replace a loop as long as it visits the touching pairs in
// the same order.
#pragma once
#include <cstdint>

namespace hk {

class TfrmDD;

// The six projectile pairs tested for each world object and pool slot, in
// the order they are tested.
enum class ProjectilePair : std::uint8_t { Bullet2, Bullet1, Rocket2, Rocket1, Bomb2, Bomb1 };
inline constexpr ProjectilePair kProjectilePairOrder[] = {ProjectilePair::Bullet2, ProjectilePair::Bullet1,
                                                          ProjectilePair::Rocket2, ProjectilePair::Rocket1,
                                                          ProjectilePair::Bomb2,   ProjectilePair::Bomb1};

// Objects[i] against Objects[j]: both sides get the touch, i's first.
void CollideWorldPair(TfrmDD& form, int i, int j);
// Objects[i] against slot k of a pool. Bullets are tested with the world
// object first, rockets and bombs with the projectile first (the first sprite
// is the one that can land); the world object always gets the touch first.
void CollideProjectilePair(TfrmDD& form, int i, int k, ProjectilePair pair);

// Every world pair, i < j, lower index first.
void WorldCollisionPass(TfrmDD& form);
// Every world object against every pool slot: i outermost, then k, then the
// six pairs.
void ProjectileCollisionPass(TfrmDD& form);

}  // namespace hk
