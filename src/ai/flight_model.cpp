// The look-ahead's copy of the motion rules. They follow the controls (keys
// move the chopper by its speed, no climb key sinks it a pixel), the update
// (a landed chopper is lifted a pixel, the side edges and the ceiling
// destroy, the floor stops) and the contact rules (one row of overlap with a
// block's top row is a landing, more is a crash, a deadly block always
// destroys).
#include "ai/flight_model.h"

#include <algorithm>

#include "runtime/fnv1a.h"

namespace hk::ai {
namespace {

// Must fit a byte of clearance_; anything farther away reads as 40.
constexpr int kClearanceCap = 40;

std::size_t Index(int x, int y) { return static_cast<std::size_t>(y) * kFieldWidth + static_cast<std::size_t>(x); }

}  // namespace

// Slots 0 and 1 are skipped, so movement there never forces a rebuild, while the object count and
// each block's place, size and kind enter the hash.
std::uint64_t BlockKey(const GameState& s) {
  Fnv1a h;
  h.AddLe(s.ObjectCount, 4);
  for (std::size_t i = 2; i < s.Objects.size() && i < s.ObjectCount; ++i) {
    const TSprite& b = s.Objects[i];
    h.AddLe(static_cast<std::uint32_t>(b.X), 4);
    h.AddLe(static_cast<std::uint32_t>(b.Y), 4);
    h.AddLe(static_cast<std::uint32_t>(b.Width), 4);
    h.AddLe(static_cast<std::uint32_t>(b.Height), 4);
    h.AddLe(static_cast<std::uint64_t>(b.Kind()), 1);
  }
  return h.Value();
}

bool FieldMap::Matches(const GameState& s, int chopperW, int chopperH) const {
  return !cells_.empty() && w_ == chopperW && h_ == chopperH && key_ == BlockKey(s);
}

// Works out the outcome of every top-left position in advance, so a look-ahead frame needs one
// lookup instead of a test against each block. The clearance sweeps need the finished cells_.
void FieldMap::Build(const GameState& s, int chopperW, int chopperH) {
  w_ = std::max(1, chopperW);
  h_ = std::max(1, chopperH);
  key_ = BlockKey(s);
  cells_.assign(static_cast<std::size_t>(kFieldWidth) * kFieldHeight, Cell::Free);
  solid_.assign(static_cast<std::size_t>(kFieldWidth) * kFieldHeight, 0);
  pads_.clear();
  struct Block {
    int x, y, w, h;
    SpriteKind kind;
  };
  std::vector<Block> blocks;
  for (std::size_t i = 2; i < s.Objects.size() && i < s.ObjectCount; ++i) {
    const TSprite& b = s.Objects[i];
    if (b.Width <= 0 || b.Height <= 0) continue;
    blocks.push_back({b.X, b.Y, b.Width, b.Height, b.Kind()});
    if (b.Kind() == SpriteKind::FuelPad) pads_.push_back({b.X, b.Y, b.Width, b.Height});
    for (int y = std::max(0, b.Y); y < std::min(kFieldHeight, b.Y + b.Height); ++y)
      for (int x = std::max(0, b.X); x < std::min(kFieldWidth, b.X + b.Width); ++x) solid_[Index(x, y)] = 1;
  }
  // Summed block pixels, so a projectile's path is tested in constant time.
  solidSum_.assign(static_cast<std::size_t>(kFieldWidth + 1) * (kFieldHeight + 1), 0);
  // Entry (x, y) counts the solid pixels in columns 0 to x-1 and rows 0 to y-1; the extra zero row
  // and column spare the edges a special case.
  for (int y = 0; y < kFieldHeight; ++y)
    for (int x = 0; x < kFieldWidth; ++x)
      solidSum_[static_cast<std::size_t>(y + 1) * (kFieldWidth + 1) + static_cast<std::size_t>(x + 1)] =
          solid_[Index(x, y)] + solidSum_[static_cast<std::size_t>(y) * (kFieldWidth + 1) + static_cast<std::size_t>(x + 1)] +
          solidSum_[static_cast<std::size_t>(y + 1) * (kFieldWidth + 1) + static_cast<std::size_t>(x)] -
          solidSum_[static_cast<std::size_t>(y) * (kFieldWidth + 1) + static_cast<std::size_t>(x)];
  // Landings first, then crashes over them: a deeper touch of another block
  // in the same pass undoes a landing.
  for (const Block& b : blocks) {
    // The chopper's bottom row lies on the block's top row: with a block at y 100 and a chopper 20
    // high, y is 81 and rows 81 to 100 are covered.
    const int y = b.y - h_ + 1;
    if (y < 0 || y >= kFieldHeight) continue;
    const Cell c = b.kind == SpriteKind::Deadly ? Cell::Crash : b.kind == SpriteKind::FuelPad ? Cell::LandPad : Cell::Land;
    for (int x = std::max(0, b.x - w_ + 1); x < std::min(kFieldWidth, b.x + b.w); ++x)
      if (cells_[Index(x, y)] != Cell::LandPad) cells_[Index(x, y)] = c;
  }
  // Starts one row deeper, at 82 in that example, and must follow the whole landing pass, or a
  // neighbour's landing could replace a crash.
  for (const Block& b : blocks)
    for (int y = std::max(0, b.y - h_ + 2); y < std::min(kFieldHeight, b.y + b.h); ++y)
      for (int x = std::max(0, b.x - w_ + 1); x < std::min(kFieldWidth, b.x + b.w); ++x) cells_[Index(x, y)] = Cell::Crash;

  // Clearance: chessboard distance to the nearest crash position or to a
  // destroying edge, by two sweeps.
  clearance_.assign(cells_.size(), kClearanceCap);
  // The floor is missing here because it stops a chopper without destroying it.
  auto deadly = [&](int x, int y) {
    return x < 0 || x > kFieldWidth - w_ || y < kFieldTop || cells_[Index(x, y)] == Cell::Crash;
  };
  // Distances spread from the left and the row above here, from the right and the row below in the
  // second sweep. With a crash at (10, 10) and nothing nearer, (11, 10) gets 1 and (12, 11) gets
  // 2.
  for (int y = 0; y < kFieldHeight; ++y)
    for (int x = 0; x < kFieldWidth; ++x) {
      std::uint8_t& c = clearance_[Index(x, y)];
      if (deadly(x, y)) {
        c = 0;
        continue;
      }
      int v = c;
      v = std::min(v, (x > 0 ? clearance_[Index(x - 1, y)] : 0) + 1);
      if (y > 0) {
        v = std::min(v, clearance_[Index(x, y - 1)] + 1);
        v = std::min(v, (x > 0 ? clearance_[Index(x - 1, y - 1)] : 0) + 1);
        v = std::min(v, (x + 1 < kFieldWidth ? clearance_[Index(x + 1, y - 1)] : 0) + 1);
      } else {
        v = 1;
      }
      c = static_cast<std::uint8_t>(v);
    }
  for (int y = kFieldHeight - 1; y >= 0; --y)
    for (int x = kFieldWidth - 1; x >= 0; --x) {
      std::uint8_t& c = clearance_[Index(x, y)];
      if (c == 0) continue;
      int v = c;
      if (x + 1 < kFieldWidth) v = std::min(v, clearance_[Index(x + 1, y)] + 1);
      if (y + 1 < kFieldHeight) {
        v = std::min(v, clearance_[Index(x, y + 1)] + 1);
        if (x + 1 < kFieldWidth) v = std::min(v, clearance_[Index(x + 1, y + 1)] + 1);
        if (x > 0) v = std::min(v, clearance_[Index(x - 1, y + 1)] + 1);
      }
      c = static_cast<std::uint8_t>(v);
    }
}

Cell FieldMap::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= kFieldWidth || y >= kFieldHeight) return Cell::Crash;
  return cells_[Index(x, y)];
}

int FieldMap::Clearance(int x, int y) const {
  if (x < 0 || y < 0 || x >= kFieldWidth || y >= kFieldHeight) return 0;
  return clearance_[Index(x, y)];
}

bool FieldMap::Solid(const Rect& r) const {
  const int x0 = std::max(0, r.x), x1 = std::min(kFieldWidth, r.x + r.w);
  const int y0 = std::max(0, r.y), y1 = std::min(kFieldHeight, r.y + r.h);
  if (x0 >= x1 || y0 >= y1) return false;
  auto at = [this](int x, int y) { return solidSum_[static_cast<std::size_t>(y) * (kFieldWidth + 1) + static_cast<std::size_t>(x)]; };
  // The strips left of and above the rectangle are subtracted; their shared corner, taken off
  // twice, is added back.
  return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) > 0;
}

// Keys add up rather than exclude each other. At speed 3, no vertical key gives +1, down +4, up -3
// and both 0; left and right cancel out but leave the chopper facing left, since left is applied
// last.
ChopperPose StepChopper(const ChopperPose& p, const ControlKeys& k, int speed, int w, int h, const FieldMap& map) {
  ChopperPose n = p;
  if (p.dead) return n;
  if (k.right) {
    n.x += speed;
    n.facesRight = true;
  }
  if (k.down) n.y += speed;
  n.y += k.up ? -speed : 1;
  if (k.left) {
    n.x -= speed;
    n.facesRight = false;
  }
  // Cancels the sinking of a resting chopper, which so meets the same landing row each frame. With
  // down held at speed 3 it moves three rows into the block instead.
  if (p.landed) n.y -= 1;
  if (n.x > kFieldWidth - w || n.x < 0) {
    n.dead = true;
    return n;
  }
  // The map is still asked after the clamp, so a block at the floor can yet mean a landing or a
  // crash.
  if (n.y > kFieldHeight - h)
    n.y = kFieldHeight - h;
  else if (n.y < kFieldTop) {
    n.dead = true;
    return n;
  }
  switch (map.At(n.x, n.y)) {
    case Cell::Crash:
      n.dead = true;
      break;
    case Cell::Land:
      n.landed = true;
      n.onPad = false;
      break;
    case Cell::LandPad:
      n.landed = true;
      n.onPad = true;
      break;
    case Cell::Free:
      n.landed = false;
      n.onPad = false;
      break;
  }
  return n;
}

// The range is tested before the move, so a bullet or rocket that crosses its limit in this step
// still returns true; the next call returns false and leaves it unmoved.
bool StepShot(Shot& s) {
  switch (s.kind) {
    case Shot::Bullet:
      if (s.x >= kBulletRange || s.x < 0) return false;
      break;
    case Shot::Rocket:
      if (s.x >= kRocketRange || s.x < 0) return false;
      break;
    case Shot::Bomb:
      if (s.y >= kBombFloor) return false;
      break;
  }
  s.x += s.vx;
  s.y += s.vy;
  if (s.y > kFieldHeight - s.h) s.y = kFieldHeight - s.h;
  return true;
}

int BulletVelocity(const GameState& s, int player, bool right) {
  // Both players' rightward shots take player 1's speed; leftward ones their own.
  if (right) return kBulletSpeed + s.Speed[1] / 2;
  return -(kBulletSpeed + s.Speed[player] / 2);
}

// Direction alone picks whose speed counts, and halves are cut to whole pixels: with speeds 5 and
// 8, a rocket gains 2 flying right and 4 flying left.
int RocketVelocity(const GameState& s, bool right) {
  return right ? kRocketSpeed + s.Speed[1] / 2 : -(kRocketSpeed + s.Speed[2] / 2);
}

}  // namespace hk::ai
