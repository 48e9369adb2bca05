// FormKeyDown: Escape leaves a match for the menu; during a match a chord
// switches cheat mode, and F9..F12 then refill both players' stores.
#include "app/tfrmdd.h"

namespace hk {
namespace {

// The cheat toggle: Ctrl+Shift+F8. Further modifiers may be held too. F9..F12
// are the cheat keys themselves, and Ctrl+Alt with a function key switches
// consoles on Linux desktops.
constexpr std::uint16_t kCheatToggleKey = VK_F1 + 7;

bool IsCheatToggle(std::uint16_t key, TShiftState shift) { return key == kCheatToggleKey && shift.Ctrl && shift.Shift; }

}  // namespace

void TfrmDD::FormKeyDown(std::uint16_t key, TShiftState shift) {
  if (presentation.modern && comforts.KeyDown(key)) return;
  if (key == VK_ESCAPE && InGame) {
    InGame = false;
    ReleaseLevel();
    EnterMenu();
    InMenu = true;
  }
  if (InMenu || !InGame) return;

  if (IsCheatToggle(key, shift)) CheatMode = !CheatMode;
  if (key == VK_F9 && CheatMode) {
    Objects[0].Rockets = 14;
    Objects[1].Rockets = 14;
  }
  if (key == VK_F10 && CheatMode) {
    Objects[0].Bombs = 14;
    Objects[1].Bombs = 14;
  }
  if (key == VK_F11 && CheatMode) {
    Objects[0].Fuel = 5000;
    Objects[1].Fuel = 5000;
  }
  if (key == VK_F12 && CheatMode) {
    Lives[1] = 10;
    Lives[2] = 10;
  }
}

}  // namespace hk
