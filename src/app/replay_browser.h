// The menu's «Записи»: the replays kept in the replay folder, newest first,
// each with its date, map, who played, the score and the length. Enter plays
// the highlighted one, Delete removes it after asking, Escape goes back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/replay_list.h"
#include "runtime/texts.h"
#include "runtime/video/surface.h"

namespace hk {

class ReplayBrowser {
 public:
  enum class Action { None, Play, Back };

  // Reads the folder afresh; the highlight on the newest. The list speaks
  // `language`.
  void Open(const std::string& folder, Language language);
  // The whole page: the list, its help and any question over it.
  void Draw(TPixelCanvas& page) const;
  Action KeyDown(std::uint16_t key);
  // The mouse, as the menu's screens take it: a click on a row selects it, a
  // second click on it soon after plays it, a button pressed and let go
  // over it acts,
  // the wheel scrolls (120 a notch, away from the player is up); the pointer
  // over a button lights it. `now`: the clock's milliseconds.
  struct Pointer {
    int x = 0, y = 0;
    bool clicked = false, released = false, backClicked = false;
    int wheel = 0;
  };
  Action PointerDown(const Pointer& pointer, std::uint32_t now);
  // The list's rows and buttons where they are drawn, for the pointer.
  static TRect RowRect(int row);
  enum class Button { Watch, Delete, Back, Confirm, Cancel, None };
  static TRect ButtonRect(Button button);
  // The highlighted replay's path (for Action::Play).
  std::string SelectedPath() const;
  // A line said under the list until the next key (a replay that did not play).
  void ShowMessage(std::string message) { message_ = std::move(message); }

  const std::vector<ReplayEntry>& Entries() const { return entries_; }
  int Selected() const { return selected_; }
  bool Asking() const { return askingDelete_; }
  int Top() const { return top_; }
  static constexpr int kRows = 8;
  // Two clicks on one row this close together play it.
  static constexpr std::uint32_t kDoubleClickMs = 500;

 private:
  void DrawEntry(TPixelCanvas& page, const ReplayEntry& e, int y, bool lit) const;
  Action PointerAction(const Pointer& pointer, std::uint32_t now);
  static bool Inside(const TRect& r, const Pointer& pointer);

  std::string folder_;
  Language lang_ = Language::Russian;
  std::vector<ReplayEntry> entries_;
  int selected_ = 0;
  int top_ = 0;
  bool askingDelete_ = false;
  std::string message_;
  Button lit_ = Button::None;
  // The button the left button went down on, acting when let go over it.
  Button armed_ = Button::None;
  // The row clicked last and when, for a second click.
  int clickedRow_ = -1;
  std::uint32_t clickedAt_ = 0;
};

}  // namespace hk
