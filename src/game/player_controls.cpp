// The two players' controls: each turns its seven keys into the chopper's
// motion, row and facing and into launches from the pools.
// The routines are twins whose small differences are all part of the game:
// the gun's test of its cool-down counter, the spawn offsets, and which
// SheetOffset value means which way.
#include <cstdint>

#include "game/match_core.h"
#include "game/rule_constants.h"

namespace hk {
namespace {

// A frame without any key of the player leaves the gun one frame short of
// firing, so a new burst starts on its second frame.
constexpr std::uint8_t kIdleGunCounter = 2;
constexpr std::uint8_t kGunReady = 3;
constexpr int kLastPoolSlot = kPoolSize - 1;

bool Held(std::uint8_t keys, std::uint8_t key) { return (keys & key) != 0; }

// Everything the twins share, with the differences passed in.
struct Twin {
  int player;
  bool homeFacesRight;
  Pool& gunPool;
  Pool& bombPool;
  std::uint8_t& rocketLatch;
  std::uint8_t& bombLatch;
  MatchSound gunSound;
  MatchSound rocketSound;
  bool (*gunReady)(std::uint8_t counter);
  // Spawn x of a gun shot and of a rocket, by facing.
  std::int32_t (*gunX)(const TSprite& c, bool turned);
  std::int32_t (*rocketX)(const TSprite& c, bool turned);
};

void Control(MatchCore& form, const Twin& t, std::uint8_t keys) {
  bool acted = false;
  const int n = t.player;
  TSprite& c = form.Objects[static_cast<std::size_t>(n - 1)];
  const std::int32_t h = c.Height;
  const std::int32_t w = c.Width;
  const std::int32_t speed = form.Speed[n];
  std::uint8_t& gunCounter = t.gunPool[0].Frame;
  const auto turnedOffset = static_cast<std::uint8_t>(4 * w);

  if (!form.ExplosionDone[n]) {
    // An exploding chopper ignores its keys and keeps its latches.
    if (IsExploding(c)) return;

    if (Held(keys, control::kRight)) {
      acted = true;
      c.X += speed;
      form.SheetOffset[n] = t.homeFacesRight ? 0 : turnedOffset;
      c.Row = static_cast<std::uint16_t>(2 * h);
    }
    if (Held(keys, control::kDown)) {
      acted = true;
      c.Y += speed;
      c.Row = static_cast<std::uint16_t>(2 * h);
    }
    if (Held(keys, control::kUp)) {
      acted = true;
      c.Y -= speed;
      c.Row = static_cast<std::uint16_t>(h);
    } else {
      c.Y += 1;  // without lift the chopper sinks
    }
    if (Held(keys, control::kLeft)) {
      acted = true;
      c.X -= speed;
      form.SheetOffset[n] = t.homeFacesRight ? turnedOffset : 0;
      c.Row = static_cast<std::uint16_t>(2 * h);
    }

    const bool turned = form.SheetOffset[n] != 0;
    if (Held(keys, control::kGun)) {
      acted = true;
      if (t.gunReady(gunCounter)) {
        form.PlayFrameSound(t.gunSound, c);
        form.BulletIndex[n] = form.BulletIndex[n] == kLastPoolSlot ? 0 : form.BulletIndex[n] + 1;
        TSprite& b = t.gunPool[static_cast<std::size_t>(form.BulletIndex[n])];
        b.X = t.gunX(c, turned);
        b.Y = c.Y + kShotLaunchDy;
        b.Direction = turned ? 2 : 1;
        gunCounter = 0;
      }
      c.Row = static_cast<std::uint16_t>(3 * h);
      gunCounter = static_cast<std::uint8_t>(gunCounter + 1);
    }

    if (Held(keys, control::kRocket) && t.rocketLatch == 0) {
      acted = true;
      if (c.Rockets > 0) {
        --c.Rockets;
        form.PlayFrameSound(t.rocketSound, c);
        // Rockets belong to their flight direction, not to their player.
        const bool facesRight = turned != t.homeFacesRight;
        Pool& pool = facesRight ? form.RocketPool1 : form.RocketPool2;
        TSprite& rocket = pool[c.Rockets];
        rocket.X = t.rocketX(c, turned);
        rocket.Y = c.Y + kShotLaunchDy;
        rocket.Frame = 0;
        rocket.Row = 0;
        c.Spare = 0;
      }
      // Also with none left: one press, one try.
      t.rocketLatch = 1;
    }

    if (Held(keys, control::kBomb) && t.bombLatch == 0) {
      acted = true;
      if (c.Bombs > 0) {
        --c.Bombs;
        TSprite& bomb = t.bombPool[c.Bombs];
        bomb.X = c.X + kBombLaunchDx;
        bomb.Y = c.Y + kBombLaunchDy;
        bomb.Frame = 0;
        bomb.Row = 0;
        c.Spare = 0;
      }
      t.bombLatch = 1;
    }
  }

  if (!acted && !IsExploding(c)) {
    c.Row = 0;
    c.Spare = 0;
    gunCounter = kIdleGunCounter;
  }
  if (!Held(keys, control::kRocket)) t.rocketLatch = 0;
  if (!Held(keys, control::kBomb)) t.bombLatch = 0;
}

}  // namespace

void MatchCore::Control(int player, std::uint8_t keys) {
  if (player == 1) {
    hk::Control(*this,
                Twin{
                    1,
                    /*homeFacesRight=*/true,
                    BulletPool1,
                    BombPool1,
                    RocketPool1[0].Direction,
                    BombPool1[0].Direction,
                    MatchSound::Gun1,
                    MatchSound::Missile1,
                    [](std::uint8_t counter) { return counter >= kGunReady; },
                    [](const TSprite& c, bool turned) { return GunLaunchX(1, c.X, c.Width, !turned); },
                    [](const TSprite& c, bool turned) { return RocketLaunchX(1, c.X, c.Width, !turned); },
                },
                keys);
  } else {
    hk::Control(*this,
                Twin{
                    2,
                    /*homeFacesRight=*/false,
                    BulletPool2,
                    BombPool2,
                    RocketPool2[0].Direction,
                    BombPool2[0].Direction,
                    MatchSound::Gun2,
                    MatchSound::Missile2,
                    // Only exactly 3; the counter never passes 3, so both guns fire alike.
                    [](std::uint8_t counter) { return counter == kGunReady; },
                    [](const TSprite& c, bool turned) { return GunLaunchX(2, c.X, c.Width, turned); },
                    [](const TSprite& c, bool turned) { return RocketLaunchX(2, c.X, c.Width, turned); },
                },
                keys);
  }
}

}  // namespace hk
