// The match state as a whole: its hash, and snapshots to go back to.
#include <algorithm>
#include <atomic>

#include "game/match_core.h"
#include "game/replay.h"

namespace hk {
namespace {

// A 64-bit hash fed with 64-bit words: each word is scrambled before it is
// folded in, so nearby values (x and x+1) spread over all bits.
class StateHasher {
 public:
  void Add(std::uint64_t w) {
    w *= 0xff51afd7ed558ccdULL;
    w ^= w >> 33;
    h_ = (h_ ^ w) * 0xc4ceb9fe1a85ec53ULL;
    h_ = h_ << 29 | h_ >> 35;
  }
  std::uint64_t Value() const {
    std::uint64_t h = h_;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }

 private:
  std::uint64_t h_ = 0x6a09e667f3bcc908ULL;
};

std::uint64_t Pack(std::int32_t a, std::int32_t b) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 | static_cast<std::uint32_t>(b);
}

// Every value of a sprite the rules read: its place, stores, sheet position,
// clock stamps and kind; not its picture.
void AddSprite(StateHasher& h, const TSprite& s) {
  h.Add(Pack(s.X, s.Y));
  h.Add(Pack(s.Width, s.Height));
  h.Add(Pack(s.HitX, s.HitY));
  h.Add(Pack(static_cast<std::int32_t>(s.LastAnimTick), static_cast<std::int32_t>(s.CurrentTick)));
  h.Add(std::uint64_t{s.Armor} | std::uint64_t{s.MaxArmor} << 8 | std::uint64_t{s.Direction} << 16 |
        std::uint64_t{s.Rockets} << 24 | std::uint64_t{s.MaxRockets} << 32 | std::uint64_t{s.Bombs} << 40 |
        std::uint64_t{s.MaxBombs} << 48 | std::uint64_t{s.Spare} << 56);
  h.Add(std::uint64_t{s.Fuel} | std::uint64_t{s.MaxFuel} << 16 | std::uint64_t{s.Row} << 32 |
        std::uint64_t{s.Frame} << 48 | std::uint64_t{s.FrameCount} << 56);
  h.Add(std::uint64_t{s.Hit} | static_cast<std::uint64_t>(s.Kind()) << 8);
}

// The values a frame can change; the rest of a sprite is fixed by the load.
void CopyMoving(TSprite& to, const TSprite& from) {
  to.Armor = from.Armor;
  to.Direction = from.Direction;
  to.Fuel = from.Fuel;
  to.Rockets = from.Rockets;
  to.Bombs = from.Bombs;
  to.X = from.X;
  to.Y = from.Y;
  to.Hit = from.Hit;
  to.Row = from.Row;
  to.Spare = from.Spare;
  to.Frame = from.Frame;
  to.LastAnimTick = from.LastAnimTick;
  to.CurrentTick = from.CurrentTick;
  to.HitX = from.HitX;
  to.HitY = from.HitY;
}

template <class Pairs, class Core>
void ForEachPair(Core& m, Pairs&& f) {
  f(m.Lives);
  f(m.Wins);
  f(m.StartX);
  f(m.StartY);
  f(m.Speed);
  f(m.SheetOffset);
  f(m.BulletIndex);
  f(m.Landed);
  f(m.OnFuelPad);
  f(m.ExplosionDone);
}

std::atomic<std::uint64_t> gLoads{0};

}  // namespace

void MatchCore::NoteMatchLoaded() {
  load_ = ++gLoads;
  matchEnds_ = 0;
  Collisions.Blocks.ForgetNotes();
  Collisions.BlocksChecked = false;
  // The blocks' grid is built now, with the load, so that the match's first
  // frame costs what the next ones do (on a map of 65533 blocks it was a
  // visible stall). It is laid out for where the first frame's move leaves
  // the blocks (the edges push some of them in), as a moved copy of each
  // shows: a block not yet hit makes no sound and changes nothing else when
  // it moves. The first frame then finds it up to date.
  if (!Collisions.Plain)
    Collisions.Blocks.Prepare(Objects, static_cast<int>(std::min<std::size_t>(ObjectCount, Objects.size())),
                              [this](const TSprite& block) {
                                TSprite moved = block;
                                if (!moved.Hit) UpdateSprite(moved);
                                return TRect{moved.X, moved.Y, moved.X + moved.Width, moved.Y + moved.Height};
                              });
  ReserveFrame();
}

std::uint64_t MatchCore::StateHash() const {
  StateHasher h;
  h.Add(Pack(ObjectCount, static_cast<std::int32_t>(Objects.size())));
  h.Add(Pack(CheatMode, static_cast<std::int32_t>(MatchTick)));
  ForEachPair(*this, [&h](const auto& pair) { h.Add(Pack(pair[1], pair[2])); });
  for (const TSprite& s : Objects) AddSprite(h, s);
  for (const Pool* pool : Pools())
    for (const TSprite& s : *pool) AddSprite(h, s);
  return h.Value();
}

void MatchCore::Save(MatchSnapshot& snap) const {
  const auto pools = Pools();
  if (snap.load == load_ && snap.objects.size() == Objects.size()) {
    for (std::size_t i = 0; i < Objects.size(); ++i) CopyMoving(snap.objects[i], Objects[i]);
    for (std::size_t p = 0; p < pools.size(); ++p)
      for (std::size_t k = 0; k < kPoolSize; ++k) CopyMoving(snap.pools[p][k], (*pools[p])[k]);
  } else {
    snap.load = load_;
    snap.objects = Objects;
    for (std::size_t p = 0; p < pools.size(); ++p) snap.pools[p] = *pools[p];
  }
  snap.objectCount = ObjectCount;
  snap.cheatMode = CheatMode;
  snap.tick = MatchTick;
  std::size_t n = 0;
  ForEachPair(*this, [&](const auto& pair) {
    snap.pairs[n][1] = pair[1];
    snap.pairs[n][2] = pair[2];
    ++n;
  });
}

void MatchCore::Restore(const MatchSnapshot& snap) {
  const auto pools = Pools();
  if (snap.load == load_ && snap.objects.size() == Objects.size()) {
    for (std::size_t i = 0; i < Objects.size(); ++i) CopyMoving(Objects[i], snap.objects[i]);
    for (std::size_t p = 0; p < pools.size(); ++p)
      for (std::size_t k = 0; k < kPoolSize; ++k) CopyMoving((*pools[p])[k], snap.pools[p][k]);
  } else {
    load_ = snap.load;
    Objects = snap.objects;
    for (std::size_t p = 0; p < pools.size(); ++p) *pools[p] = snap.pools[p];
  }
  ObjectCount = snap.objectCount;
  CheatMode = snap.cheatMode;
  MatchTick = snap.tick;
  std::size_t n = 0;
  ForEachPair(*this, [&](auto& pair) {
    using T = std::remove_reference_t<decltype(pair[1])>;
    pair[1] = static_cast<T>(snap.pairs[n][1]);
    pair[2] = static_cast<T>(snap.pairs[n][2]);
    ++n;
  });
  // What the collision passes kept from the last frame may be of another
  // state: they look at the blocks afresh (the grid itself is checked
  // against every block's rectangle).
  Collisions.Blocks.ForgetNotes();
  Collisions.BlocksChecked = false;
}

void TakeCarriedValues(const MatchCore& match, Replay& replay) {
  std::size_t n = 0;
  ForEachPair(match, [&](const auto& pair) {
    replay.pairs[n] = {static_cast<std::int32_t>(pair[1]), static_cast<std::int32_t>(pair[2])};
    ++n;
  });
  replay.cheatMode = match.CheatMode;
}

void PutCarriedValues(const Replay& replay, MatchCore& match) {
  CheckCarriedValues(replay, match);
  std::size_t n = 0;
  ForEachPair(match, [&](auto& pair) {
    using T = std::remove_reference_t<decltype(pair[1])>;
    pair[1] = static_cast<T>(replay.pairs[n][0]);
    pair[2] = static_cast<T>(replay.pairs[n][1]);
    ++n;
  });
  match.CheatMode = replay.cheatMode;
}

}  // namespace hk
