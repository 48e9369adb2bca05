// The replay browser and viewer's hand in the window (app/replay_screens.h):
// while one of them is shown it takes the idle pass and the keys.
#pragma once
#include <cstdint>

namespace hk {

class ReplayHooks {
 public:
  // True when the pass was theirs.
  virtual bool Idle() = 0;
  // True when the key was theirs.
  virtual bool KeyDown(std::uint16_t key) = 0;
  // The menu's «Записи».
  virtual void OpenBrowser() = 0;
  // The window lost the focus; true when a screen of theirs took it (the
  // viewer pauses, as a match does).
  virtual bool FocusLost() = 0;

 protected:
  ~ReplayHooks() = default;
};

}  // namespace hk
