// How the computer decides, once per frame:
//  1. It notes where the other chopper and every projectile are (the easy
//     and normal levels act on what they saw a moment ago).
//  2. It picks a place worth being: in line with the other chopper at a
//     shooting range (its favourite range first, any other where blocks leave
//     none) or above it for a bomb, or above a fuel pad when the way back
//     would otherwise take more fuel than it has. A breadth-first search over
//     a coarse grid of safe positions gives the way there round blocks. A
//     chopper that keeps still (resting on a pad, a player away from the
//     keys) is hunted where it sits, so a match always comes to its end.
//  3. It tries a few hundred key sequences (one movement held, then another)
//     over its look-ahead with its copy of the motion rules, rejects those
//     that touch a block, an edge, the ceiling, the other chopper or a
//     projectile, and keeps the one that ends closest to that place (a soft
//     landing on a pad counts most while refuelling).
//  4. It fires the gun, a rocket or a bomb when a shot launched now would
//     meet the other chopper on its way, and lets the rocket and bomb keys
//     go between launches.
#include "ai/computer_player.h"

#include <algorithm>
#include <array>
#include <limits>

namespace hk::ai {
namespace {

constexpr int kCell = 4;
constexpr int kNavW = kFieldWidth / kCell;
constexpr int kNavH = kFieldHeight / kCell;
constexpr std::uint16_t kFar = std::numeric_limits<std::uint16_t>::max();
constexpr double kDeath = -1e9;
// The nearest a gun shot is aimed from: closer, the choppers all but touch.
constexpr int kNearest = 16;
// How long the other chopper keeps still before it is hunted where it sits,
// and what each frame in its line of fire is worth then.
constexpr int kStillFrames = 48;
constexpr double kInLine = 200.0;

std::size_t NavIndex(int cx, int cy) { return static_cast<std::size_t>(cy) * kNavW + static_cast<std::size_t>(cx); }

// Each passable neighbour of cell c that c reaches sooner than it was
// reached gets that distance and joins `reached`.
void Relax(const std::vector<std::uint8_t>& passable, std::size_t c, std::vector<std::uint16_t>& dist,
           std::vector<std::size_t>& reached) {
  const int cx = static_cast<int>(c % kNavW), cy = static_cast<int>(c / kNavW);
  const std::uint16_t d = static_cast<std::uint16_t>(dist[c] + 1);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = cx + dx, ny = cy + dy;
      if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= kNavW || ny >= kNavH) continue;
      const std::size_t n = NavIndex(nx, ny);
      if (!passable[n] || dist[n] <= d) continue;
      dist[n] = d;
      reached.push_back(n);
    }
}

void Flood(const std::vector<std::uint8_t>& passable, std::vector<std::size_t>& queue, std::vector<std::uint16_t>& dist) {
  for (std::size_t head = 0; head < queue.size(); ++head) Relax(passable, queue[head], dist, queue);
}

// The same from sources of different costs, given cheapest first: the queue
// of sources and the queue of reached cells are taken in order of cost.
void FloodFromCosts(const std::vector<std::uint8_t>& passable, const std::vector<std::size_t>& sources,
                    std::vector<std::uint16_t>& dist) {
  std::vector<std::size_t> reached;
  reached.reserve(passable.size());
  std::size_t next = 0, head = 0;
  while (next < sources.size() || head < reached.size()) {
    std::size_t c;
    if (next < sources.size() && (head >= reached.size() || dist[sources[next]] <= dist[reached[head]]))
      c = sources[next++];
    else
      c = reached[head++];
    Relax(passable, c, dist, reached);
  }
}

// The seven keys of one movement choice: horizontal (-1, 0, 1) and vertical
// (0 sink, 1 climb, 2 dive, 3 hold height with climb and dive together).
ControlKeys Movement(int horizontal, int vertical) {
  ControlKeys k;
  k.left = horizontal < 0;
  k.right = horizontal > 0;
  k.up = vertical == 1 || vertical == 3;
  k.down = vertical == 2 || vertical == 3;
  return k;
}

std::array<ControlKeys, 12> AllMovements() {
  std::array<ControlKeys, 12> all;
  int i = 0;
  for (int h = -1; h <= 1; ++h)
    for (int v = 0; v < 4; ++v) all[static_cast<std::size_t>(i++)] = Movement(h, v);
  return all;
}

const TSprite& Chopper(const GameState& s, int player) { return s.Objects[static_cast<std::size_t>(player - 1)]; }

bool FacesRight(const GameState& s, int player) {
  // SheetOffset is 0 while a chopper faces its home way: right for player 1.
  const bool turned = s.SheetOffset[player] != 0;
  return player == 1 ? !turned : turned;
}

}  // namespace

std::optional<Level> ParseLevel(std::string_view name) {
  if (name == "easy") return Level::Easy;
  if (name == "normal") return Level::Normal;
  if (name == "hard") return Level::Hard;
  return std::nullopt;
}

const char* LevelName(Level level) {
  switch (level) {
    case Level::Easy:
      return "easy";
    case Level::Normal:
      return "normal";
    case Level::Hard:
      return "hard";
  }
  return "normal";
}

ComputerPlayer::ComputerPlayer(int player, Level level, std::uint64_t seed)
    : player_(player == 2 ? 2 : 1), level_(level), rng_(seed ^ (SplitMix64::kGamma * static_cast<std::uint64_t>(player))) {
  switch (level) {
    case Level::Easy:
      tune_ = {280, 12, {2, 4, 6, 8, 10}, 14, 0, false};
      break;
    case Level::Normal:
      tune_ = {95, 18, {2, 4, 7, 10, 14}, 5, 50, true};
      break;
    case Level::Hard:
      tune_ = {0, 26, {2, 4, 7, 11, 16, 21}, 0, 100, true};
      break;
  }
}

// The computer's own generator, apart from the game's.
std::uint64_t ComputerPlayer::Next() { return rng_.Next(); }

ComputerPlayer::View ComputerPlayer::Observe(const GameState& s, std::uint32_t tick) const {
  View v;
  v.tick = tick;
  const int foe = 3 - player_;
  const TSprite& f = Chopper(s, foe);
  v.foeAlive = !IsExploding(f) && !s.ExplosionDone[foe];
  v.foe = {f.X, f.Y, f.Width, f.Height};
  v.foeFacesRight = FacesRight(s, foe);
  if (lastFoe_ && v.foeAlive) {
    v.foeVx = std::clamp(f.X - lastFoe_->x, -8, 8);
    v.foeVy = std::clamp(f.Y - lastFoe_->y, -8, 8);
  }
  const TSprite& me = Chopper(s, player_);
  auto add = [&](const TSprite& p, Shot::Kind kind, int vx, int vy, int owner) {
    if (p.X < 0 || p.Width <= 0) return;
    if (kind == Shot::Bullet && p.Hit) return;  // parked on the next update
    Shot shot{kind, p.X, p.Y, p.Width, p.Height, vx, vy, owner};
    // A shot already past this chopper and flying away never comes back.
    if (vx > 0 && shot.x >= me.X + me.Width) return;
    if (vx < 0 && shot.x + shot.w <= me.X) return;
    if (vy > 0 && shot.y >= me.Y + me.Height) return;
    v.shots.push_back(shot);
  };
  const Pool& bullets = foe == 1 ? s.BulletPool1 : s.BulletPool2;
  for (const TSprite& b : bullets) {
    const bool right = foe == 1 ? b.Direction == 1 : b.Direction == 2;
    add(b, Shot::Bullet, BulletVelocity(s, foe, right), 0, foe);
  }
  for (const TSprite& r : s.RocketPool1) add(r, Shot::Rocket, RocketVelocity(s, true), 0, 0);
  for (const TSprite& r : s.RocketPool2) add(r, Shot::Rocket, RocketVelocity(s, false), 0, 0);
  const Pool& bombs = foe == 1 ? s.BombPool1 : s.BombPool2;
  for (const TSprite& b : bombs) add(b, Shot::Bomb, 0, kBombFall, foe);
  return v;
}

const ComputerPlayer::View& ComputerPlayer::Perceived(std::uint32_t tick) const {
  // The newest view at least the level's lag old; the oldest kept otherwise.
  for (auto it = seen_.rbegin(); it != seen_.rend(); ++it)
    if (tick - it->tick >= static_cast<std::uint32_t>(tune_.lagMs)) return *it;
  return seen_.front();
}

void ComputerPlayer::BuildNav(const GameState& s) {
  const int w = map_.W(), h = map_.H();
  passable_.assign(static_cast<std::size_t>(kNavW) * kNavH, 0);
  for (int cy = 0; cy < kNavH; ++cy)
    for (int cx = 0; cx < kNavW; ++cx) {
      const int x = cx * kCell, y = cy * kCell;
      if (x > kFieldWidth - w || y < kFieldTop || y > kFieldHeight - h) continue;
      passable_[NavIndex(cx, cy)] = map_.Clearance(x, y) >= 3;
    }
  // The places just above each pad from which sinking lands on it.
  padField_.assign(passable_.size(), kFar);
  std::vector<std::size_t> queue;
  // Not the pad the other chopper comes back to life over: it would sink
  // onto whoever sits there.
  const int foe = 3 - player_;
  std::vector<Rect> pads;
  for (const Rect& pad : map_.FuelPads())
    if (!(s.StartX[foe] < pad.x + pad.w && pad.x < s.StartX[foe] + w && s.StartY[foe] < pad.y)) pads.push_back(pad);
  if (pads.empty()) pads = map_.FuelPads();
  for (const Rect& pad : pads) {
    const int landY = pad.y - h + 1;
    // Lower is better there: the last stretch is a slow sink.
    for (int y = landY - 4; y >= landY - 28; --y)
      for (int x = pad.x - 2; x <= pad.x + pad.w - w + 2; ++x) {
        if (x < 0 || y < 0 || x % kCell || y % kCell) continue;
        const std::size_t c = NavIndex(x / kCell, y / kCell);
        const auto d = static_cast<std::uint16_t>((landY - 4 - y) / kCell);
        if (c < passable_.size() && passable_[c] && padField_[c] > d) {
          padField_[c] = d;
          queue.push_back(c);
        }
      }
  }
  Flood(passable_, queue, padField_);
}

void ComputerPlayer::GoalField(const GameState& s, const View& v, bool refuel, int bulletH) {
  if (refuel) {
    goalField_ = padField_;
    return;
  }
  const int w = map_.W();
  goalField_.assign(passable_.size(), kFar);
  std::vector<std::size_t> queue;
  // Places worth being start at a cost: 0 in the favourite range, more the
  // further off it, so the chopper still finds a line of fire where blocks
  // leave none at its favourite range (a chopper sitting low on its pad).
  auto source = [&](int x, int y, int cost) {
    if (x < 0 || y < 0 || x >= kFieldWidth || y >= kFieldHeight) return;
    const std::size_t c = NavIndex(x / kCell, y / kCell);
    const auto d = static_cast<std::uint16_t>(cost);
    if (!passable_[c] || goalField_[c] <= d) return;
    goalField_[c] = d;
    queue.push_back(c);
  };
  const Rect& f = v.foe;
  const int lo = preferredRange_ - 50, hi = preferredRange_ + 60;
  // A place off the favourite range costs a little more than flying there
  // straight, so the favourite range wins wherever the way to it is open.
  auto offRange = [&](int d) { return d < lo ? (lo - d) / kCell + 1 : d > hi ? (d - hi) / kCell + 1 : 0; };
  // Rows whose gun and rocket line (14 pixels below the top) crosses it. A
  // chopper that keeps still is met by the shot itself, which may pass just
  // over the block it rests on; one that moves needs room to spare.
  const int lineH = hunting_ ? bulletH : 8;
  const int top = hunting_ ? f.y - 14 - bulletH + 1 : f.y - 15;
  const int bottom = hunting_ ? f.y + f.h - 15 : f.y + f.h - 16;
  const int firstRow = hunting_ ? (top + kCell - 1) / kCell * kCell : top / kCell * kCell;
  for (int y = firstRow; y <= bottom; y += kCell) {
    if (y < kFieldTop) continue;
    for (int d = kNearest / kCell * kCell; d <= kFieldWidth; d += kCell) {
      // Left of it facing right, and right of it facing left, with nothing
      // in the line of fire.
      const int xl = f.x - w - d;
      if (xl >= 0 && !map_.Solid({xl + w, y + kShotLaunchDy, d, lineH})) source(xl, y, offRange(d));
      const int xr = f.x + f.w + d;
      if (xr + w <= kFieldWidth && !map_.Solid({f.x + f.w, y + kShotLaunchDy, d, lineH})) source(xr, y, offRange(d));
    }
  }
  if (Chopper(s, player_).Bombs > 0)
    for (int y = (f.y - 100) / kCell * kCell; y <= f.y - 36; y += kCell)
      for (int x = (f.x - 12) / kCell * kCell; x <= f.x + 8; x += kCell)
        if (y >= kFieldTop && !map_.Solid({x + kBombLaunchDx, y + kBombLaunchDy, 7, f.y - (y + kBombLaunchDy)})) source(x, y, 0);
  if (queue.empty()) {
    // Nowhere to shoot from: any safe place near it.
    for (int cy = 0; cy < kNavH; ++cy)
      for (int cx = 0; cx < kNavW; ++cx) {
        const int dx = std::abs(cx * kCell - f.x), dy = std::abs(cy * kCell - f.y);
        const int dist = std::max(dx, dy);
        if (dist >= 80 && dist <= 200) source(cx * kCell, cy * kCell, 0);
      }
  }
  // Cheapest first, so the breadth-first flood meets each cell at its least cost.
  std::stable_sort(queue.begin(), queue.end(), [&](std::size_t a, std::size_t b) { return goalField_[a] < goalField_[b]; });
  FloodFromCosts(passable_, queue, goalField_);
}

bool ComputerPlayer::InLine(const ChopperPose& p, const Rect& foe, int bulletH) const {
  const int y = p.y + kShotLaunchDy;
  if (y >= foe.y + foe.h || foe.y >= y + bulletH) return false;
  if (p.facesRight) {
    const int from = p.x + map_.W();
    return foe.x >= from && !map_.Solid({from, y, foe.x - from, bulletH});
  }
  const int to = foe.x + foe.w;
  return p.x >= to && !map_.Solid({to, y, p.x - to, bulletH});
}

int ComputerPlayer::NavCost(int x, int y, const std::vector<std::uint16_t>& field) const {
  const int cx = std::clamp((x + kCell / 2) / kCell, 0, kNavW - 1);
  const int cy = std::clamp((y + kCell / 2) / kCell, 0, kNavH - 1);
  int best = kFar;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = cx + dx, ny = cy + dy;
      if (nx < 0 || ny < 0 || nx >= kNavW || ny >= kNavH) continue;
      const int d = field[NavIndex(nx, ny)];
      if (d != kFar) best = std::min(best, d + ((dx || dy) ? 1 : 0));
    }
  return best == kFar ? 400 : best;
}

bool ComputerPlayer::WouldHit(Shot shot, const Rect& foe, int vx100, int vy100, int tolerance, int frames) const {
  for (int t = 1; t <= frames; ++t) {
    if (!StepShot(shot)) return false;
    if (map_.Solid({shot.x, shot.y, shot.w, shot.h})) return false;
    const int fx = std::clamp(foe.x + vx100 * t / 100, 0, kFieldWidth - foe.w);
    const int fy = std::clamp(foe.y + vy100 * t / 100, kFieldTop, kFieldHeight - foe.h);
    const Rect target{fx - tolerance, fy - tolerance, foe.w + 2 * tolerance, foe.h + 2 * tolerance};
    if (target.Touches({shot.x, shot.y, shot.w, shot.h})) return true;
  }
  return false;
}

int ComputerPlayer::Escapes(const Shot& shot, const View& v, int speed, int frames) const {
  // How many of the other chopper's ways out (keep going, climb, dive, turn
  // left or right) the shot still meets.
  const int moves[5][2] = {{v.foeVx * 100, v.foeVy * 100},
                           {0, -speed * 100},
                           {0, (speed + 1) * 100},
                           {-speed * 100, 100},
                           {speed * 100, 100}};
  int caught = 0;
  for (const auto& m : moves) caught += WouldHit(shot, v.foe, m[0], m[1], 0, frames) ? 1 : 0;
  return caught;
}

ControlKeys ComputerPlayer::Decide(const GameState& s, std::uint32_t tick) {
  if (s.Objects.size() < 2 || s.ObjectCount < 2) return {};
  const TSprite& me = Chopper(s, player_);
  const TSprite& foeSprite = Chopper(s, 3 - player_);

  seen_.push_back(Observe(s, tick));
  while (seen_.size() > 24) seen_.pop_front();
  lastFoe_ = Rect{foeSprite.X, foeSprite.Y, foeSprite.Width, foeSprite.Height};

  // Exploding or waiting to respawn: the keys do nothing; letting them all go
  // frees the launch keys for the next life.
  if (IsExploding(me) || s.ExplosionDone[player_]) {
    rocketHeld_ = bombHeld_ = false;
    refuelling_ = false;
    return {};
  }
  const int w = me.Width, h = me.Height, speed = s.Speed[player_];
  if (!map_.Matches(s, w, h)) {
    map_.Build(s, w, h);
    BuildNav(s);
  }
  const View& v = Perceived(tick);
  foeStill_ = v.foeAlive && v.foeVx == 0 && v.foeVy == 0 ? foeStill_ + 1 : 0;
  hunting_ = foeStill_ >= kStillFrames;
  const Pool& gunPool = player_ == 1 ? s.BulletPool1 : s.BulletPool2;
  const int bulletH = std::max(1, gunPool[0].Height);

  if (--rangeTimer_ <= 0) {
    // A new favourite range now and then keeps the duel moving.
    const int base = level_ == Level::Hard ? 90 : level_ == Level::Normal ? 130 : 160;
    preferredRange_ = base + static_cast<int>(Next() % 100);
    rangeTimer_ = 64 + static_cast<int>(Next() % 96);
  }

  // Fuel: go back while the way to a pad (with a margin for the fight on the
  // way) still fits in the tank; easy only notices a nearly empty tank.
  const int padSteps = NavCost(me.X, me.Y, padField_) * kCell / std::max(1, speed);
  const int needed = tune_.planFuel ? padSteps * 2 + 200 : me.MaxFuel / 4;
  const bool hasPads = !map_.FuelPads().empty();
  if (hasPads && !refuelling_ && me.Fuel < needed) refuelling_ = true;
  // Topping up fully takes as long as the tank lasts; the stronger levels
  // leave with enough for a fight.
  const int enough = level_ == Level::Easy ? me.MaxFuel - 8 : std::min(me.MaxFuel - 8, needed + me.MaxFuel / 2);
  if (refuelling_ && (me.Fuel >= enough || !hasPads)) refuelling_ = false;
  GoalField(s, v, refuelling_, bulletH);

  // What will be where over the look-ahead.
  const int horizon = tune_.horizon;
  std::vector<std::vector<Shot>> threats(static_cast<std::size_t>(horizon + 1));
  for (Shot shot : v.shots)
    for (int t = 1; t <= horizon; ++t) {
      if (!StepShot(shot)) break;
      threats[static_cast<std::size_t>(t)].push_back(shot);
    }
  auto foeAt = [&](int t) {
    // Its reach grows with time: it may turn any way.
    const int spread = std::min(t, 6) * 2;
    return Rect{v.foe.x + v.foeVx * t - spread, v.foe.y + v.foeVy * t - spread, v.foe.w + 2 * spread,
                v.foe.h + 2 * spread};
  };

  const ChopperPose start{me.X, me.Y, s.Landed[player_], s.OnFuelPad[player_], FacesRight(s, player_), false};
  static const std::array<ControlKeys, 12> kMoves = AllMovements();
  double bestScore = -std::numeric_limits<double>::infinity();
  ControlKeys best;
  ChopperPose bestFirst = start;
  const bool foeAhead = v.foe.x + v.foe.w / 2 > me.X + w / 2;
  auto evaluate = [&](const ControlKeys& a, int switchAt, const ControlKeys& b) {
    ChopperPose p = start;
    double score = 0;
    int armour = me.Armor;
    int landedOnPad = 0;
    int arrived = 0;
    ChopperPose first = start;
    for (int t = 1; t <= horizon; ++t) {
      p = StepChopper(p, t <= switchAt ? a : b, speed, w, h, map_);
      if (t == 1) first = p;
      if (!p.dead) {
        const Rect body{p.x, p.y, w, h};
        if (v.foeAlive && foeAt(t).Touches(body)) p.dead = true;
        for (const Shot& shot : threats[static_cast<std::size_t>(t)]) {
          if (!body.Touches({shot.x, shot.y, shot.w, shot.h})) continue;
          if (shot.kind == Shot::Bullet && armour > 0) {
            // A gun hit is worth taking for a line of fire while armour lasts.
            score -= 2400.0 / armour;
            --armour;
          } else {
            p.dead = true;
          }
        }
      }
      if (p.dead) {
        score += kDeath + t * 1e6;
        break;
      }
      if (p.landed && p.onPad) ++landedOnPad;
      // Getting there sooner is better than getting there later: without
      // this the best plan could always be to wait a frame first.
      const int nav = NavCost(p.x, p.y, goalField_);
      score -= nav * 40.0;
      if (nav <= 1 && arrived == 0) arrived = t;
      // A still chopper is shot where it sits: every frame in its line of
      // fire counts.
      if (hunting_ && !refuelling_ && InLine(p, v.foe, bulletH)) score += kInLine;
      const int clear = map_.Clearance(p.x, p.y);
      if (!p.landed && clear < 8) score -= (8 - clear) * 40.0 / t;
    }
    if (!p.dead) {
      // What is left of the way, as the same sum over the frames it takes.
      const double left = NavCost(p.x, p.y, goalField_);
      score -= 40.0 * left * (left + 1) / 2;
      if (arrived) score += (horizon - arrived) * 40.0;
      if (refuelling_) score += landedOnPad * 3000.0 + (p.landed && p.onPad ? 60000.0 : 0.0);
      if (!refuelling_ && first.facesRight == foeAhead) score += 150;
      // Do not crowd the other chopper.
      const int gap = std::max(std::abs(p.x - v.foe.x), std::abs(p.y - v.foe.y));
      if (v.foeAlive && gap < 50) score -= (50 - gap) * 30.0;
    }
    if (score > bestScore) {
      bestScore = score;
      best = a;
      bestFirst = first;
    }
  };
  // While hunting, one more switch at a moment drawn anew each frame: with
  // only the fixed moments, the best plan into a tight firing spot can be
  // to wait a frame and then go, which holds the chopper where it is for
  // good.
  int drawnSwitch = 0;
  if (hunting_) {
    drawnSwitch = 1 + static_cast<int>(Next() % static_cast<std::uint64_t>(horizon - 1));
    if (std::find(tune_.switchFrames.begin(), tune_.switchFrames.end(), drawnSwitch) != tune_.switchFrames.end())
      drawnSwitch = 0;
  }
  for (const ControlKeys& a : kMoves) {
    evaluate(a, horizon, a);
    for (int k : tune_.switchFrames)
      if (k < horizon)
        for (const ControlKeys& b : kMoves) evaluate(a, k, b);
    if (drawnSwitch)
      for (const ControlKeys& b : kMoves) evaluate(a, drawnSwitch, b);
  }
  ControlKeys keys = best;

  // Weapons, from where the chosen move puts the chopper this frame.
  if (rocketWait_ > 0) --rocketWait_;
  if (bombWait_ > 0) --bombWait_;
  if (v.foeAlive && !IsExploding(foeSprite)) {
    const int tol = tune_.aimTolerance;
    const int lead = tune_.leadPercent;
    const int foeSpeed = s.Speed[3 - player_];
    const bool right = bestFirst.facesRight;
    Shot bullet{Shot::Bullet, GunLaunchX(player_, bestFirst.x, w, right), bestFirst.y + kShotLaunchDy, gunPool[0].Width, bulletH,
                BulletVelocity(s, player_, right), 0, player_};
    keys.gun = WouldHit(bullet, v.foe, v.foeVx * lead, v.foeVy * lead, tol, 40);
    if (!keys.gun && level_ == Level::Easy && std::abs(v.foe.y - bestFirst.y) < 30 && Next() % 3 == 0)
      keys.gun = right == foeAhead;  // easy sprays when roughly in line

    // Rockets and bombs are few: the stronger levels launch one only where
    // the other chopper cannot get out of its way, and wait for it to land;
    // one that keeps still is simply aimed at.
    const int mustCatch = hunting_ ? 0 : level_ == Level::Hard ? 5 : level_ == Level::Normal ? 3 : 0;
    if (!rocketHeld_ && rocketWait_ == 0 && me.Rockets > 0) {
      const Pool& rockets = right ? s.RocketPool1 : s.RocketPool2;
      Shot rocket{Shot::Rocket, RocketLaunchX(player_, bestFirst.x, w, right), bestFirst.y + kShotLaunchDy, rockets[0].Width,
                  std::max(1, rockets[0].Height), RocketVelocity(s, right), 0, 0};
      keys.rocket = mustCatch == 0 ? WouldHit(rocket, v.foe, 0, 0, tol, 24) : Escapes(rocket, v, foeSpeed, 24) >= mustCatch;
    }
    if (!bombHeld_ && bombWait_ == 0 && me.Bombs > 0) {
      const Pool& bombs = player_ == 1 ? s.BombPool1 : s.BombPool2;
      Shot bomb{Shot::Bomb, bestFirst.x + kBombLaunchDx, bestFirst.y + kBombLaunchDy, std::max(1, bombs[0].Width),
                std::max(1, bombs[0].Height), 0, kBombFall, player_};
      keys.bomb = mustCatch == 0 ? WouldHit(bomb, v.foe, 0, 0, tol, 40)
                                 : Escapes(bomb, v, foeSpeed, 40) >= std::min(mustCatch, 4);
    }
    if (keys.rocket) rocketWait_ = level_ == Level::Easy ? 30 : 12;
    if (keys.bomb) bombWait_ = level_ == Level::Easy ? 30 : 12;
  }
  rocketHeld_ = keys.rocket;
  bombHeld_ = keys.bomb;
  return keys;
}

}  // namespace hk::ai
