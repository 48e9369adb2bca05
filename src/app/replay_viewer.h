// The replay viewer of the modern presentation: the recorded match played at
// a chosen speed under a bar (the marker, the speed, the time and how far it
// has come), paused, stepped a frame either way, moved 10 s either way, and at
// its end a question of what next. Seeking goes back to the nearest snapshot
// kept along the way and steps the match from there without a page or sound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/match_core.h"
#include "game/replay.h"
#include "runtime/texts.h"
#include "runtime/video/surface.h"

namespace hk {

// What the viewer needs of the game around it.
class ReplayViewerHost {
 public:
  // The match the replay plays in (loaded from it before the viewer starts).
  virtual MatchCore& Match() = 0;
  // Recorded frame `index` with its cheat keys: drawn on the page (not yet
  // shown) when `draw`, heard when `heard`.
  virtual void PlayFrame(std::size_t index, bool draw, bool heard) = 0;
  // The page frames are drawn on, and showing it.
  virtual TSurface* Page() = 0;
  virtual void ShowPage() = 0;
  virtual std::uint32_t Now() = 0;
  // The mix held still (a pause) or going on.
  virtual void HoldSound(bool held) = 0;

 protected:
  ~ReplayViewerHost() = default;
};

class ReplayViewer {
 public:
  // The speeds, from a quarter to eight times, as quarters.
  static constexpr int kSpeedQuarters[6] = {1, 2, 4, 8, 16, 32};
  static constexpr int kNormalSpeed = 2;
  // How far Left and Right move.
  static constexpr std::uint32_t kSeekMs = 10000;

  // Its bar and its end speak `language`.
  ReplayViewer(ReplayViewerHost& host, std::shared_ptr<const Replay> replay, Language language);

  // The game's pass: the frames the clock has made due at the speed, then
  // the page with the bar whenever something changed.
  void Idle();
  // The runner's pass: the next recorded frame, drawn and shown with the bar
  // (and, after the last, the end).
  void StepPass();
  // A key while the viewer is shown; it takes every key.
  void KeyDown(std::uint16_t key);
  // The window lost the focus: playing, it pauses until a key resumes it
  // (Space, P, Pause or the pad's Start), as a match does.
  void FocusLost() {
    if (!ended_ && !paused_) SetPaused(true);
  }
  // The page again, now, when a key changed what it shows.
  void ShowChanges() {
    if (dirty_) Redraw(false);
  }
  // The player asked to leave (Escape, or «В меню» at the end).
  bool Leaving() const { return leaving_; }
  // It was «В меню» at the end (Escape goes back where the replay came from).
  bool ChoseMenu() const { return choseMenu_; }

  std::size_t FramesPlayed() const { return next_; }
  std::size_t FrameCount() const { return replay_->frames.size(); }
  int Speed() const { return speed_; }
  bool Paused() const { return paused_; }
  bool Ended() const { return ended_; }
  std::size_t Snapshots() const { return snapshots_.size(); }

 private:
  struct Kept {
    std::size_t frame;  // frames played when it was kept
    MatchSnapshot state;
  };
  void PlayNext(bool draw, bool heard);
  // Shows frame `frames - 1`: from the nearest snapshot at or before it.
  void SeekTo(std::size_t frames);
  void Keep();
  void Redraw(bool frameDrawn);
  void DrawBar(TSurface& page);
  void DrawEnd(TSurface& page);
  std::uint32_t MsAt(std::size_t frames) const;
  void SetPaused(bool paused);

  ReplayViewerHost& host_;
  std::shared_ptr<const Replay> replay_;
  Language lang_;
  std::size_t next_ = 0;
  int speed_ = kNormalSpeed;
  bool paused_ = false;
  bool ended_ = false;
  bool leaving_ = false;
  bool choseMenu_ = false;
  int endChoice_ = 0;  // 0 again, 1 to the menu
  // Replay time in quarter milliseconds since frame 0, and the clock when it
  // last moved on.
  std::uint64_t clock_ = 0;
  std::uint32_t last_ = 0;
  bool dirty_ = true;
  std::vector<Kept> snapshots_;
  std::size_t interval_;
  // The page as the last frame drew it, under the bar.
  std::vector<Pixel> still_;
};

}  // namespace hk
