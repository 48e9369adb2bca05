// DrawSprite: one sprite onto a page, with its sheet's frame for its kind and
// row. Animated sprites advance at most one frame per 30 ms, and this is
// where a chopper's explosion and a rocket's or bomb's impact come to an end,
// so a frame that draws nothing still takes this step.
#include <cstdint>

#include "game/match_core.h"

namespace hk {
namespace {

constexpr std::uint32_t kAnimationStepMs = 30;
constexpr std::int32_t kExplosionFrameHeight = 32;
constexpr std::uint8_t kExplosionLastFrame = 7;
constexpr std::uint8_t kImpactLastFrame = 3;

// Where one animated sheet's frames lie and how many there are.
struct SheetFrame {
  TRect source;
  std::uint8_t frames;  // Frame advances modulo this
};

}  // namespace

HResult MatchCore::DrawSpriteAt(TSprite& s, TSurface* target, std::uint32_t tick, TBlitBatch* batch) {
  if (s.X < 0 || s.Y < 0) return DD_OK;
  // Every sprite of a loaded match or menu has a picture; a blank slot is a
  // failed draw, not a crash.
  if (!s.Surface) return E_FAIL_CODE;

  const SpriteKind kind = s.Kind();
  const int f = s.Frame;
  const int row = s.Row;
  SheetFrame sheet;
  switch (kind) {
    case SpriteKind::Chopter1:
    case SpriteKind::Chopter2:
      if (IsExploding(s)) {
        // Explosion frames are 32 high whatever the chopper's height, and
        // are the same for both facings.
        sheet = {{(f % 8) * s.Width, row, (f % 8 + 1) * s.Width, row + kExplosionFrameHeight}, 8};
      } else {
        const int o = SheetOffset[kind == SpriteKind::Chopter1 ? 1 : 2];
        sheet = {{(f % 4) * s.Width + o, row, (f % 4 + 1) * s.Width + o, row + s.Height}, 4};
      }
      break;
    case SpriteKind::FuelPad:
      sheet = {{(f % 8) * 32, 0, (f % 8 + 1) * 32, 19}, 8};
      break;
    case SpriteKind::Deadly:
      sheet = {{(f % 12) * 32, 0, (f % 12 + 1) * 32, 17}, 12};
      break;
    case SpriteKind::Rocket1:
    case SpriteKind::Rocket2:
      sheet = {{(f % 4) * 22, row, (f % 4 + 1) * 22, row + 8}, 4};
      break;
    case SpriteKind::Bomb1:
    case SpriteKind::Bomb2:
      sheet = {{(f % 4) * 7, row, (f % 4 + 1) * 7, row + 7}, 4};
      break;
    default:
      // A single picture: no animation and no clock.
      if (s.FrameCount == 0) {
        if (!target) return DD_OK;
        if (batch) return batch->Add(s.X, s.Y, *s.Surface, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
        return target->BltFast(s.X, s.Y, *s.Surface, nullptr, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
      }
      sheet = {{0, f * s.Height, s.Width, f * s.Height + s.Height}, s.FrameCount};
      break;
  }

  // Closed gate (a frame retried at once): the current frame again.
  if (s.CurrentTick - s.LastAnimTick > kAnimationStepMs) {
    s.Frame = static_cast<std::uint8_t>((s.Frame + 1) % sheet.frames);
    if (IsChopper(kind) && IsExploding(s) && s.Frame == kExplosionLastFrame) {
      // The last explosion frame is never shown: the chopper is done.
      s.Hit = true;
      ExplosionDone[kind == SpriteKind::Chopter1 ? 1 : 2] = true;
    } else if ((IsRocket(kind) && s.Row == 8 && s.Frame == kImpactLastFrame) ||
               (IsBomb(kind) && s.Row == 7 && s.Frame == kImpactLastFrame)) {
      s.Hit = true;
    }
    s.LastAnimTick = tick;
  }
  if (!target) return DD_OK;
  if (batch) return batch->Add(s.X, s.Y, *s.Surface, &sheet.source, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
  return target->BltFast(s.X, s.Y, *s.Surface, &sheet.source, DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
}

}  // namespace hk
