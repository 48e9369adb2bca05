// A match without a window: the fixture game folder written, and the match
// state loaded from it by the data layer (data/match_load.h), each picture
// read and checked for its size and standing as a blank surface of that size,
// then noted as loaded as the window notes it. What the
// rules, the computer and rollback need, and nothing of the window, so a test
// of them links only their libraries. Frames run on the match core's step with
// the window's clock (a frame period apart from the headless clock's 1000), and the
// sounds they play are collected as the window would hear them.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/match_load.h"
#include "game/frame_gate.h"
#include "fixture_game.h"

namespace hk::test {

// The sprites' pictures as blank surfaces of their sizes, one per file as the
// window shares them: a frame animates and ends explosions only for sprites
// with a picture, drawn or not, so without them a frame would not play as the
// window's does.
class BlankPictures final : public MatchPictures {
 public:
  void Sprite(TSprite& sprite, const std::string& file, std::int32_t x, std::int32_t y) override {
    sizes_.Sprite(sprite, file, x, y);
    SurfaceRef& surface = surfaces_[file];
    if (!surface) surface = std::make_shared<TSurface>(sprite.Width, sprite.Height);
    sprite.Surface = surface;
  }
  void Background(const std::string& file, int width, int height) override { sizes_.Background(file, width, height); }

 private:
  PictureSizes sizes_;
  std::map<std::string, SurfaceRef> surfaces_;
};

class CoreMatch : private MatchEvents {
 public:
  // Blank: each picture a blank surface of its size (the frames play as the
  // window's). SizesOnly: no surface kept, as PictureSizes loads.
  enum class Pictures { Blank, SizesOnly };
  explicit CoreMatch(const GameFolderSpec& folder = {}, Pictures kind = Pictures::Blank)
      : state_(std::make_unique<GameState>()) {
    WriteGameFolder(dir_.path(), folder);
    Load(Files(dir_.str()), kind);
  }
  // A map of a whole game folder (the shipped one: HK_GAME_DIR), with the
  // models the game plays by default.
  CoreMatch(const std::string& gameDir, const std::string& map) : state_(std::make_unique<GameState>()) {
    Load(Files(gameDir, map), Pictures::Blank);
  }
  CoreMatch(const CoreMatch&) = delete;
  CoreMatch& operator=(const CoreMatch&) = delete;
  ~CoreMatch() {
    if (state_->Events == this) state_->Events = nullptr;
  }

  // The files of the fixture folder's match, named as the window names them.
  static MatchFiles Files(const std::string& gameDir, const std::string& map = "FuelFight") {
    return MatchFiles{gameDir, gameDir, gameDir + "\\Models\\PLeft\\LALW_1\\", gameDir + "\\Models\\PRight\\LALW_1\\",
                      gameDir + "\\Maps\\" + map + ".hmf"};
  }
  GameState& state() { return *state_; }
  const TempDir& dir() const { return dir_; }
  TSprite& chopper(int player) { return state_->Objects[static_cast<std::size_t>(player - 1)]; }

  // Both players' held keys (control bits), kept from frame to frame as keys
  // held on a keyboard are.
  void Hold(int player, std::uint8_t keys, bool held = true) {
    std::uint8_t& k = keys_[static_cast<std::size_t>(player - 1)];
    k = static_cast<std::uint8_t>(held ? k | keys : k & ~keys);
  }
  void Press(int player, std::uint8_t keys) { keys_[static_cast<std::size_t>(player - 1)] = keys; }
  // The tick the next frame runs at.
  std::uint32_t NextTick() const { return tick_ + kFramePeriodMs; }
  // One frame, a frame period after the last, with the held keys; nothing is drawn.
  void Frame() {
    tick_ += kFramePeriodMs;
    FrameInput in;
    in.keys = keys_;
    in.tick = tick_;
    state_->Step(in);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  // The sounds played since the last call, and how often the match ended.
  std::vector<MatchSound> TakeSounds() { return std::exchange(sounds_, {}); }
  static int Count(const std::vector<MatchSound>& list, MatchSound sound) {
    return static_cast<int>(std::count(list.begin(), list.end(), sound));
  }
  int MatchOvers() const { return overs_; }

 private:
  void Load(const MatchFiles& files, Pictures kind) {
    BlankPictures blank;
    PictureSizes sizes;
    LoadMatchState(*state_, files, kind == Pictures::Blank ? static_cast<MatchPictures&>(blank) : sizes);
    state_->NoteMatchLoaded();
    state_->Events = this;
  }
  void MatchSoundPlayed(MatchSound sound, const TSprite&) override { sounds_.push_back(sound); }
  void MatchOver() override { ++overs_; }

  TempDir dir_;
  std::unique_ptr<GameState> state_;
  std::array<std::uint8_t, 2> keys_{};
  std::uint32_t tick_ = 1000;
  std::vector<MatchSound> sounds_;
  int overs_ = 0;
};

}  // namespace hk::test
