// The collision passes of a game frame: world against world, then world
// against projectiles, each touching pair applied to both sides.
#include "game/collision_passes.h"

#include <algorithm>
#include <iterator>

#include "game/match_core.h"
#include "game/collisions.h"

namespace hk {
namespace {

int WorldCount(const MatchCore& form) {
  return static_cast<int>(std::min<std::size_t>(form.ObjectCount, form.Objects.size()));
}

const Pool& PoolOf(const MatchCore& form, ProjectilePair pair) {
  switch (pair) {
    case ProjectilePair::Bullet2:
      return form.BulletPool2;
    case ProjectilePair::Bullet1:
      return form.BulletPool1;
    case ProjectilePair::Rocket2:
      return form.RocketPool2;
    case ProjectilePair::Rocket1:
      return form.RocketPool1;
    case ProjectilePair::Bomb2:
      return form.BombPool2;
    case ProjectilePair::Bomb1:
      break;
  }
  return form.BombPool1;
}

}  // namespace

void CollideWorldPair(MatchCore& form, int i, int j) {
  TSprite& a = form.Objects[static_cast<std::size_t>(i)];
  TSprite& b = form.Objects[static_cast<std::size_t>(j)];
  if (form.SpritesTouch(a, b)) {
    form.ApplyHit(a, b);
    form.ApplyHit(b, a);
  }
}

void CollideProjectilePair(MatchCore& form, int i, int k, ProjectilePair pair) {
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

void WorldCollisionPassPlain(MatchCore& form) {
  const int count = WorldCount(form);
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) CollideWorldPair(form, i, j);
}

void ProjectileCollisionPassPlain(MatchCore& form) {
  const int count = WorldCount(form);
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < kPoolSize; ++k)
      for (ProjectilePair pair : kProjectilePairOrder) CollideProjectilePair(form, i, k, pair);
}

void WorldCollisionPassBroad(MatchCore& form) {
  const int count = WorldCount(form);
  CollisionSearch& search = form.Collisions;
  BlockGrid& blocks = search.Blocks;
  blocks.Sync(form.Objects, count, true);
  std::vector<std::uint64_t>& pairs = search.Pairs;
  std::vector<std::uint64_t>& late = search.Late;
  pairs.clear();
  late.clear();
  auto key = [](int i, int j) { return static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(j); };

  // The pairs come out grouped by their lower index, in increasing order:
  // each mover with everything after it, then each live block with the
  // blocks after it. Two blocks that are both done with can only meet in a
  // pair that does nothing, so only live blocks look for their neighbours.
  const int movers = std::min(count, CollisionSearch::kMovers);
  for (int i = 0; i < movers; ++i) {
    const std::size_t group = pairs.size();
    const TRect r = GetSpriteRect(form.Objects[static_cast<std::size_t>(i)]);
    for (int j = i + 1; j < movers; ++j)
      if (RectsOverlap(r, GetSpriteRect(form.Objects[static_cast<std::size_t>(j)]))) pairs.push_back(key(i, j));
    blocks.Grid().ForEachOverlap(r, [&](int j) { pairs.push_back(key(i, j)); });
    std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(group), pairs.end());
  }
  for (const std::int32_t b : blocks.LiveBlocks()) {
    const std::size_t group = pairs.size();
    blocks.Grid().ForEachOverlap(blocks.RectOf(b), [&](int c) {
      if (c > b)
        pairs.push_back(key(b, c));
      else if (c < b && !blocks.Live(c))
        late.push_back(key(c, b));  // c does not search: b found it
    });
    std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(group), pairs.end());
  }
  if (!late.empty()) {
    std::sort(late.begin(), late.end());
    const std::size_t early = pairs.size();
    pairs.insert(pairs.end(), late.begin(), late.end());
    std::inplace_merge(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(early), pairs.end());
  }

  for (const std::uint64_t p : pairs)
    CollideWorldPair(form, static_cast<int>(p >> 32), static_cast<int>(p & 0xFFFFFFFFu));
}

void ProjectileCollisionPassBroad(MatchCore& form) {
  const int count = WorldCount(form);
  CollisionSearch& search = form.Collisions;
  BlockGrid& blocks = search.Blocks;
  blocks.Sync(form.Objects, count, false);
  std::vector<std::uint64_t>& pairs = search.Pairs;
  pairs.clear();

  const int movers = std::min(count, CollisionSearch::kMovers);
  for (int order = 0; order < static_cast<int>(std::size(kProjectilePairOrder)); ++order) {
    const Pool& pool = PoolOf(form, kProjectilePairOrder[order]);
    for (int k = 0; k < kPoolSize; ++k) {
      const TRect r = GetSpriteRect(pool[static_cast<std::size_t>(k)]);
      // (i, k, order) in that significance: the plain loops' order.
      const auto add = [&pairs, k, order](int i) {
        pairs.push_back(static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(k << 8 | order));
      };
      for (int i = 0; i < movers; ++i)
        if (RectsOverlap(r, GetSpriteRect(form.Objects[static_cast<std::size_t>(i)]))) add(i);
      blocks.Grid().ForEachOverlap(r, add);
    }
  }

  std::sort(pairs.begin(), pairs.end());
  for (const std::uint64_t p : pairs)
    CollideProjectilePair(form, static_cast<int>(p >> 32), static_cast<int>((p >> 8) & 0xFFu),
                          kProjectilePairOrder[p & 0xFFu]);
}

void WorldCollisionPass(MatchCore& form) {
  if (form.Collisions.Plain)
    WorldCollisionPassPlain(form);
  else
    WorldCollisionPassBroad(form);
}

void ProjectileCollisionPass(MatchCore& form) {
  if (form.Collisions.Plain)
    ProjectileCollisionPassPlain(form);
  else
    ProjectileCollisionPassBroad(form);
}

}  // namespace hk
