// A match without a window: the fixture game folder written, and the match
// state loaded from it by the data layer with picture sizes only
// (data/match_load.h). What the rules, the computer and rollback need, and
// nothing of the window, so a test of them links only their libraries.
#pragma once
#include <memory>
#include <string>

#include "data/match_load.h"
#include "fixture_game.h"

namespace hk::test {

class CoreMatch {
 public:
  explicit CoreMatch(const GameFolderSpec& folder = {}) : state_(std::make_unique<GameState>()) {
    WriteGameFolder(dir_.path(), folder);
    PictureSizes pictures;
    LoadMatchState(*state_, Files(dir_.str()), pictures);
  }
  // The files of the fixture folder's match, named as the window names them.
  static MatchFiles Files(const std::string& gameDir) {
    return MatchFiles{gameDir, gameDir, gameDir + "\\Models\\PLeft\\LALW_1\\", gameDir + "\\Models\\PRight\\LALW_1\\",
                      gameDir + "\\Maps\\FuelFight.hmf"};
  }
  GameState& state() { return *state_; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::unique_ptr<GameState> state_;
};

}  // namespace hk::test
