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
  if (PendingReplay) {
    ReplayKey(key);
    return;
  }
  if (online && online->KeyDown(key)) return;
  if (presentation.modern && replayScreens && replayScreens->KeyDown(key)) return;
  if (presentation.modern && comforts.KeyDown(key)) return;
  if (key == VK_ESCAPE && InGame) {
    EndRecording();
    InGame = false;
    ReleaseLevel();
    EnterMenu();
    InMenu = true;
  }
  // The address field hears Shift (a colon).
  if (presentation.modern && InMenu && modernMenu.inOnline) {
    OnlineScreenKeyDown(key, shift);
    return;
  }
  if (presentation.modern && InMenu) {
    MenuKeyDown(key);
    return;
  }
  if (InMenu || !InGame) return;

  if (IsCheatToggle(key, shift)) RecordCheatKey(CheatKey::Toggle);
  if (key >= VK_F9 && key <= VK_F12) RecordCheatKey(static_cast<CheatKey>(static_cast<int>(CheatKey::Rockets) + (key - VK_F9)));
}

}  // namespace hk
