// The window as the match's host: it runs the match's frames on its page with
// its keyboard, plays the frame's sounds on its sound fields, and enters the
// menu when the match ends.
#include "app/tfrmdd.h"
#include "game/frame_gate.h"

namespace hk {

MatchPage TfrmDD::Page() { return MatchPage{BackBuffer.get(), HudIcons, &CheatIcon, BackgroundSurface.get()}; }

HResult TfrmDD::GameFrame() {
  FrameTick = GetTickCount();
  if (!FrameDue(FrameTick - LastFrameTick)) return DD_OK;

  const MatchPage page = Page();
  HResult r = ClearMatchPage(page);
  if (Failed(r)) return r;

  // One reading of the clock for the whole frame.
  FrameResult frame;
  try {
    BeginFrame(FrameTick);
    ControlPlayer1();
    ControlPlayer2();
    frame = FrameBody(&page, true);
  } catch (...) {
    // A frame cut short by an error cannot be replayed: the recording ends
    // with the frame before.
    EndRecording();
    throw;
  }
  if (recording_) {
    RecordFrame(frame);
    if (MatchEnds() > 0) EndRecording();
  }
  if (Failed(frame.result)) return frame.result;

  // The session's score over the match (the online session shows its own).
  if (presentation.modern) comforts.OutlineHud(*BackBuffer);
  if (presentation.modern && InGame && !online) comforts.DrawScore(*BackBuffer);
  FlipPages();
  LastFrameTick = FrameTick;
  return DD_OK;
}

FrameResult TfrmDD::ShowOnlineFrame(const FrameInput& input) {
  FrameTick = input.tick;
  FrameKeys = input.keys;
  const MatchPage target = Page();
  const bool page = Succeeded(ClearMatchPage(target));
  const FrameResult r = Step(input, page ? &target : nullptr);
  if (page && presentation.modern) comforts.OutlineHud(*BackBuffer);
  if (page && online) online->DrawOverFrame(*BackBuffer);
  if (page) FlipPages();
  return r;
}

HResult TfrmDD::DrawSprite(TSprite& sprite, TSurface& target) { return DrawSpriteAt(sprite, &target, GetTickCount()); }

// Placed where the sprite is (with the modern presentation).
void TfrmDD::MatchSoundPlayed(MatchSound sound, const TSprite& source) {
  switch (sound) {
    case MatchSound::Explosion:
      RestartSoundAt(ExplosionSound, source);
      break;
    case MatchSound::Gun1:
      RestartSoundAt(GunSound, source);
      break;
    case MatchSound::Gun2:
      RestartSoundAt(GunSound2, source);
      break;
    case MatchSound::Missile1:
      RestartSoundAt(MissileSound, source);
      break;
    case MatchSound::Missile2:
      RestartSoundAt(MissileSound2, source);
      break;
  }
}

void TfrmDD::MatchOver() {
  if (Replaying) {
    InGame = false;
    return;
  }
  EnterMenu();
}

}  // namespace hk
