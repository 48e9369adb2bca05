// The match format's count: in a series (first to 3 or 5 wins) the score
// shown is the wins since the series began; single matches show the
// session's wins. It only reads the classic win counters, never changes
// them.
#pragma once
#include <array>
#include <cstdint>

#include "app/settings.h"
#include "game/game_state.h"

namespace hk {

class MatchSeries {
 public:
  // Starts the count afresh when the format is not the one counted so far
  // (the player changed it), from the win counters as they stand.
  void Follow(MatchFormat format, const PlayerPair<std::uint8_t>& wins) {
    if (format == format_) return;
    format_ = format;
    StartAfresh(wins);
  }
  // The score of each player within the format.
  std::array<int, 2> Score(const PlayerPair<std::uint8_t>& wins) const {
    if (format_ == MatchFormat::Single) return {wins[1], wins[2]};
    // The counters are bytes and wrap as the classic game's did.
    return {static_cast<std::uint8_t>(wins[1] - base_[0]), static_cast<std::uint8_t>(wins[2] - base_[1])};
  }
  // Whether `winner` (1 or 2) has now taken the series.
  bool Decided(int winner, const PlayerPair<std::uint8_t>& wins) const {
    const int needed = WinsToTake(format_);
    return needed > 0 && (winner == 1 || winner == 2) && Score(wins)[static_cast<std::size_t>(winner - 1)] >= needed;
  }
  // The next series starts from the counters as they stand.
  void StartAfresh(const PlayerPair<std::uint8_t>& wins) { base_ = {wins[1], wins[2]}; }
  MatchFormat Format() const { return format_; }

 private:
  MatchFormat format_ = MatchFormat::Single;
  std::array<std::uint8_t, 2> base_{};
};

}  // namespace hk
