// The menu's «Записи»: the replays kept in the replay folder, newest first,
// each with its date, map, who played, the score and the length. Enter plays
// the highlighted one, Delete removes it after asking, Escape goes back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/replay_list.h"
#include "runtime/video/surface.h"

namespace hk {

class ReplayBrowser {
 public:
  enum class Action { None, Play, Back };

  // Reads the folder afresh; the highlight on the newest.
  void Open(const std::string& folder);
  // The whole page: the list, its help and any question over it.
  void Draw(TPixelCanvas& page) const;
  Action KeyDown(std::uint16_t key);
  // The highlighted replay's path (for Action::Play).
  std::string SelectedPath() const;
  // A line said under the list until the next key (a replay that did not play).
  void Say(std::string message) { message_ = std::move(message); }

  const std::vector<ReplayEntry>& Entries() const { return entries_; }
  int Selected() const { return selected_; }
  bool Asking() const { return askingDelete_; }

 private:
  void DrawEntry(TPixelCanvas& page, const ReplayEntry& e, int y, bool lit) const;

  std::string folder_;
  std::vector<ReplayEntry> entries_;
  int selected_ = 0;
  int top_ = 0;
  bool askingDelete_ = false;
  std::string message_;
};

}  // namespace hk
