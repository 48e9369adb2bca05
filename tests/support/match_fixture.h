// A match running headless inside a test: a small game folder written by the
// test, the game started and a match loaded, then frames one idle pass at a
// time with direct access to the window and its state.
#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/tfrmdd.h"
#include "fixture_game.h"
#include "platform/headless/headless_platform.h"
#include "simulation.h"

namespace hk::test {

class Match {
 public:
  explicit Match(const GameFolderSpec& folder = {}) {
    WriteGameFolder(dir_.path(), folder);
    sim::Options options;
    options.gameDir = dir_.str();
    options.passes = 0;
    sim_ = std::make_unique<sim::Simulation>(options);
    sim_->Start();
    form().StartMatch();
    platform().sounds.clear();
    platform().music.clear();
  }

  TfrmDD& form() { return sim_->Form(); }
  HeadlessPlatform& platform() { return sim_->Platform(); }
  const TempDir& dir() const { return dir_; }
  TSprite& chopper(int player) { return form().Objects[static_cast<std::size_t>(player - 1)]; }

  // One idle pass, 31 ms after the last: one game frame while the match runs.
  // Run as the runner runs a pass, but without a trace line, which would take
  // the sounds away.
  void Frame() {
    platform().AdvanceTick(31);
    RunHandler(form(), [this] {
      bool done = false;
      form().ApplicationEvents1Idle(done);
    });
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Hold(std::uint8_t scanCode, bool held = true) { platform().SetKey(scanCode, held); }

  // The sounds issued since the last call.
  std::vector<std::string> TakeSounds() {
    std::vector<std::string> s;
    s.swap(platform().sounds);
    return s;
  }
  int CountSound(const std::vector<std::string>& sounds, const std::string& what) {
    return static_cast<int>(std::count(sounds.begin(), sounds.end(), what));
  }

 private:
  TempDir dir_;
  std::unique_ptr<sim::Simulation> sim_;
};

// Game folders for the tests: both choppers 24 x 12 with speed 4, the given
// start positions and blocks.
inline GameFolderSpec Folder(int x1, int y1, int x2, int y2, std::vector<MapBlock> blocks = {}) {
  GameFolderSpec folder;
  folder.map.x1 = x1;
  folder.map.y1 = y1;
  folder.map.x2 = x2;
  folder.map.y2 = y2;
  folder.map.blocks = std::move(blocks);
  return folder;
}

inline constexpr const char* kExplosion = "ExplosionSound restart";

}  // namespace hk::test
