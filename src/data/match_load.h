// Loading a match without a window: the match state filled from the map and
// model files and the pictures they name, in the order the classic load
// reads them. Where each picture goes is the caller's: the window makes
// surfaces of them (TfrmDD::LoadLevel), a test or a tool that only runs the
// rules takes their sizes (PictureSizes).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "data/sprite_pictures.h"
#include "game/game_state.h"

namespace hk {

// The files of one match, as the game names them (backslashed game paths).
struct MatchFiles {
  std::string gameDir;   // the game's own pictures: HUD icons, shots
  std::string matchDir;  // the map's background and textures (a content set's folder online)
  std::string leftModelDir, rightModelDir;  // each ends in a separator; Model.bmp and Model.mdl
  std::string mapPath;
};

// What a load does with each picture it names.
class MatchPictures {
 public:
  virtual ~MatchPictures() = default;
  // The sprite takes the picture (its size at least) and stands at (x, y),
  // not hit.
  virtual void Sprite(TSprite& sprite, const std::string& file, std::int32_t x, std::int32_t y) = 0;
  virtual void Background(const std::string& file, int width, int height) = 0;
};

// Sizes only: every picture is read and checked as the window reads it, within
// the same memory budget, and its surface is not kept.
class PictureSizes final : public MatchPictures {
 public:
  void Sprite(TSprite& sprite, const std::string& file, std::int32_t x, std::int32_t y) override;
  void Background(const std::string& file, int width, int height) override;

 private:
  std::map<std::string, std::pair<std::int32_t, std::int32_t>> sizes_;
  PictureBudget budget_;
};

// Lives, the start places, the HUD icons, the pools, both choppers with their
// models and every block of the map. Throws std::runtime_error naming the file
// that is missing, damaged or too large; the state is then partly loaded, as
// the window's was.
void LoadMatchState(GameState& s, const MatchFiles& files, MatchPictures& pictures);

}  // namespace hk
