// The collision passes of a game frame: world against world, then world
// against projectiles, each touching pair applied to both sides.
#include "game/collision_passes.h"

#include <algorithm>

#include "app/tfrmdd.h"

namespace hk {
namespace {

int WorldCount(const TfrmDD& form) {
  return static_cast<int>(std::min<std::size_t>(form.ObjectCount, form.Objects.size()));
}

}  // namespace

void CollideWorldPair(TfrmDD& form, int i, int j) {
  TSprite& a = form.Objects[static_cast<std::size_t>(i)];
  TSprite& b = form.Objects[static_cast<std::size_t>(j)];
  if (form.SpritesTouch(a, b)) {
    form.ApplyHit(a, b);
    form.ApplyHit(b, a);
  }
}

void CollideProjectilePair(TfrmDD& form, int i, int k, ProjectilePair pair) {
  TSprite& object = form.Objects[static_cast<std::size_t>(i)];
  const auto slot = static_cast<std::size_t>(k);
  TSprite* p = nullptr;
  bool touch = false;
  switch (pair) {
    case ProjectilePair::Bullet2:
      p = &form.BulletPool2[slot];
      touch = form.SpritesTouch(object, *p);
      break;
    case ProjectilePair::Bullet1:
      p = &form.BulletPool1[slot];
      touch = form.SpritesTouch(object, *p);
      break;
    case ProjectilePair::Rocket2:
      p = &form.RocketPool2[slot];
      touch = form.SpritesTouch(*p, object);
      break;
    case ProjectilePair::Rocket1:
      p = &form.RocketPool1[slot];
      touch = form.SpritesTouch(*p, object);
      break;
    case ProjectilePair::Bomb2:
      p = &form.BombPool2[slot];
      touch = form.SpritesTouch(*p, object);
      break;
    case ProjectilePair::Bomb1:
      p = &form.BombPool1[slot];
      touch = form.SpritesTouch(*p, object);
      break;
  }
  if (touch) {
    form.ApplyHit(object, *p);
    form.ApplyHit(*p, object);
  }
}

void WorldCollisionPass(TfrmDD& form) {
  const int count = WorldCount(form);
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) CollideWorldPair(form, i, j);
}

void ProjectileCollisionPass(TfrmDD& form) {
  const int count = WorldCount(form);
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < kPoolSize; ++k)
      for (ProjectilePair pair : kProjectilePairOrder) CollideProjectilePair(form, i, k, pair);
}

}  // namespace hk
