// The contact rules: whether two sprites touch (and whether a chopper has
// landed, and on what), and what a touch does to one side of it.
#include "game/collisions.h"

#include "game/match_core.h"

namespace hk {

bool MatchCore::SpritesTouch(TSprite& a, TSprite& b) {
  const TRect ra = GetSpriteRect(a);
  const TRect rb = GetSpriteRect(b);
  TRect overlap;
  if (!IntersectRect(overlap, ra, rb)) return false;

  const SpriteKind kind = a.Kind();
  // Only a's lowest pixel row on b's highest one counts as resting on it.
  if (ra.Bottom - 1 == rb.Top) {
    if (kind == SpriteKind::Chopter1) {
      OnFuelPad[1] = b.Kind() == SpriteKind::FuelPad;
      Landed[1] = true;
    } else if (kind == SpriteKind::Chopter2) {
      OnFuelPad[2] = b.Kind() == SpriteKind::FuelPad;
      Landed[2] = true;
    }
    return true;
  }
  if (IsRocket(kind) || IsBomb(kind)) return true;
  // A deeper overlap undoes a landing found earlier in the same passes.
  if (kind == SpriteKind::Chopter1) {
    OnFuelPad[1] = false;
    Landed[1] = false;
  } else if (kind == SpriteKind::Chopter2) {
    OnFuelPad[2] = false;
    Landed[2] = false;
  }
  return true;
}

void MatchCore::ApplyHit(TSprite& target, TSprite& other) {
  // Still dealing with an earlier touch: this one is not even recorded.
  if (target.Hit) return;
  target.HitX = CenterX(other);
  target.HitY = CenterY(other);
  target.Hit = true;

  const SpriteKind t = target.Kind();
  const SpriteKind o = other.Kind();
  using K = SpriteKind;

  // Two choppers touching: both lose their fuel and blow up on their next update.
  if ((t == K::Chopter2 && o == K::Chopter1) || (t == K::Chopter1 && o == K::Chopter2)) {
    target.Fuel = 0;
    return;
  }
  // The other player's gun wears the armour; at 0 the hit stays and destroys.
  if ((t == K::Chopter1 && o == K::Bullet2) || (t == K::Chopter2 && o == K::Bullet1)) {
    if (target.Armor != 0) {
      --target.Armor;
      target.Hit = false;
    }
    return;
  }
  // Rockets flying against the chopper's home facing, the other player's
  // bombs and deadly blocks destroy whatever the armour.
  if ((t == K::Chopter1 && o == K::Rocket2) || (t == K::Chopter2 && o == K::Rocket1) ||
      (t == K::Chopter1 && o == K::Bomb2) || (t == K::Chopter2 && o == K::Bomb1) ||
      (IsChopper(t) && o == K::Deadly)) {
    PlayFrameSound(MatchSound::Explosion, target);
    target.Armor = 0;
    target.Row = ExplosionRow(target);
    target.Frame = 0;
    return;
  }
  // A resting chopper is safe from everything else except the other chopper.
  if (t == K::Chopter1 && Landed[1] && !IsExploding(target) && o != K::Chopter2) {
    target.Hit = false;
    return;
  }
  if (t == K::Chopter2 && Landed[2] && !IsExploding(target) && o != K::Chopter1) {
    target.Hit = false;
    return;
  }
  // Everything else: the target breaks up. The blast is silent for gun shots
  // and while either chopper rests somewhere.
  if (!IsBullet(t) && !Landed[1] && !Landed[2]) PlayFrameSound(MatchSound::Explosion, target);
  target.Armor = 0;
  target.Row = ExplosionRow(target);
}

}  // namespace hk
