/*
 * Plays one headless match between two contestants and tallies why their choppers blew up.
 * PlayMatch hands computer levels to the simulation, presses random keys for mashers itself, and
 * steps the game until the match ends, the simulation closes or the frame limit is reached. After
 * a step that leaves the match running, one LossWatch per player compares the chopper's touch
 * point with what stands there now and what stood there a frame earlier. Those watchers carry
 * state between calls, so they must see the frames in order.
 */
#include "tournament.h"

#include <memory>

#include "ai/computer_seat.h"
#include "app/application.h"
#include "app/tfrmdd.h"
#include "platform/headless/headless_platform.h"
#include "simulation.h"

namespace hk::tournament {
namespace {

// LossWatch compares these centres with HitX and HitY for exact equality, so the whole-number
// rounding of the half size matters.
int CenterX(const TSprite& s) { return s.X + s.Width / 2; }
int CenterY(const TSprite& s) { return s.Y + s.Height / 2; }

// A player who mashes keys at random: each key is held or let go for a
// random few frames.
class Masher {
 public:
  // Roll only shifts and xors, so a state of 0 would stay 0 for good; the added 17 keeps a seed of
  // 0 from causing that.
  Masher(int player, std::uint64_t seed) : player_(player), state_(seed * 2654435761u + 17u) {}
  ai::ControlKeys Next() {
    // The order decides which roll goes to which key, so reordering changes the game a given seed
    // produces.
    bool* keys[7] = {&k_.right, &k_.down, &k_.up, &k_.left, &k_.gun, &k_.rocket, &k_.bomb};
    for (int i = 0; i < 7; ++i) {
      // Counters start at 0, so the first call rolls all seven keys. A hold of 3 keeps the key for
      // this call and the next two, then rolls again on the third.
      if (--hold_[i] > 0) continue;
      *keys[i] = Roll() % 2 == 0;
      hold_[i] = 1 + static_cast<int>(Roll() % 12);
    }
    return k_;
  }
  int Player() const { return player_; }

 private:
  std::uint64_t Roll() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  int player_;
  std::uint64_t state_;
  ai::ControlKeys k_;
  std::array<int, 7> hold_{};
};

}  // namespace

const char* CauseName(Cause c) {
  switch (c) {
    case Cause::Shot:
      return "shot";
    case Cause::RocketOrBomb:
      return "rocket_or_bomb";
    case Cause::DeadlyBlock:
      return "deadly_block";
    case Cause::CrashLanding:
      return "crash_landing";
    case Cause::EdgeOrCeiling:
      return "edge_or_ceiling";
    case Cause::Fuel:
      return "fuel";
    case Cause::Collision:
      return "collision";
    default:
      return "other";
  }
}

bool OwnFlying(Cause c) {
  return c == Cause::DeadlyBlock || c == Cause::CrashLanding || c == Cause::EdgeOrCeiling || c == Cause::Fuel;
}

std::string Contestant::Name() const { return idle ? "idle" : masher ? "masher" : ai::LevelName(level); }

std::optional<Contestant> ParseContestant(std::string_view name) {
  if (name == "masher") return Contestant{true, ai::Level::Normal};
  // The level is only a filler here, since PlayMatch skips an idle side before looking at it.
  if (name == "idle") return Contestant{false, ai::Level::Normal, true};
  if (auto l = ai::ParseLevel(name)) return Contestant{false, *l};
  return std::nullopt;
}

std::optional<Cause> LossWatch::Observe(const GameState& s) {
  if (s.Objects.size() < 2) return std::nullopt;
  const TSprite& c = s.Objects[static_cast<std::size_t>(player_ - 1)];
  // Player 1 gives index 1 and player 2 gives index 0, the other chopper in either case.
  const TSprite& foe = s.Objects[static_cast<std::size_t>(2 - player_)];
  const bool flying = !IsExploding(c) && !s.ExplosionDone[player_];
  std::optional<Cause> cause;
  // Fuel burns one unit a frame; a tank emptied at once met the other
  // chopper (it blows up on the frame after).
  emptiedAtOnce_ = c.Fuel == 0 && (lastFuel_ > 1 || emptiedAtOnce_);
  if (wasFlying_ && IsExploding(c)) {
    // Who was where a moment ago, and where the touch came from.
    // A rocket, bomb or block is still where it touched; a gun shot that
    // took the last armour is parked by the frame the chopper blows up in,
    // so it is looked for where it was a frame ago.
    auto matches = [&](SpriteKind kind, int owner) {
      // An owner of 0 accepts marks from either side. Last frame's marks are searched first, then
      // the pools as they stand now, leaving out parked projectiles with a negative X.
      for (int i = 0; i < lastCount_; ++i) {
        const Mark& m = last_[static_cast<std::size_t>(i)];
        if (m.kind == kind && (owner == 0 || m.owner == owner) && m.cx == c.HitX && m.cy == c.HitY) return true;
      }
      const Pool* pools[6] = {&s.BulletPool1, &s.BulletPool2, &s.RocketPool1, &s.RocketPool2, &s.BombPool1, &s.BombPool2};
      for (const Pool* pool : pools)
        for (const TSprite& p : *pool)
          if (p.X >= 0 && p.Kind() == kind && CenterX(p) == c.HitX && CenterY(p) == c.HitY) return true;
      return false;
    };
    const int foePlayer = 3 - player_;
    const SpriteKind foeBullet = foePlayer == 1 ? SpriteKind::Bullet1 : SpriteKind::Bullet2;
    const bool hitByFoe = (CenterX(foe) == c.HitX && CenterY(foe) == c.HitY) || matches(foe.Kind(), 0);
    // The order of these tests settles overlapping causes: a chopper at the border counts as
    // EdgeOrCeiling even with an empty tank or a shot on the same spot.
    if (c.X == 0 || c.X == 640 - c.Width || c.Y == 40) {
      cause = Cause::EdgeOrCeiling;
    } else if (c.Fuel == 0) {
      // Fuel going 1 to 0 is a dry tank, while 40 to 0 is a collision. The flag holds while fuel
      // stays 0, so it survives until the explosion is seen.
      cause = emptiedAtOnce_ ? Cause::Collision : Cause::Fuel;
    } else if (hitByFoe) {
      cause = Cause::Collision;
    } else if (matches(foeBullet, 0)) {
      cause = Cause::Shot;
    } else if (matches(SpriteKind::Rocket1, 0) || matches(SpriteKind::Rocket2, 0) || matches(SpriteKind::Bomb1, 0) ||
               matches(SpriteKind::Bomb2, 0)) {
      cause = Cause::RocketOrBomb;
    } else {
      // With no projectile found, spent armour still counts as a shot, but a block centred on the
      // touch point overrides this below.
      cause = c.Armor == 0 ? Cause::Shot : Cause::Other;
      // The first two objects are the choppers, so the search for blocks starts after them.
      for (std::size_t i = 2; i < s.Objects.size(); ++i) {
        const TSprite& b = s.Objects[i];
        if (CenterX(b) != c.HitX || CenterY(b) != c.HitY) continue;
        cause = b.Kind() == SpriteKind::Deadly ? Cause::DeadlyBlock : Cause::CrashLanding;
        break;
      }
    }
  }
  wasFlying_ = flying;
  lastFuel_ = c.Fuel;
  // The projectiles and the other chopper as they stand now, for the next
  // frame's look back (a gun shot is parked on the frame after its touch).
  lastCount_ = 0;
  // Parked projectiles are skipped and marks beyond the array's size are dropped. The other
  // chopper goes in first, so projectiles can't crowd it out.
  auto keep = [&](const TSprite& p, int owner) {
    if (p.X < 0 || lastCount_ >= static_cast<int>(last_.size())) return;
    last_[static_cast<std::size_t>(lastCount_++)] = {p.Kind(), owner, CenterX(p), CenterY(p)};
  };
  keep(foe, 3 - player_);
  for (const TSprite& p : s.BulletPool1) keep(p, 1);
  for (const TSprite& p : s.BulletPool2) keep(p, 2);
  for (const TSprite& p : s.RocketPool1) keep(p, 0);
  for (const TSprite& p : s.RocketPool2) keep(p, 0);
  for (const TSprite& p : s.BombPool1) keep(p, 1);
  for (const TSprite& p : s.BombPool2) keep(p, 2);
  return cause;
}

MatchResult PlayMatch(const std::string& gameDir, const std::string& map, const Contestant& player1,
                      const Contestant& player2, std::uint32_t seed, int maxFrames) {
  sim::Options options;
  options.gameDir = gameDir;
  options.seed = seed;
  options.passes = 0;
  std::vector<std::unique_ptr<Masher>> mashers;
  const Contestant* sides[3] = {nullptr, &player1, &player2};
  for (int p = 1; p <= 2; ++p) {
    // An idle side gets neither a masher nor a computer, so nothing here presses its keys.
    if (sides[p]->idle) continue;
    if (sides[p]->masher)
      mashers.push_back(std::make_unique<Masher>(p, seed + 7919u * static_cast<std::uint32_t>(p)));
    else
      options.computers.push_back({p, sides[p]->level});
  }
  sim::Simulation sim(options);
  sim.Start();
  TfrmDD& form = sim.Form();
  form.MapName = map;
  RunHandler(form, [&] { form.StartMatch(); });
  MatchResult result;
  // A match that failed to start returns the defaults: 0 frames, no winner and not ended.
  if (!form.InGame) return result;
  const std::uint8_t wins1 = form.Wins[1], wins2 = form.Wins[2];
  // Index 0 is a filler so that the watchers can be indexed by player number.
  LossWatch watch[3] = {LossWatch(1), LossWatch(1), LossWatch(2)};
  int pass = 0;
  while (form.InGame && result.frames < maxFrames && !sim.Closed()) {
    for (auto& m : mashers) {
      std::array<std::uint8_t, 256> keys{};
      ai::WriteKeys(m->Player(), m->Next(), keys);
      // Only this masher's own keys are written, so two mashers don't release each other's keys.
      for (int code = 0; code < 256; ++code)
        if (ai::IsPlayerKey(m->Player(), static_cast<std::uint8_t>(code)))
          sim.Platform().SetKey(static_cast<std::uint8_t>(code), keys[static_cast<std::size_t>(code)] != 0);
    }
    sim.Step(pass++);
    ++result.frames;
    // The step that ends the match counts as a frame, but lives and causes are not read after it.
    if (!form.InGame) break;
    for (int p = 1; p <= 2; ++p)
      if (result.lastLife[static_cast<std::size_t>(p)] < 0 && form.Lives[p] == 0)
        result.lastLife[static_cast<std::size_t>(p)] = result.frames;
    for (int p = 1; p <= 2; ++p)
      if (auto cause = watch[p].Observe(form)) ++result.lost[static_cast<std::size_t>(p)][static_cast<std::size_t>(*cause)];
  }
  result.ended = !form.InGame;
  // The winner is the side whose win count changed since the start; if both or neither changed, it
  // stays 0.
  const bool won1 = form.Wins[1] != wins1, won2 = form.Wins[2] != wins2;
  if (won1 != won2) result.winner = won1 ? 1 : 2;
  return result;
}

std::optional<int> LastLifeToEnd(const MatchResult& r, int player) {
  const int from = r.lastLife[static_cast<std::size_t>(player)];
  if (from < 0) return std::nullopt;
  // Last life at frame 500 of an 800-frame match gives 300.
  return r.frames - from;
}

}  // namespace hk::tournament
