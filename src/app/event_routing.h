// One way for the player's events. The desktop window, the page and the
// runner each turn what their system gives them (an SDL event, a browser
// event, a command of a script) into these calls and decide nothing more;
// the rules of the modern presentation are applied here once: a pad's Start
// is the Pause key, never a player's button, and a held key's repeats are
// dropped where a comfort asks (a held Escape must not answer its own
// question). Where the call goes from there (the screen on top, the replay
// player, the online match, the comforts, the classic handlers) is the
// window's FormKeyDown and PadButtonDown. Each call runs as an event
// handler (RunHandler): an error is shown and the loop goes on.
#pragma once
#include <cstdint>

#include "runtime/input/gamepad_keys.h"
#include "runtime/input/key_codes.h"

namespace hk {

class TfrmDD;

class EventRouter {
 public:
  explicit EventRouter(TfrmDD& form) : form_(form) {}

  // A key went down; `repeat` when the system repeats a key held down.
  void KeyDown(std::uint16_t key, TShiftState shift, bool repeat = false);
  // A pad button went down.
  void PadButtonDown(PadButton button);
  // The pointer is at (x, y) of the screen (a finger on the page).
  void PointAt(int x, int y);
  void FocusLost();
  // The window is active again; with `resume` (a window that was never put
  // away) the game resumes as on a restore.
  void FocusGained(bool resume);
  void Activated();
  void Restored();

 private:
  TfrmDD& form_;
};

}  // namespace hk
