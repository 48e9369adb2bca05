// One frame of a running match, as the classic frame runs it: controls, HUD,
// background, world objects and projectiles (each moved, then drawn), the
// collision passes. Without a page the same frame runs without drawing:
// animation steps still happen, as they decide when explosions and impacts
// end.
#include <algorithm>
#include <optional>
#include <string>

#include "game/collision_passes.h"
#include "game/match_core.h"
#include "runtime/video/device_context.h"
#include "runtime/video/text.h"

namespace hk {
namespace {

constexpr int kPlayFieldTop = 39;
// From this many world objects on their pictures are batched: the batch's
// coverage mask pays for itself only when pictures pile up, and on the maps
// of a few hundred blocks it costs more than it saves.
constexpr std::size_t kBatchedObjectCount = 2000;

// Where a player's five numbers go, in the order they are drawn: lives,
// fuel, armour, rockets, bombs. Player 2's are 320 pixels further right.
constexpr TPoint kHudNumbers[5] = {{50, 0}, {50, 20}, {160, 0}, {160, 20}, {240, 0}};
constexpr int kPlayer2HudShift = 320;

std::array<std::string, 5> HudNumbers(std::uint8_t lives, const TSprite& c) {
  return {std::to_string(lives), std::to_string(c.Fuel), std::to_string(c.Armor), std::to_string(c.Rockets),
          std::to_string(c.Bombs)};
}

void DrawHudNumbers(TDeviceContext& dc, int shift, std::uint8_t lives, const TSprite& c) {
  const std::array<std::string, 5> numbers = HudNumbers(lives, c);
  for (int i = 0; i < 5; ++i) dc.TextOut(kHudNumbers[i].x + shift, kHudNumbers[i].y, numbers[static_cast<std::size_t>(i)]);
}

// The HUD and the play field's background onto the page.
HResult DrawHud(MatchCore& m, const MatchPage& page, std::uint32_t tick) {
  {
    // A page without a device context simply shows no numbers this frame.
    std::optional<TDeviceContext> dc;
    GetSurfaceDC(*page.target, dc);
    if (dc) {
      dc->SetBkColor(RGB(0, 0, 0));
      dc->SetTextColor(kHudInk[0]);
      DrawHudNumbers(*dc, 0, m.Lives[1], m.Objects[0]);
      dc->SetTextColor(kHudInk[1]);
      DrawHudNumbers(*dc, kPlayer2HudShift, m.Lives[2], m.Objects[1]);
    }
  }
  for (int i = 0; i < 10; ++i) {
    page.hudIcons[i].CurrentTick = tick;
    const HResult r = m.DrawSpriteAt(page.hudIcons[i], page.target, tick);
    if (Failed(r)) return r;
  }
  if (m.CheatMode) {
    const HResult r = m.DrawSpriteAt(*page.cheatIcon, page.target, tick);
    if (Failed(r)) return r;
  }
  if (!page.background) return E_FAIL_CODE;
  return page.target->BltFast(0, kPlayFieldTop, *page.background, nullptr, DDBLTFAST_WAIT);
}

}  // namespace

std::array<TRect, 5> HudNumberRects(const MatchCore& m, int player) {
  std::array<TRect, 5> rects{};
  if (player < 1 || player > 2 || m.Objects.size() < 2) return rects;
  const std::array<std::string, 5> numbers =
      HudNumbers(m.Lives[player], m.Objects[static_cast<std::size_t>(player - 1)]);
  const int shift = player == 2 ? kPlayer2HudShift : 0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const TSize size = TextExtent(numbers[i]);
    rects[i] = TRect::FromSize(kHudNumbers[i].x + shift, kHudNumbers[i].y, size.w, size.h);
  }
  return rects;
}

void OutlineHudNumbers(const MatchCore& m, int player, TPixelCanvas& page, Pixel rim) {
  if (player < 1 || player > 2) return;
  const Pixel ink = PixelFromColor(kHudInk[player - 1]);
  for (const TRect& r : HudNumberRects(m, player)) {
    const int left = std::max(0, r.Left), right = std::min(page.Width(), r.Right);
    const int top = std::max(0, r.Top), bottom = std::min(page.Height(), r.Bottom);
    auto inkAt = [&](int x, int y) { return x >= left && x < right && y >= top && y < bottom && page.At(x, y) == ink; };
    // Marked first, then painted, so a rim pixel never counts as ink.
    std::vector<TPoint> marks;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (!inkAt(x, y) && (inkAt(x - 1, y) || inkAt(x + 1, y) || inkAt(x, y - 1) || inkAt(x, y + 1) ||
                             inkAt(x - 1, y - 1) || inkAt(x + 1, y - 1) || inkAt(x - 1, y + 1) || inkAt(x + 1, y + 1)))
          marks.push_back({x, y});
    for (const TPoint& p : marks) page.Set(p.x, p.y, rim);
  }
}

HResult ClearMatchPage(const MatchPage& page) {
  if (!page.target) return E_INVALIDARG_CODE;
  // A lost background fails its copy and leaves the page to the clear.
  if (!page.background || page.background->IsLost()) return page.target->ColorFill(0);
  return page.target->ColorFillAround(
      0, TRect::FromSize(0, kPlayFieldTop, page.background->Width(), page.background->Height()));
}

void MatchCore::ReserveFrame() {
  // On the first frame every overlapping block may explode, each with its
  // sound, and every block's picture goes into the batch.
  const std::size_t count = std::min<std::size_t>(ObjectCount, Objects.size());
  frameSounds_.reserve(count);
  if (count >= kBatchedObjectCount) objectBlits_.Reserve(count);
}

void MatchCore::BeginFrame(std::uint32_t tick) {
  MatchTick = tick;
  frameSounds_.clear();
}

FrameResult MatchCore::FrameBody(const MatchPage* page, bool stopOnDrawFailure, std::int32_t stopAfter) {
  if (stopAfter == 0) return {DD_OK, 0};
  const std::uint32_t tick = MatchTick;
  TSurface* target = page ? page->target : nullptr;
  HResult failure = DD_OK;
  if (target) {
    const HResult r = DrawHud(*this, *page, tick);
    if (Failed(r)) {
      if (stopOnDrawFailure) return {r, 0};
      failure = r;
      target = nullptr;
    }
  }

  // Each sprite is moved, then drawn (or only animated). A failed drawing
  // stops the classic frame there; a sprite without a picture stops any.
  std::int32_t moved = 0;
  std::optional<FrameResult> stop;
  // The batch the world objects' pictures gather in while it is open.
  TBlitBatch* batch = nullptr;
  auto endBatch = [&] {
    if (batch) batch->Flush();
    batch = nullptr;
  };
  auto visit = [&](TSprite& s, bool bullet) {
    // Gun shots are single pictures: no clock stamp, and one at x 0 is not drawn.
    if (!bullet) s.CurrentTick = tick;
    UpdateSprite(s);
    ++moved;
    if (!bullet || s.X > 0) {
      const HResult r = DrawSpriteAt(s, target, tick, batch);
      if (Failed(r)) {
        endBatch();
        if (stopOnDrawFailure || !s.Surface) {
          stop = FrameResult{r, moved};
          return;
        }
        failure = r;
        target = nullptr;
      }
    }
    if (moved == stopAfter) stop = FrameResult{failure, moved};
  };

  // The end of a match can come in here (the host is told); the frame still
  // runs to its end with the match's sprites.
  const std::size_t count = std::min<std::size_t>(ObjectCount, Objects.size());
  // The objects' pictures are drawn together once all are moved: the page
  // ends as if each were drawn in its turn, but what later ones cover is
  // never drawn. A failed drawing first puts down what came before it.
  // The blocks are checked for the collision passes on the way, each while
  // it is at hand, with or without a page: the passes rely on it.
  if (target && count >= kBatchedObjectCount) {
    objectBlits_.Begin(*target);
    batch = &objectBlits_;
  }
  const bool noteBlocks = !Collisions.Plain;
  if (noteBlocks) Collisions.Blocks.BeginNotes(static_cast<int>(count));
  for (std::size_t i = 0; i < count; ++i) {
    visit(Objects[i], false);
    if (stop) {
      endBatch();
      return *stop;
    }
    if (noteBlocks && i >= static_cast<std::size_t>(CollisionSearch::kMovers))
      Collisions.Blocks.Note(static_cast<int>(i), Objects[i]);
  }
  if (noteBlocks) Collisions.Blocks.EndNotes();
  endBatch();

  // The collision passes find the landings afresh.
  Landed[1] = false;
  OnFuelPad[1] = false;
  Landed[2] = false;
  OnFuelPad[2] = false;

  for (std::size_t k = 0; k < kPoolSize; ++k) {
    for (Pool* pool : {&BulletPool1, &BulletPool2, &RocketPool1, &RocketPool2, &BombPool1, &BombPool2}) {
      visit((*pool)[k], pool == &BulletPool1 || pool == &BulletPool2);
      if (stop) return *stop;
    }
  }

  WorldCollisionPass(*this);
  ProjectileCollisionPass(*this);
  return {failure, -1};
}

FrameResult MatchCore::Step(const FrameInput& input, const MatchPage* page) {
  BeginFrame(input.tick);
  Control(1, input.keys[0]);
  Control(2, input.keys[1]);
  return FrameBody(page, false, input.stopAfter);
}

void MatchCore::PlayFrameSound(MatchSound sound, const TSprite& source) {
  frameSounds_.push_back(sound);
  if (Events) Events->MatchSoundPlayed(sound, source);
}

void MatchCore::EndMatch() {
  ++matchEnds_;
  if (Events) Events->MatchOver();
}

void MatchCore::PressCheatKey(CheatKey key) {
  if (key == CheatKey::Toggle) {
    CheatMode = !CheatMode;
    return;
  }
  if (!CheatMode || Objects.size() < 2) return;
  switch (key) {
    case CheatKey::Rockets:
      Objects[0].Rockets = 14;
      Objects[1].Rockets = 14;
      break;
    case CheatKey::Bombs:
      Objects[0].Bombs = 14;
      Objects[1].Bombs = 14;
      break;
    case CheatKey::Fuel:
      Objects[0].Fuel = 5000;
      Objects[1].Fuel = 5000;
      break;
    case CheatKey::Lives:
      Lives[1] = 10;
      Lives[2] = 10;
      break;
    case CheatKey::Toggle:
      break;
  }
}

}  // namespace hk
