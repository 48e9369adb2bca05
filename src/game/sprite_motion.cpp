// UpdateSprite: one frame of game time for one world object or projectile.
// Hits become explosions or impacts, spent choppers respawn (or end the
// match), projectiles fly and park, fuel burns, and the play field's edges
// hold everything in.
#include <cstdint>

#include "game/match_core.h"
#include "game/rule_constants.h"

namespace hk {
namespace {

constexpr std::int32_t kParkedBulletX = -1;
constexpr std::int32_t kParkedX = -50;  // rockets and bombs
constexpr std::uint16_t kRocketImpactRow = 8;
constexpr std::uint16_t kBombImpactRow = 7;

}  // namespace

void MatchCore::UpdateSprite(TSprite& s) {
  const SpriteKind kind = s.Kind();

  // 1. A hit that found no armour left blows up anything but a projectile.
  if (s.Hit && !IsExploding(s) && s.Armor == 0 && !IsProjectile(kind)) {
    s.Hit = false;
    s.Row = ExplosionRow(s);
    s.Frame = 0;
    PlayFrameSound(MatchSound::Explosion, s);
  }
  // 2, 3. Hit rockets and bombs switch to their impact row and go on from the
  // frame they had reached.
  if (s.Hit && s.Row != kRocketImpactRow && IsRocket(kind)) {
    s.Hit = false;
    s.Row = kRocketImpactRow;
  }
  if (s.Hit && s.Row != kBombImpactRow && IsBomb(kind)) {
    s.Hit = false;
    s.Row = kBombImpactRow;
  }
  // 4. Out of fuel.
  if (IsChopper(kind) && !IsExploding(s) && s.Fuel == 0) {
    PlayFrameSound(MatchSound::Explosion, s);
    s.Row = ExplosionRow(s);
    s.Frame = 0;
    s.Hit = true;
  }
  // 5. Resolution of an ended explosion or impact.
  if (s.Hit) {
    for (int p = 1; p <= 2; ++p) {
      const SpriteKind chopper = p == 1 ? SpriteKind::Chopter1 : SpriteKind::Chopter2;
      if (kind != chopper || !IsExploding(s) || !ExplosionDone[p]) continue;
      const int other = 3 - p;
      if (Lives[p] == 0) {
        // The match is over, but this frame still runs to its end.
        Wins[other] = static_cast<std::uint8_t>(Wins[other] + 1);
        EndMatch();
      }
      ExplosionDone[p] = false;
      Lives[p] = static_cast<std::uint8_t>(Lives[p] - 1);
      s.Row = 0;
      s.Spare = 0;
      s.Armor = s.MaxArmor;
      s.Rockets = s.MaxRockets;
      s.Bombs = s.MaxBombs;
      s.Fuel = s.MaxFuel;
      s.X = StartX[p];
      s.Y = StartY[p];
      s.Hit = false;
    }
    if (IsBullet(kind)) {
      s.X = kParkedBulletX;
      s.Hit = false;
    } else if (IsRocket(kind) || IsBomb(kind)) {
      s.X = kParkedX;
      s.Hit = false;
    }
  }
  // 6, 7. A landed chopper is lifted back onto its pad, which cancels its
  // sink; fuel burns unless it is topped up on a fuel pad.
  for (int p = 1; p <= 2; ++p) {
    const SpriteKind chopper = p == 1 ? SpriteKind::Chopter1 : SpriteKind::Chopter2;
    if (kind != chopper || IsExploding(s)) continue;
    if (Landed[p]) s.Y -= 1;
    if (OnFuelPad[p] && s.Fuel < s.MaxFuel)
      s.Fuel = static_cast<std::uint16_t>(s.Fuel + 1);
    else
      s.Fuel = static_cast<std::uint16_t>(s.Fuel - 1);
  }
  // 8 to 12. Flight. A player-2 shot flying right takes player 1's speed.
  switch (kind) {
    case SpriteKind::Bullet1:
      if (s.X >= kBulletRange || s.X < 0)
        s.X = kParkedBulletX;
      else if (s.Direction == 1)
        s.X += kBulletSpeed + Speed[1] / 2;
      else
        s.X -= kBulletSpeed + Speed[1] / 2;
      break;
    case SpriteKind::Bullet2:
      if (s.X >= kBulletRange || s.X < 0)
        s.X = kParkedBulletX;
      else if (s.Direction == 1)
        s.X -= kBulletSpeed + Speed[2] / 2;
      else
        s.X += kBulletSpeed + Speed[1] / 2;
      break;
    case SpriteKind::Bomb1:
    case SpriteKind::Bomb2:
      // A parked bomb keeps sinking until it reaches the floor.
      if (s.Y >= kBombFloor)
        s.X = kParkedX;
      else
        s.Y += kBombFall;
      break;
    case SpriteKind::Rocket1:
      if (s.X >= kRocketRange || s.X < 0)
        s.X = kParkedX;
      else
        s.X += kRocketSpeed + Speed[1] / 2;
      break;
    case SpriteKind::Rocket2:
      if (s.X >= kRocketRange || s.X < 0)
        s.X = kParkedX;
      else
        s.X -= kRocketSpeed + Speed[2] / 2;
      break;
    default:
      break;
  }
  // 13. Left and right edges: a chopper that touches either blows up,
  // silently.
  if (s.X > kFieldWidth - s.Width) {
    s.X = kFieldWidth - s.Width;
    if (IsChopper(kind)) s.Row = ExplosionRow(s);
  } else if (s.X < 0 && !IsProjectile(kind)) {
    s.X = 0;
    s.Row = ExplosionRow(s);
    s.Frame = 0;
  }
  // 14. The floor only stops; the ceiling destroys, also silently. Parked
  // projectiles made at y 0 come down to 40 on their first update.
  if (s.Y > kFieldHeight - s.Height) {
    s.Y = kFieldHeight - s.Height;
  } else if (s.Y < kFieldTop) {
    s.Y = kFieldTop;
    s.Row = ExplosionRow(s);
    s.Frame = 0;
  }
}

}  // namespace hk
