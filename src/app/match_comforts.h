// The comforts around a match in the modern presentation: pause (by key, pad
// or focus loss), the question before Escape leaves a match, and the winner
// shown over the last frame. None of them changes the match: they only hold
// it still, or wait before the menu.
#pragma once
#include <array>
#include <cstdint>

#include "runtime/video/surface.h"
#include "app/match_series.h"
#include "game/game_state.h"

namespace hk {

class TfrmDD;

class MatchComforts {
 public:
  enum class Screen { None, Paused, AskLeave, Winner, SeriesWinner, Help };
  // How long the winner stays on the screen unless a key skips it.
  static constexpr std::uint32_t kWinnerMs = 3000;

  explicit MatchComforts(TfrmDD& form) : form_(form) {}

  // A key-down event; true when it was taken here and the classic handling
  // must not see it.
  bool KeyDown(std::uint16_t key);
  // Whether an auto-repeated press of `key` is to be dropped: a held Escape
  // must not answer its own question.
  bool DropsRepeat(std::uint16_t key) const;
  // The window lost the focus.
  void FocusLost();
  // Runs before the pass's frames; true when a screen of ours took the pass.
  bool Idle();
  // After the pass's game frame: when that frame ended the match (a win was
  // counted), the winner screen starts over the frame it showed.
  void AfterGameFrame(const PlayerPair<std::uint8_t>& winsBefore);
  // The winner over the last frame shown, with the score given (an online
  // session's own tally), once the match is over and the menu entered; with
  // `series`, as the winner of the whole series (the format's last match).
  void ShowWinner(int winner, int score1, int score2, bool series = false);
  // The session's score over the top of a match frame just drawn, before it
  // is shown.
  void DrawScore(TSurface& page);
  // The rim that lets player 2's dark red HUD numbers read on black
  // (player 1's green reads at 5:1 without one), on a frame just drawn.
  void OutlineHud(TSurface& page);
  // Takes down the winner (a new match has begun under it).
  void DismissWinner();

  Screen Showing() const { return screen_; }
  // The match is held still (paused, asking whether to leave, or showing
  // the help).
  bool Paused() const { return screen_ == Screen::Paused || screen_ == Screen::AskLeave || screen_ == Screen::Help; }
  int Winner() const { return winner_; }
  // The score at the top of a match, within the match format.
  std::array<int, 2> Score();

 private:
  void Hold(Screen screen);
  void Resume();
  void LeaveToMenu();
  void EndWinner();
  void KeepStill();
  void SetSoundHeld(bool held);
  void Draw();
  // True when a key (or pad button) is held now that was not in the last pass.
  bool NewKeyHeld();

  TfrmDD& form_;
  Screen screen_ = Screen::None;
  Screen beforeAsk_ = Screen::None;
  TPixelCanvas still_;
  // The flip that showed our last screen: the page stays ours until the
  // next flip.
  bool ourPageShown_ = false;
  std::uint32_t ourFlip_ = 0;
  bool redraw_ = false;
  std::uint32_t winnerSince_ = 0;
  int winner_ = 0;
  std::array<int, 2> score_{};
  MatchSeries series_;
  std::array<std::uint8_t, 256> held_{};
};

}  // namespace hk
