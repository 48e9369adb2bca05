// GameFrame: one tick of a running match, redrawn from scratch: controls,
// HUD, background, world objects and projectiles (each moved, then drawn),
// the collision passes, the flip.
#include <algorithm>
#include <optional>
#include <string>

#include "app/tfrmdd.h"
#include "runtime/video/device_context.h"
#include "game/collision_passes.h"
#include "game/frame_gate.h"

namespace hk {
namespace {

constexpr int kPlayFieldTop = 39;

// Where a player's five numbers go, in the order they are drawn: lives,
// fuel, armour, rockets, bombs. Player 2's are 320 pixels further right.
constexpr TPoint kHudNumbers[5] = {{50, 0}, {50, 20}, {160, 0}, {160, 20}, {240, 0}};
constexpr int kPlayer2HudShift = 320;

void DrawHudNumbers(TDeviceContext& dc, int shift, std::uint8_t lives, const TSprite& c) {
  const unsigned values[5] = {lives, c.Fuel, c.Armor, c.Rockets, c.Bombs};
  for (int i = 0; i < 5; ++i) dc.TextOut(kHudNumbers[i].x + shift, kHudNumbers[i].y, std::to_string(values[i]));
}

}  // namespace

HResult TfrmDD::GameFrame() {
  FrameTick = GetTickCount();
  if (FrameTick - LastFrameTick <= kFrameGateMs) return DD_OK;

  HResult r = ClearBackBuffer(0, 0, 0);
  if (Failed(r)) return r;

  ControlPlayer1();
  ControlPlayer2();

  {
    // A page without a device context simply shows no numbers this frame.
    std::optional<TDeviceContext> dc;
    GetSurfaceDC(*BackBuffer, dc);
    if (dc) {
      dc->SetBkColor(RGB(0, 0, 0));
      dc->SetTextColor(RGB(0, 145, 0));
      DrawHudNumbers(*dc, 0, Lives[1], Objects[0]);
      dc->SetTextColor(RGB(145, 0, 0));
      DrawHudNumbers(*dc, kPlayer2HudShift, Lives[2], Objects[1]);
    }
  }

  for (int i = 0; i < 10; ++i) {
    HudIcons[i].CurrentTick = GetTickCount();
    r = DrawSprite(HudIcons[i], *BackBuffer);
    if (Failed(r)) return r;
  }
  if (CheatMode) {
    r = DrawSprite(CheatIcon, *BackBuffer);
    if (Failed(r)) return r;
  }

  if (!BackgroundSurface) return E_FAIL_CODE;
  r = BackBuffer->BltFast(0, kPlayFieldTop, *BackgroundSurface, nullptr, DDBLTFAST_WAIT);
  if (Failed(r)) return r;

  // The end of a match can come in here (the menu is entered); the frame
  // still runs to its end with the match's sprites.
  const std::size_t count = std::min<std::size_t>(ObjectCount, Objects.size());
  for (std::size_t i = 0; i < count; ++i) {
    TSprite& s = Objects[i];
    s.CurrentTick = GetTickCount();
    UpdateSprite(s);
    r = DrawSprite(s, *BackBuffer);
    if (Failed(r)) return r;
  }

  // The collision passes find the landings afresh.
  Landed[1] = false;
  OnFuelPad[1] = false;
  Landed[2] = false;
  OnFuelPad[2] = false;

  for (std::size_t k = 0; k < kPoolSize; ++k) {
    // Gun shots are single pictures: no clock stamp, and one at x 0 is not drawn.
    for (Pool* pool : {&BulletPool1, &BulletPool2}) {
      TSprite& b = (*pool)[k];
      UpdateSprite(b);
      if (b.X > 0) {
        r = DrawSprite(b, *BackBuffer);
        if (Failed(r)) return r;
      }
    }
    for (Pool* pool : {&RocketPool1, &RocketPool2, &BombPool1, &BombPool2}) {
      TSprite& p = (*pool)[k];
      p.CurrentTick = GetTickCount();
      UpdateSprite(p);
      r = DrawSprite(p, *BackBuffer);
      if (Failed(r)) return r;
    }
  }

  WorldCollisionPass(*this);
  ProjectileCollisionPass(*this);

  FlipPages();
  LastFrameTick = GetTickCount();
  return DD_OK;
}

}  // namespace hk
