// The game started on the headless back end in a small game folder written
// by the test, with helpers to run idle passes and look at what they did.
#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/tfrmdd.h"
#include "runtime/video/text.h"
#include "fixture_game.h"
#include "platform/headless/headless_platform.h"

namespace hk::test {

class MenuGame {
 public:
  explicit MenuGame(const GameFolderSpec& content = {}) {
    WriteGameFolder(dir.path(), content);
    platform.SetCurrentDirectoryOverride(dir.str());
    form = std::make_unique<TfrmDD>(platform);
    RunHandler(*form, [&] { form->FormCreate(); });
    form->FormActivate();
    platform.sounds.clear();
    platform.music.clear();
  }
  ~MenuGame() { form.reset(); }

  // One idle pass after the clock has moved on by `ms`.
  void Pass(std::uint32_t ms = 31) {
    platform.AdvanceTick(ms);
    RunHandler(*form, [&] {
      bool done = false;
      form->ApplicationEvents1Idle(done);
    });
  }
  void Key(std::uint16_t key, TShiftState shift = {}) {
    RunHandler(*form, [&] { form->FormKeyDown(key, shift); });
  }
  void PointerAt(int x, int y) {
    form->MenuCursor.X = x;
    form->MenuCursor.Y = y;
  }
  // The sound operations since the last call.
  std::vector<std::string> TakeSounds() { return std::exchange(platform.sounds, {}); }
  int Count(const std::vector<std::string>& list, const std::string& item) {
    return static_cast<int>(std::count(list.begin(), list.end(), item));
  }

  TempDir dir;
  HeadlessPlatform platform;
  std::unique_ptr<TfrmDD> form;
};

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
