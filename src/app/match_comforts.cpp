#include "app/match_comforts.h"

#include <algorithm>
#include <string>

#include "app/help_screen.h"
#include "app/overlay_drawing.h"
#include "app/tfrmdd.h"
#include "game/frame_gate.h"
#include "runtime/video/text.h"
#include "runtime/sound/mixer.h"

namespace hk {
namespace {

constexpr int kCenterX = 320;
constexpr Pixel kWhite = PixelFromRgb(255, 255, 255);
constexpr Pixel kHint = PixelFromRgb(200, 200, 200);
constexpr Pixel kBlack = PixelFromRgb(0, 0, 0);
// Around player 2's HUD numbers: a pale rose, 6:1 against their red.
constexpr Pixel kHudRim = PixelFromRgb(255, 200, 200);
// Under a series' winner: the navy of our screens' plates.
constexpr Pixel kSeriesPlate = PixelFromRgb(24, 30, 64);
// The players' HUD colours, lighter so they read on the darkened frame.
constexpr Pixel kPlayerInk[3] = {kWhite, PixelFromRgb(60, 220, 60), PixelFromRgb(235, 70, 50)};

// The score line: white on a black plate just below the two HUDs, where
// neither player's figures are.
constexpr int kScoreY = 41;
constexpr int kScorePad = 4;

bool IsPauseKey(std::uint16_t key) { return key == 'P' || key == VK_PAUSE; }

}  // namespace

bool MatchComforts::KeyDown(std::uint16_t key) {
  switch (screen_) {
    case Screen::Winner:
    case Screen::SeriesWinner:
      EndWinner();
      return true;
    case Screen::AskLeave:
      if (key == VK_ESCAPE || key == VK_RETURN) {
        LeaveToMenu();
      } else if (beforeAsk_ == Screen::Paused) {
        screen_ = Screen::Paused;
        redraw_ = true;
      } else {
        Resume();
      }
      return true;
    case Screen::Paused:
      if (IsPauseKey(key)) Resume();
      if (key == VK_ESCAPE) {
        beforeAsk_ = Screen::Paused;
        Hold(Screen::AskLeave);
      }
      // Nothing else reaches a match that stands still (not even the cheats).
      return true;
    case Screen::Help:
      if (key == VK_F1 || key == VK_ESCAPE) Resume();
      return true;
    case Screen::None:
      break;
  }
  if (!form_.InGame) return false;
  // Online the match cannot stand still for one side alone.
  if (key == VK_F1 && !form_.online) {
    Hold(Screen::Help);
    return true;
  }
  if (IsPauseKey(key)) {
    Hold(Screen::Paused);
    return true;
  }
  if (key == VK_ESCAPE) {
    beforeAsk_ = Screen::None;
    Hold(Screen::AskLeave);
    return true;
  }
  return false;
}

bool MatchComforts::DropsRepeat(std::uint16_t key) const {
  return screen_ != Screen::None || (form_.InGame && (key == VK_ESCAPE || key == VK_F1 || IsPauseKey(key)));
}

void MatchComforts::FocusLost() {
  if (form_.InGame && screen_ == Screen::None) Hold(Screen::Paused);
}

bool MatchComforts::Idle() {
  if (screen_ == Screen::None) return false;
  if (screen_ == Screen::Winner || screen_ == Screen::SeriesWinner) {
    const bool skipped = NewKeyHeld();
    if (skipped || form_.GetTickCount() - winnerSince_ >= kWinnerMs) {
      EndWinner();
      return false;
    }
  } else if (!form_.InGame) {
    // The match went away under the pause (a fatal error): nothing to hold.
    Resume();
    return false;
  }
  const std::uint32_t tick = form_.GetTickCount();
  if (redraw_) {
    Draw();
    redraw_ = false;
  }
  // The still page needs no new frames, but the main loop paces itself by
  // the last frame's time, so it is kept moving.
  if (FrameDue(tick - form_.LastFrameTick)) form_.LastFrameTick = tick;
  return true;
}

void MatchComforts::AfterGameFrame(const PlayerPair<std::uint8_t>& winsBefore) {
  if (form_.InGame || !form_.InMenu) return;
  int winner = 0;
  if (form_.Wins[1] != winsBefore[1]) winner = 1;
  if (form_.Wins[2] != winsBefore[2]) winner = 2;
  if (winner == 0) return;
  series_.Follow(form_.settings.matchFormat, winsBefore);
  const std::array<int, 2> score = series_.Score(form_.Wins);
  const bool decided = series_.Decided(winner, form_.Wins);
  // The next match begins the next series.
  if (decided) series_.StartAfresh(form_.Wins);
  ShowWinner(winner, score[0], score[1], decided);
}

void MatchComforts::ShowWinner(int winner, int score1, int score2, bool series) {
  if (winner < 1 || winner > 2) return;
  winner_ = winner;
  score_ = {score1, score2};
  KeepStill();
  screen_ = series ? Screen::SeriesWinner : Screen::Winner;
  winnerSince_ = form_.GetTickCount();
  form_.platform.ReadKeyboard(held_);
  Draw();
  redraw_ = false;
}

std::array<int, 2> MatchComforts::Score() {
  series_.Follow(form_.settings.matchFormat, form_.Wins);
  return series_.Score(form_.Wins);
}

void MatchComforts::DrawScore(TSurface& page) {
  const std::array<int, 2> counted = Score();
  const std::string score = std::to_string(counted[0]) + " : " + std::to_string(counted[1]);
  const TSize size = TextExtent(score);
  FillCanvasRect(page, {kCenterX - size.w / 2 - kScorePad, kScoreY, kCenterX + (size.w + 1) / 2 + kScorePad,
                        kScoreY + size.h + 2},
                 kBlack);
  DrawTextCentered(page, kCenterX, kScoreY + 1, score, kWhite, kBlack);
}

void MatchComforts::OutlineHud(TSurface& page) { OutlineHudNumbers(form_, 2, page, kHudRim); }

void MatchComforts::DismissWinner() {
  if (screen_ == Screen::Winner || screen_ == Screen::SeriesWinner) EndWinner();
}

void MatchComforts::Hold(Screen screen) {
  if (screen_ == Screen::None) KeepStill();
  screen_ = screen;
  redraw_ = true;
  SetSoundHeld(true);
}

void MatchComforts::Resume() {
  screen_ = Screen::None;
  SetSoundHeld(false);
}

void MatchComforts::LeaveToMenu() {
  Resume();
  // As Escape leaves a match in the classic game: the match is kept as a
  // replay now, not only once another match starts or the game closes (a
  // page closed by the browser never gets there).
  form_.EndRecording();
  form_.InGame = false;
  form_.ReleaseLevel();
  form_.EnterMenu();
  form_.InMenu = true;
}

void MatchComforts::EndWinner() {
  screen_ = Screen::None;
  winner_ = 0;
  // The menu draws its first frame at once.
  form_.LastFrameTick = FrameDueNow(form_.GetTickCount());
}

void MatchComforts::KeepStill() {
  // While the page shown is one of ours (a key took a screen down and put
  // another up before any frame of the match was drawn), the still kept is
  // still the match's last frame: taking the page would put the old screen
  // under the new one.
  if (ourPageShown_ && form_.FlipCount == ourFlip_) return;
  if (form_.PrimarySurface)
    still_ = static_cast<const TPixelCanvas&>(*form_.PrimarySurface);
  else
    still_ = TPixelCanvas(kScreenWidth, kScreenHeight);
}

void MatchComforts::SetSoundHeld(bool held) {
  TMixer* mixer = form_.DirectSound ? &form_.DirectSound->Mixer() : form_.platform.AudioMixer();
  if (mixer) mixer->SetHeld(held);
}

void MatchComforts::Draw() {
  if (!form_.BackBuffer) return;
  TSurface& page = *form_.BackBuffer;
  if (still_.Width() == page.Width() && still_.Height() == page.Height())
    std::copy(still_.Data(), still_.Data() + static_cast<std::size_t>(still_.Width()) * still_.Height(), page.Data());
  else
    page.Fill(kBlack);
  if (screen_ != Screen::Help) DarkenCanvas(page);
  const Language lang = form_.Lang();
  switch (screen_) {
    case Screen::Paused:
      DrawLargeTextCentered(page, kCenterX, 170, Say(lang, Txt::Paused), 4, kWhite);
      DrawTextCentered(page, kCenterX, 260, Say(lang, Txt::PausedResume), kHint, kBlack);
      DrawTextCentered(page, kCenterX, 280, Say(lang, Txt::PausedLeave), kHint, kBlack);
      break;
    case Screen::AskLeave:
      DrawLargeTextCentered(page, kCenterX, 180, Say(lang, Txt::LeaveQuestion), 3, kWhite);
      DrawTextCentered(page, kCenterX, 250, Say(lang, Txt::LeaveAnswers), kHint, kBlack);
      break;
    case Screen::Winner:
    case Screen::SeriesWinner: {
      const bool series = screen_ == Screen::SeriesWinner;
      const std::string who = Say(lang, series ? Txt::SeriesWinnerIs : Txt::WinnerIs, {std::to_string(winner_)});
      // A series' winner on a plate of its own, in the larger lettering.
      if (series) FillCanvasRect(page, {20, 110, 620, 320}, kSeriesPlate);
      // Three times its size where that fits the plate, else twice.
      const int scale = TextExtent(who).w * 3 <= 580 ? 3 : 2;
      DrawLargeTextCentered(page, kCenterX, 150, who, scale, kPlayerInk[winner_]);
      const std::string score =
          Say(lang, Txt::Score, {std::to_string(score_[0]), std::to_string(score_[1])});
      DrawLargeTextCentered(page, kCenterX, 215, score, 2, kWhite);
      const int needed = WinsToTake(series_.Format());
      if (needed > 0 && !form_.online)
        DrawTextCentered(page, kCenterX, 255, Say(lang, Txt::SeriesTitle, {std::to_string(needed)}), kHint,
                         series ? kSeriesPlate : kBlack);
      DrawTextCentered(page, kCenterX, 280, Say(lang, Txt::AnyKeyToMenu), kHint, series ? kSeriesPlate : kBlack);
      break;
    }
    case Screen::Help:
      DrawHelp(page, form_.settings, lang);
      break;
    case Screen::None:
      break;
  }
  form_.FlipPages();
  ourPageShown_ = true;
  ourFlip_ = form_.FlipCount;
  form_.LastFrameTick = form_.GetTickCount();
}

bool MatchComforts::NewKeyHeld() {
  std::array<std::uint8_t, 256> now{};
  form_.platform.ReadKeyboard(now);
  bool fresh = false;
  for (std::size_t i = 0; i < now.size(); ++i)
    if ((now[i] & kKeyDown) && !(held_[i] & kKeyDown)) fresh = true;
  held_ = now;
  return fresh;
}

}  // namespace hk
