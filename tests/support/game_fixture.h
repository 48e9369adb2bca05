// The game inside a test, started as the game starts: a small game folder
// written by the test, the window created on the headless back end
// (FormCreate, then FormActivate) showing the menu; `setUp` may first set
// what the program sets before FormCreate (the presentation, the settings,
// the command line's computer players). `Match` then starts a
// match as the menu's game button does. Idle passes run one at a time, with
// direct access to the window and its state.
#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/tfrmdd.h"
#include "fixture_game.h"
#include "platform/headless/headless_platform.h"
#include "runtime/video/text.h"

namespace hk::test {

class Game {
 public:
  explicit Game(const GameFolderSpec& folder = {}, const std::function<void(TfrmDD&)>& setUp = {}) {
    WriteGameFolder(dir_.path(), folder);
    platform_.SetCurrentDirectoryOverride(dir_.str());
    form_ = std::make_unique<TfrmDD>(platform_);
    if (setUp) setUp(*form_);
    RunHandler(*form_, [this] { form_->FormCreate(); });
    if (!platform_.WindowClosed()) form_->FormActivate();
    platform_.sounds.clear();
    platform_.music.clear();
  }
  ~Game() { form_.reset(); }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  TfrmDD& form() { return *form_; }
  HeadlessPlatform& platform() { return platform_; }
  const TempDir& dir() const { return dir_; }
  TSprite& chopper(int player) { return form().Objects[static_cast<std::size_t>(player - 1)]; }

  // What a click on the menu's game button runs; the sounds and music of the
  // start are cleared so a test sees those of its own frames.
  void StartMatch() {
    form().StartMatch();
    platform_.sounds.clear();
    platform_.music.clear();
  }

  // One idle pass after the clock has moved on by `ms` (31: one game or menu
  // frame). Run as the runner runs a pass, but without a trace line, which
  // would take the sounds away.
  void Pass(std::uint32_t ms = 31) {
    platform_.AdvanceTick(ms);
    RunHandler(*form_, [this] {
      bool done = false;
      form_->ApplicationEvents1Idle(done);
    });
  }
  void Frame() { Pass(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Pass();
  }
  void Hold(std::uint8_t scanCode, bool held = true) { platform_.SetKey(scanCode, held); }
  void Key(std::uint16_t key, TShiftState shift = {}) {
    RunHandler(*form_, [&] { form_->FormKeyDown(key, shift); });
  }
  void PointerAt(int x, int y) {
    form_->MenuCursor.X = x;
    form_->MenuCursor.Y = y;
  }

  // The sound operations since the last call.
  std::vector<std::string> TakeSounds() { return std::exchange(platform_.sounds, {}); }
  static int Count(const std::vector<std::string>& list, const std::string& item) {
    return static_cast<int>(std::count(list.begin(), list.end(), item));
  }

 private:
  TempDir dir_;
  HeadlessPlatform platform_;
  std::unique_ptr<TfrmDD> form_;
};

// The game started and a match loaded from the folder's map.
class Match : public Game {
 public:
  explicit Match(const GameFolderSpec& folder = {}) : Game(folder) { StartMatch(); }
};

inline constexpr const char* kExplosion = "ExplosionSound restart";

// Whether `text` drawn in `ink` on black sits at (x, y) of the page.
inline bool TextShownAt(const TPixelCanvas& page, int x, int y, const std::string& text, TColor ink) {
  const TSize size = TextExtent(text);
  TPixelCanvas expected(size.w, size.h);
  DrawText(expected, 0, 0, text, PixelFromColor(ink), 0);
  for (int row = 0; row < size.h; ++row)
    for (int col = 0; col < size.w; ++col)
      if (page.At(x + col, y + row) != expected.At(col, row)) return false;
  return size.w > 0;
}

}  // namespace hk::test
