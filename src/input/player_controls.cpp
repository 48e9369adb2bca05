// The two players' controls: each reads the keyboard and turns its keys into
// the chopper's motion, row and facing and into launches from the pools.
// The routines are twins whose small differences are all part of the game:
// the gun's test of its cool-down counter, the spawn offsets, and which
// SheetOffset value means which way.
#include <cstdint>

#include "app/tfrmdd.h"

namespace hk {
namespace {

struct PlayerKeys {
  std::uint8_t right, down, up, left, gun, rocket, bomb;
};
constexpr PlayerKeys kPlayer1Keys{DIK_D, DIK_S, DIK_W, DIK_A, DIK_Y, DIK_U, DIK_I};
constexpr PlayerKeys kPlayer2Keys{DIK_RIGHT, DIK_DOWN, DIK_UP, DIK_LEFT, DIK_NUMPAD7, DIK_NUMPAD8, DIK_NUMPAD9};

// A frame without any key of the player leaves the gun one frame short of
// firing, so a new burst starts on its second frame.
constexpr std::uint8_t kIdleGunCounter = 2;
constexpr std::uint8_t kGunReady = 3;
constexpr int kLastPoolSlot = kPoolSize - 1;

void ReadKeyboardState(TfrmDD& form) {
  form.KeyState.fill(0);
  HResult r = form.KeyboardDevice->GetDeviceState(256, form.KeyState.data());
  if (Failed(r)) {
    do {
      r = form.KeyboardDevice->Acquire();
    } while (r == DIERR_INPUTLOST);
    r = form.KeyboardDevice->GetDeviceState(256, form.KeyState.data());
    if (Failed(r)) form.LogFatalError(r, "DirectInput");
  }
}

bool Held(const TfrmDD& form, std::uint8_t code) { return form.KeyState[code] == kKeyDown; }

// Everything the twins share, with the differences passed in.
struct Twin {
  int player;
  PlayerKeys keys;
  bool homeFacesRight;
  Pool& gunPool;
  Pool& bombPool;
  std::uint8_t& rocketLatch;
  std::uint8_t& bombLatch;
  const SoundBufferRef& gunSound;
  const SoundBufferRef& rocketSound;
  bool (*gunReady)(std::uint8_t counter);
  // Spawn x of a gun shot and of a rocket, by facing.
  std::int32_t (*gunX)(const TSprite& c, bool turned);
  std::int32_t (*rocketX)(const TSprite& c, bool turned);
};

void Control(TfrmDD& form, const Twin& t) {
  ReadKeyboardState(form);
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

    if (Held(form, t.keys.right)) {
      acted = true;
      c.X += speed;
      form.SheetOffset[n] = t.homeFacesRight ? 0 : turnedOffset;
      c.Row = static_cast<std::uint16_t>(2 * h);
    }
    if (Held(form, t.keys.down)) {
      acted = true;
      c.Y += speed;
      c.Row = static_cast<std::uint16_t>(2 * h);
    }
    if (Held(form, t.keys.up)) {
      acted = true;
      c.Y -= speed;
      c.Row = static_cast<std::uint16_t>(h);
    } else {
      c.Y += 1;  // without lift the chopper sinks
    }
    if (Held(form, t.keys.left)) {
      acted = true;
      c.X -= speed;
      form.SheetOffset[n] = t.homeFacesRight ? turnedOffset : 0;
      c.Row = static_cast<std::uint16_t>(2 * h);
    }

    const bool turned = form.SheetOffset[n] != 0;
    if (Held(form, t.keys.gun)) {
      acted = true;
      if (t.gunReady(gunCounter)) {
        form.RestartSoundAt(t.gunSound, c);
        form.BulletIndex[n] = form.BulletIndex[n] == kLastPoolSlot ? 0 : form.BulletIndex[n] + 1;
        TSprite& b = t.gunPool[static_cast<std::size_t>(form.BulletIndex[n])];
        b.X = t.gunX(c, turned);
        b.Y = c.Y + 14;
        b.Direction = turned ? 2 : 1;
        gunCounter = 0;
      }
      c.Row = static_cast<std::uint16_t>(3 * h);
      gunCounter = static_cast<std::uint8_t>(gunCounter + 1);
    }

    if (Held(form, t.keys.rocket) && t.rocketLatch == 0) {
      acted = true;
      if (c.Rockets > 0) {
        --c.Rockets;
        form.RestartSoundAt(t.rocketSound, c);
        // Rockets belong to their flight direction, not to their player.
        const bool facesRight = turned != t.homeFacesRight;
        Pool& pool = facesRight ? form.RocketPool1 : form.RocketPool2;
        TSprite& rocket = pool[c.Rockets];
        rocket.X = t.rocketX(c, turned);
        rocket.Y = c.Y + 14;
        rocket.Frame = 0;
        rocket.Row = 0;
        c.Spare = 0;
      }
      // Also with none left: one press, one try.
      t.rocketLatch = 1;
    }

    if (Held(form, t.keys.bomb) && t.bombLatch == 0) {
      acted = true;
      if (c.Bombs > 0) {
        --c.Bombs;
        TSprite& bomb = t.bombPool[c.Bombs];
        bomb.X = c.X + 15;
        bomb.Y = c.Y + 25;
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
  if (!Held(form, t.keys.rocket)) t.rocketLatch = 0;
  if (!Held(form, t.keys.bomb)) t.bombLatch = 0;
}

}  // namespace

void TfrmDD::ControlPlayer1() {
  Control(*this, Twin{
                     1,
                     kPlayer1Keys,
                     /*homeFacesRight=*/true,
                     BulletPool1,
                     BombPool1,
                     RocketPool1[0].Direction,
                     BombPool1[0].Direction,
                     GunSound,
                     MissileSound,
                     [](std::uint8_t counter) { return counter >= kGunReady; },
                     [](const TSprite& c, bool turned) { return turned ? c.X - 12 : c.X + c.Width + 1; },
                     [](const TSprite& c, bool turned) { return turned ? c.X - 10 : c.X + 31; },
                 });
}

void TfrmDD::ControlPlayer2() {
  Control(*this, Twin{
                     2,
                     kPlayer2Keys,
                     /*homeFacesRight=*/false,
                     BulletPool2,
                     BombPool2,
                     RocketPool2[0].Direction,
                     BombPool2[0].Direction,
                     GunSound2,
                     MissileSound2,
                     // Only exactly 3; the counter never passes 3, so both guns fire alike.
                     [](std::uint8_t counter) { return counter == kGunReady; },
                     [](const TSprite& c, bool turned) { return turned ? c.X + c.Width + 1 : c.X - 1; },
                     [](const TSprite& c, bool turned) { return turned ? c.X + c.Width + 1 : c.X - 25; },
                 });
}

}  // namespace hk
