#include "app/replay_viewer.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "app/overlay_drawing.h"
#include "app/screen_parts.h"
#include "runtime/input/key_codes.h"
#include "runtime/video/text.h"

namespace hk {
namespace {

// A snapshot every 96 frames (about 3 s); on a map so large that they would
// take more than this, fewer of them.
constexpr std::size_t kFirstInterval = 96;
constexpr std::size_t kSnapshotBudget = 64u << 20;

// The bar: two rows on a navy plate along the foot of the page.
constexpr int kBarTop = 440;
constexpr int kRowY = 444;
constexpr int kHintY = 462;
constexpr int kProgressLeft = 280, kProgressRight = 628;
// The menu screens' inks and plates; the marker a recorder's red, 5:1 on
// the plate.
constexpr Pixel kPlate = screen::kNavy;
constexpr Pixel kRim = screen::kSteel;
constexpr Pixel kInk = screen::kValue;
using screen::kLabel;
using screen::kLit;
using screen::kLitFill;
constexpr Pixel kMarker = PixelFromRgb(255, 110, 90);
constexpr Pixel kTrack = PixelFromRgb(60, 66, 96);

std::string Clock(std::uint32_t ms) {
  const std::uint32_t s = ms / 1000;
  char text[24];
  std::snprintf(text, sizeof text, "%u:%02u", s / 60, s % 60);
  return text;
}

}  // namespace

ReplayViewer::ReplayViewer(ReplayViewerHost& host, std::shared_ptr<const Replay> replay, Language language)
    : host_(host), replay_(std::move(replay)), lang_(language), interval_(kFirstInterval) {
  last_ = host_.Now();
  Keep();
}

std::uint32_t ReplayViewer::MsAt(std::size_t frames) const {
  const std::vector<ReplayFrame>& f = replay_->frames;
  if (frames >= f.size()) return ReplayLengthMs(*replay_);
  return f[frames].tick - f[0].tick;
}

void ReplayViewer::Keep() {
  const auto at = std::lower_bound(snapshots_.begin(), snapshots_.end(), next_,
                                   [](const Kept& k, std::size_t frame) { return k.frame < frame; });
  if (at != snapshots_.end() && at->frame == next_) return;
  Kept kept{next_, {}};
  host_.Match().Save(kept.state);
  snapshots_.insert(at, std::move(kept));
  // Bounded: past the budget every other snapshot goes and they are kept
  // twice as far apart from then on.
  const std::size_t each = (host_.Match().Objects.size() + 6 * kPoolSize) * sizeof(TSprite) + sizeof(Kept);
  while (snapshots_.size() > 2 && snapshots_.size() * each > kSnapshotBudget) {
    interval_ *= 2;
    std::erase_if(snapshots_, [&](const Kept& k) { return k.frame % interval_ != 0; });
  }
}

void ReplayViewer::PlayNext(bool draw, bool heard) {
  host_.PlayFrame(next_, draw, heard);
  ++next_;
  if (next_ % interval_ == 0) Keep();
  if (next_ == FrameCount()) ended_ = true;
}

void ReplayViewer::SeekTo(std::size_t frames) {
  frames = std::clamp<std::size_t>(frames, 1, FrameCount());
  // The nearest snapshot from which frame `frames - 1` is still to come.
  auto it = std::upper_bound(snapshots_.begin(), snapshots_.end(), frames - 1,
                             [](std::size_t frame, const Kept& k) { return frame < k.frame; });
  if (it != snapshots_.begin()) --it;
  if (it->frame > next_ || next_ > frames - 1) {
    host_.Match().Restore(it->state);
    next_ = it->frame;
  }
  ended_ = false;
  while (next_ + 1 < frames) PlayNext(false, false);
  PlayNext(true, false);
  clock_ = static_cast<std::uint64_t>(MsAt(next_)) * 4;
  dirty_ = true;
  Redraw(true);
}

void ReplayViewer::Idle() {
  const std::uint32_t now = host_.Now();
  const std::uint32_t elapsed = now - last_;
  last_ = now;
  if (!ended_ && !paused_) {
    const int quarters = kSpeedQuarters[speed_];
    clock_ += static_cast<std::uint64_t>(elapsed) * static_cast<std::uint64_t>(quarters);
    // The frames that are due, as many as the speed asks for; a slow
    // machine falls behind rather than skipping frames. Only the last of
    // them is drawn.
    const std::size_t most = static_cast<std::size_t>(std::max(2, quarters / 2));
    std::size_t due = 0;
    while (due < most && next_ + due < FrameCount() && static_cast<std::uint64_t>(MsAt(next_ + due)) * 4 <= clock_)
      ++due;
    for (std::size_t n = 0; n < due; ++n) PlayNext(n + 1 == due, true);
    // Behind by more than a second: the clock waits for the frames.
    if (!ended_) clock_ = std::min<std::uint64_t>(clock_, (static_cast<std::uint64_t>(MsAt(next_)) + 1000) * 4);
    if (due > 0) {
      Redraw(true);
      return;
    }
  }
  if (dirty_) Redraw(false);
}

void ReplayViewer::StepPass() {
  if (next_ < FrameCount()) {
    PlayNext(true, true);
    Redraw(true);
  } else if (dirty_) {
    Redraw(false);
  }
}

void ReplayViewer::SetPaused(bool paused) {
  paused_ = paused;
  host_.HoldSound(paused);
  dirty_ = true;
}

void ReplayViewer::KeyDown(std::uint16_t key) {
  dirty_ = true;
  if (ended_) {
    switch (key) {
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
      case VK_TAB: endChoice_ = 1 - endChoice_; return;
      case VK_ESCAPE: leaving_ = true; return;
      case VK_RETURN:
      case VK_SPACE:
        if (endChoice_ == 1) {
          leaving_ = true;
          choseMenu_ = true;
          return;
        }
        // Again from the start: the load's own snapshot.
        host_.Match().Restore(snapshots_.front().state);
        next_ = 0;
        clock_ = 0;
        ended_ = false;
        SetPaused(false);
        return;
      default: return;
    }
  }
  switch (key) {
    case VK_ESCAPE: leaving_ = true; break;
    case VK_SPACE:
    case VK_PAUSE:
    case 'P': SetPaused(!paused_); break;
    case VK_UP: speed_ = std::min(speed_ + 1, 5); break;
    case VK_DOWN: speed_ = std::max(speed_ - 1, 0); break;
    case VK_OEM_PERIOD:
      if (paused_) SeekTo(next_ + 1);
      break;
    case VK_OEM_COMMA:
      if (paused_ && next_ > 1) SeekTo(next_ - 1);
      break;
    case VK_RIGHT:
    case VK_LEFT: {
      const std::uint32_t now = MsAt(next_);
      const std::uint32_t to = key == VK_RIGHT ? now + kSeekMs : (now > kSeekMs ? now - kSeekMs : 0);
      // The first frame due at that time or later, so that time is shown.
      const std::vector<ReplayFrame>& f = replay_->frames;
      const auto at = std::lower_bound(f.begin(), f.end(), f[0].tick + to,
                                       [&](const ReplayFrame& frame, std::uint64_t t) { return frame.tick < t; });
      SeekTo(static_cast<std::size_t>(at - f.begin()) + 1);
      break;
    }
    default: break;
  }
}

void ReplayViewer::Redraw(bool frameDrawn) {
  TSurface* page = host_.Page();
  if (!page) return;
  const std::size_t size = static_cast<std::size_t>(page->Width()) * static_cast<std::size_t>(page->Height());
  if (frameDrawn) {
    still_.assign(page->Row(0), page->Row(0) + size);
  } else if (still_.size() == size) {
    std::copy(still_.begin(), still_.end(), page->Row(0));
  }
  DrawBar(*page);
  if (ended_) DrawEnd(*page);
  host_.ShowPage();
  dirty_ = false;
}

void ReplayViewer::DrawBar(TSurface& page) {
  // Signs, not words: the same in every language.
  constexpr std::string_view kSpeeds[] = {"¼×", "½×", "1×", "2×", "4×", "8×"};
  static_assert(std::size(kSpeeds) == std::size(kSpeedQuarters));
  const int w = page.Width();
  FillCanvasRect(page, {0, kBarTop, w, page.Height()}, kPlate);
  FillCanvasRect(page, {0, kBarTop, w, kBarTop + 1}, kRim);
  // A round mark before the word, as a recorder's.
  for (int dy = -4; dy <= 4; ++dy) {
    const int half = dy * dy <= 4 ? 4 : dy * dy <= 9 ? 3 : 2;
    FillCanvasRect(page, {12 - half, kRowY + 7 + dy, 12 + half + 1, kRowY + 8 + dy}, kMarker);
  }
  DrawScreenText(page, 22, kRowY, Say(lang_, Txt::ReplayMarker), kMarker, kPlate);
  DrawScreenText(page, 90, kRowY, kSpeeds[speed_], kLit, kPlate);
  if (paused_) DrawScreenText(page, 122, kRowY, Say(lang_, Txt::Paused), kLit, kPlate);
  const std::uint32_t total = ReplayLengthMs(*replay_);
  const std::uint32_t now = std::min(MsAt(next_), total);
  DrawScreenText(page, 180, kRowY, Clock(now) + " / " + Clock(total), kInk, kPlate);
  // How far it has come: the track, the part played, and a notch.
  const int y = kRowY + 5;
  FillCanvasRect(page, {kProgressLeft, y, kProgressRight, y + 6}, kTrack);
  const int at = kProgressLeft + static_cast<int>(static_cast<std::uint64_t>(kProgressRight - kProgressLeft) * now /
                                                  std::max<std::uint32_t>(total, 1));
  FillCanvasRect(page, {kProgressLeft, y, at, y + 6}, kLabel);
  FillCanvasRect(page, {at - 1, y - 3, at + 2, y + 9}, kLit);
  DrawScreenText(page, 10, kHintY, Say(lang_, paused_ ? Txt::ReplayHintPaused : Txt::ReplayHintPlaying), kLabel,
                 kPlate);
}

void ReplayViewer::DrawEnd(TSurface& page) {
  // Darken what lies above the bar, then the plate with the question.
  TPixelCanvas above(page.Width(), kBarTop);
  for (int y = 0; y < kBarTop; ++y) std::copy(page.Row(y), page.Row(y) + page.Width(), above.Row(y));
  DarkenCanvas(above);
  for (int y = 0; y < kBarTop; ++y) std::copy(above.Row(y), above.Row(y) + page.Width(), page.Row(y));
  const TRect plate = {120, 150, 520, 300};
  FillCanvasRect(page, plate, kPlate);
  FillCanvasRect(page, {plate.Left, plate.Top, plate.Right, plate.Top + 1}, kRim);
  FillCanvasRect(page, {plate.Left, plate.Bottom - 1, plate.Right, plate.Bottom}, kRim);
  DrawLargeTextCentered(page, 320, plate.Top + 18, Say(lang_, Txt::ReplayEnded), 2, kLit);
  const std::string_view labels[2] = {Say(lang_, Txt::ReplayAgain), Say(lang_, Txt::ToMenu)};
  for (int i = 0; i < 2; ++i) {
    const TRect b = {150 + i * 180, 220, 310 + i * 180, 252};
    const bool lit = endChoice_ == i;
    FillCanvasRect(page, b, lit ? kLitFill : kPlate);
    const Pixel rim = lit ? kLit : kRim;
    FillCanvasRect(page, {b.Left, b.Top, b.Right, b.Top + 1}, rim);
    FillCanvasRect(page, {b.Left, b.Bottom - 1, b.Right, b.Bottom}, rim);
    FillCanvasRect(page, {b.Left, b.Top, b.Left + 1, b.Bottom}, rim);
    FillCanvasRect(page, {b.Right - 1, b.Top, b.Right, b.Bottom}, rim);
    DrawTextCentered(page, (b.Left + b.Right) / 2, b.Top + 9, labels[i], lit ? kLit : kInk, lit ? kLitFill : kPlate);
  }
  DrawTextCentered(page, 320, plate.Bottom - 28, Say(lang_, Txt::ReplayEndHint), kLabel, kPlate);
}

}  // namespace hk
