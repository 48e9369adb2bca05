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

Pool& PoolOf(MatchCore& form, ProjectilePair pair) {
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

namespace {

std::uint64_t PairKey(int i, int j) { return static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(j); }

// The movers' groups of the world pass: each mover with everything after it,
// in index order.
void WorldMoverGroups(MatchCore& form, int count) {
  CollisionSearch& search = form.Collisions;
  std::vector<std::uint64_t>& pairs = search.Pairs;
  const int movers = std::min(count, CollisionSearch::kMovers);
  for (int i = 0; i < movers; ++i) {
    pairs.clear();
    const TRect r = GetSpriteRect(form.Objects[static_cast<std::size_t>(i)]);
    for (int j = i + 1; j < movers; ++j)
      if (RectsOverlap(r, GetSpriteRect(form.Objects[static_cast<std::size_t>(j)]))) pairs.push_back(PairKey(i, j));
    search.Blocks.Grid().ForEachOverlap(r, [&](int j) { pairs.push_back(PairKey(i, j)); });
    std::sort(pairs.begin(), pairs.end());
    for (const std::uint64_t p : pairs)
      CollideWorldPair(form, static_cast<int>(p >> 32), static_cast<int>(p & 0xFFFFFFFFu));
  }
}

// Blocks named like choppers land and are never done with, so every pair of
// theirs counts in its place: all the pairs of the live blocks, gathered and
// put in order. Never needed for a map read from a file.
void WorldBlockPairsInOrder(MatchCore& form) {
  CollisionSearch& search = form.Collisions;
  BlockGrid& blocks = search.Blocks;
  std::vector<std::uint64_t>& pairs = search.Pairs;
  std::vector<std::uint64_t>& late = search.Late;
  pairs.clear();
  late.clear();
  for (const std::int32_t b : blocks.LiveBlocks()) {
    const std::size_t group = pairs.size();
    blocks.Grid().ForEachOverlap(blocks.RectOf(b), [&](int c) {
      if (c > b)
        pairs.push_back(PairKey(b, c));
      else if (c < b && !blocks.Live(c))
        late.push_back(PairKey(c, b));  // c does not search: b found it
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

}  // namespace

// In the plain order, the pairs come grouped by their lower index: each
// mover with everything after it, then each block with the blocks after it.
// Between two blocks a touch only marks the one not yet hit (a block is no
// chopper: it neither lands nor gets its hit back in a pass), so of all the
// pairs of a block only its first counts: the one with the lowest other
// index. Each live block takes that touch; nothing else between blocks
// changes anything, and what the touches change does not depend on their
// order among themselves.
void WorldCollisionPassBroad(MatchCore& form) {
  const int count = WorldCount(form);
  CollisionSearch& search = form.Collisions;
  BlockGrid& blocks = search.Blocks;
  blocks.Sync(form.Objects, count, true);
  search.BlocksChecked = true;

  WorldMoverGroups(form, count);
  if (blocks.HasChopperBlocks()) {
    WorldBlockPairsInOrder(form);
    return;
  }
  for (const std::int32_t b : blocks.LiveBlocks()) {
    TSprite& s = form.Objects[static_cast<std::size_t>(b)];
    if (s.Hit) continue;  // a mover reached it first
    const std::int32_t other = blocks.FirstOverlapOf(b);
    if (other < 0) continue;
    form.ApplyHit(s, form.Objects[static_cast<std::size_t>(other)]);
  }
}

void ProjectileCollisionPassBroad(MatchCore& form) {
  const int count = WorldCount(form);
  CollisionSearch& search = form.Collisions;
  BlockGrid& blocks = search.Blocks;
  if (!search.BlocksChecked) blocks.Sync(form.Objects, count, true);
  search.BlocksChecked = false;
  std::vector<std::uint64_t>& pairs = search.Pairs;
  pairs.clear();

  const int movers = std::min(count, CollisionSearch::kMovers);
  if (blocks.HasChopperBlocks()) {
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
    return;
  }

  // The movers come first, in the plain loops' order.
  for (int i = 0; i < movers; ++i) {
    const TRect r = GetSpriteRect(form.Objects[static_cast<std::size_t>(i)]);
    for (int k = 0; k < kPoolSize; ++k)
      for (const ProjectilePair pair : kProjectilePairOrder)
        if (RectsOverlap(r, GetSpriteRect(PoolOf(form, pair)[static_cast<std::size_t>(k)])))
          CollideProjectilePair(form, i, k, pair);
  }
  // Then the blocks. A touch between a block and a shot marks whichever of
  // the two is not yet hit, and neither lands, so only the first touch of
  // each counts: for a shot the block of the lowest index, for a block the
  // first slot in (k, pair) order. Slots are taken in that order, each
  // marking the live blocks it reaches; what the touches change does not
  // depend on their order among themselves.
  search.LiveNow.clear();
  for (const std::int32_t b : blocks.LiveBlocks())
    if (!form.Objects[static_cast<std::size_t>(b)].Hit) search.LiveNow.push_back(b);
  const bool anyLive = !search.LiveNow.empty();
  if (anyLive && (search.LiveNow != search.LiveIndex || search.LiveGridRebuilds != blocks.Rebuilds())) {
    std::swap(search.LiveNow, search.LiveIndex);
    search.LiveRects.clear();
    for (const std::int32_t b : search.LiveIndex) search.LiveRects.push_back(blocks.RectOf(b));
    search.LiveGrid.Build(search.LiveRects, 0);
    search.LiveGridRebuilds = blocks.Rebuilds();
  }
  for (int k = 0; k < kPoolSize; ++k) {
    for (const ProjectilePair pair : kProjectilePairOrder) {
      TSprite& p = PoolOf(form, pair)[static_cast<std::size_t>(k)];
      const TRect r = GetSpriteRect(p);
      const std::int32_t first = p.Hit ? -1 : blocks.Grid().FirstOverlap(r, -1);
      if (anyLive)
        search.LiveGrid.ForEachOverlap(r, [&](int n) {
          TSprite& block = form.Objects[static_cast<std::size_t>(search.LiveIndex[static_cast<std::size_t>(n)])];
          if (!block.Hit) form.ApplyHit(block, p);
        });
      if (first >= 0) form.ApplyHit(p, form.Objects[static_cast<std::size_t>(first)]);
    }
  }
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
