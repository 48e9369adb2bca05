// The map chooser: our own modal file dialog, drawn over the game screen,
// that lists folders and map files and answers a path or nothing.
#pragma once
#include "runtime/texts.h"
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/file_path.h"
#include "runtime/modal_dialog.h"
#include "runtime/video/geometry.h"
#include "runtime/video/surface.h"

namespace hk {

struct ChooserEntry {
  std::string name;  // as stored; ".." for the folder above
  bool folder = false;
  friend bool operator==(const ChooserEntry&, const ChooserEntry&) = default;
};

// Keys: Up/Down, PageUp/PageDown, Home/End move the highlight (and drop a
// typed name); Enter opens the highlighted folder or confirms the highlighted
// file, or, when a name has been typed, takes that name relative to the
// folder shown (a folder is opened, anything else is the answer, whether it
// exists or not, unless RefuseWith has a note on it; a name without an
// extension means NAME.hmf); Backspace
// edits the name; Escape cancels. Mouse: a pointer of its own; pressing and releasing the left button on an entry opens or
// confirms it, on the buttons confirms or cancels, on the scroll bar pages.
class MapChooser : public ModalDialog {
 public:
  static constexpr int kVisibleRows = 12;

  // `folder` is a host path; `current`, the file name to highlight first if
  // the folder holds it.
  // `language`: of its words (the classic game's chooser speaks Russian).
  explicit MapChooser(const std::string& folder, std::string_view current = {},
                      Language language = Language::Russian);

  void OnKeyDown(std::uint16_t key, TShiftState shift) override;
  void OnTextInput(const std::string& text) override;
  void OnMouseMotion(int dx, int dy) override;
  void OnMouseButton(int button, bool down) override;
  void Draw(TPixelCanvas& page, std::uint32_t tick) override;
  bool Finished() const override { return finished_; }
  void AnswerWith(std::optional<std::string> answer) override;

  // The confirmed host path, or nothing after a cancel.
  const std::optional<std::string>& Answer() const { return answer_; }

  // Asked before a map is confirmed (a host path): a note to show in the
  // chooser instead of finishing, or nothing to take the answer. Typing,
  // Backspace or moving the highlight takes the note down.
  using Refusal = std::function<std::optional<std::string>(const std::string& path)>;
  void RefuseWith(Refusal refuse) { refuse_ = std::move(refuse); }
  const std::string& Note() const { return note_; }

  // Shows a small picture of the highlighted map beside the list, drawn
  // from the map file and the pictures of the game folder `gameDir`.
  void ShowPreviews(std::string gameDir) { previewGameDir_ = std::move(gameDir); }
  // The picture for the highlighted entry (none for a folder, or a map that
  // cannot be read); made when the highlight moves to it.
  const std::optional<TPixelCanvas>& Preview();
  static constexpr TRect kPreviewRect{372, 104, 532, 214};

  const std::string& Folder() const { return folder_; }
  const std::vector<ChooserEntry>& Entries() const { return entries_; }
  int Selected() const { return selected_; }  // -1 when the list is empty
  int FirstVisible() const { return top_; }
  const std::string& TypedName() const { return typed_; }
  TPoint Pointer() const { return pointer_; }

  // Where things are on the screen, for the pointer (and the tests).
  TRect RowRect(int index) const;  // empty when scrolled out of view
  TRect OpenButtonRect() const;
  TRect CancelButtonRect() const;
  TRect ScrollTrackRect() const;

 private:
  enum class Target { None, Row, Open, Cancel };
  void Load(const std::string& folder, std::string_view select);
  void Select(int index);
  void OpenFolder(const std::string& name);
  void Confirm();
  // Finishes with `path` unless the refusal has a note on it.
  void Take(const std::string& path);
  void Finish(std::optional<std::string> answer);
  Target TargetAt(TPoint p, int& row) const;

  std::string folder_;
  std::vector<ChooserEntry> entries_;
  int selected_ = -1;
  int top_ = 0;
  std::string typed_;
  TPoint pointer_;
  Language language_;
  Target pressed_ = Target::None;
  int pressedRow_ = -1;
  bool finished_ = false;
  std::optional<std::string> answer_;
  Refusal refuse_;
  std::string note_;
  std::string previewGameDir_;
  std::string previewOf_;  // the path the cached preview shows
  std::optional<TPixelCanvas> preview_;
};

// MapName from a chosen file name: its last four characters cut off; a name
// of three characters or fewer stays whole.
std::string MapNameFromFileName(std::string_view fileName);

}  // namespace hk
