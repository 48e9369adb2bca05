// The map chooser: listing, keyboard, mouse and typing, and its drawing as a
// framed panel over the dimmed game screen.
#include "menu/map_chooser.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "menu/map_preview.h"
#include "runtime/file_path.h"
#include "runtime/input/key_codes.h"
#include "runtime/utf8.h"
#include "runtime/video/text.h"

namespace hk {
namespace fs = std::filesystem;

namespace {

// --- names ---

bool HasMapExtension(std::string_view name) {
  // The size test runs first, so substr never starts before the name, and a bare ".hmf" with
  // nothing in front of it does not count as a map.
  return name.size() > 4 && SameNameIgnoringCase(name.substr(name.size() - 4), ".hmf");
}

// Case-blind order, the exact bytes deciding between names that differ only
// in case.
bool NameBefore(const std::string& a, const std::string& b) {
  // Folded forms decide first. "Alpha" and "alpha" fold alike, so the raw bytes settle it and
  // "Alpha" comes first ('A' is 0x41, 'a' is 0x61). Without that tie-break the two would count as
  // equal and their order after the sort would be left open.
  const std::u32string fa = CaseFolded(a), fb = CaseFolded(b);
  return fa != fb ? fa < fb : a < b;
}

std::vector<ChooserEntry> ListFolder(const fs::path& folder) {
  std::vector<ChooserEntry> out;
  std::error_code ec;
  // Errors go to ec, not to exceptions. A folder that cannot be opened gives an empty listing, and
  // a failure partway ends the loop with the entries read so far kept.
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // hidden, as the desktop hides them
    // An error code of its own, so that an entry whose kind cannot be read does not end the loop
    // through ec. is_directory then answers false, and the entry is listed only if its name ends
    // like a map.
    std::error_code kind;
    if (it->is_directory(kind))
      out.push_back({std::move(name), true});
    else if (HasMapExtension(name))
      out.push_back({std::move(name), false});
  }
  std::sort(out.begin(), out.end(), [](const ChooserEntry& a, const ChooserEntry& b) {
    return a.folder != b.folder ? a.folder : NameBefore(a.name, b.name);
  });
  // Added after the sort, so ".." stands first whatever the other names are. A root folder has no
  // relative path and gets no "..", so its list can be empty.
  if (folder.has_relative_path()) out.insert(out.begin(), ChooserEntry{"..", true});
  return out;
}

// --- layout ---

constexpr TRect kPanel{80, 48, 560, 412};
constexpr TRect kTitleBar{82, 50, 558, 72};
constexpr TPoint kFolderLine{92, 80};
constexpr TRect kListBox{92, 100, 548, 344};  // rows inside, one pixel of frame around
constexpr int kRowHeight = 20;
constexpr int kRowsLeft = kListBox.Left + 1;
constexpr int kRowsTop = kListBox.Top + 2;
constexpr int kScrollWidth = 14;
// Rows end where the scroll track begins: 548 - 1 - 14 = 533. The frame around the preview also
// ends at 533, so changing kScrollWidth or kPreviewRect means checking the other.
constexpr int kRowsRight = kListBox.Right - 1 - kScrollWidth;
constexpr TRect kTrack{kRowsRight, kListBox.Top + 1, kListBox.Right - 1, kListBox.Bottom - 1};
constexpr TRect kNameField{188, 352, 548, 374};
constexpr TPoint kNameLabel{92, 355};
constexpr TRect kOpenButton{338, 380, 438, 404};
constexpr TRect kCancelButton{448, 380, 548, 404};
constexpr TPoint kHint{92, 384};
// Twelve rows of 20 pixels from 102 end at 342, within the 343 where the list's bottom frame line
// lies. Raising kVisibleRows or kRowHeight without a taller box stops the build here.
static_assert(kRowsTop + MapChooser::kVisibleRows * kRowHeight <= kListBox.Bottom - 1);

// --- drawing ---

constexpr Pixel Colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return PixelFromColor(RGB(r, g, b)); }
constexpr Pixel kPanelFill = Colour(28, 30, 40);
constexpr Pixel kShadow = Colour(0, 0, 0);
constexpr Pixel kBorder = Colour(128, 35, 14);
constexpr Pixel kBorderLight = Colour(214, 150, 96);
constexpr Pixel kTitleInk = Colour(250, 232, 200);
constexpr Pixel kLabelInk = Colour(190, 190, 200);
constexpr Pixel kListFill = Colour(12, 14, 20);
constexpr Pixel kListFrame = Colour(90, 92, 110);
constexpr Pixel kEntryInk = Colour(225, 225, 230);
constexpr Pixel kFolderInk = Colour(240, 200, 110);
constexpr Pixel kHighlight = Colour(128, 35, 14);
constexpr Pixel kHighlightIdle = Colour(64, 40, 36);
constexpr Pixel kHintInk = Colour(130, 132, 150);
constexpr Pixel kNoteInk = Colour(255, 140, 100);
constexpr Pixel kButtonFill = Colour(58, 60, 74);
constexpr Pixel kButtonHover = Colour(96, 70, 60);
constexpr Pixel kThumb = Colour(150, 152, 170);
constexpr Pixel kTrackFill = Colour(36, 38, 50);
constexpr Pixel kPointerInk = Colour(255, 255, 255);
constexpr Pixel kPointerEdge = Colour(0, 0, 0);

void FillRect(TPixelCanvas& c, const TRect& r, Pixel p) {
  TRect clip;
  // Clipping to the canvas lets callers pass rectangles that reach past its edges; one wholly
  // outside draws nothing.
  if (!IntersectRect(clip, r, c.Bounds())) return;
  for (int y = clip.Top; y < clip.Bottom; ++y)
    for (int x = clip.Left; x < clip.Right; ++x) c.Set(x, y, p);
}

void FrameRect(TPixelCanvas& c, const TRect& r, Pixel p) {
  FillRect(c, {r.Left, r.Top, r.Right, r.Top + 1}, p);
  FillRect(c, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, p);
  FillRect(c, {r.Left, r.Top, r.Left + 1, r.Bottom}, p);
  FillRect(c, {r.Right - 1, r.Top, r.Right, r.Bottom}, p);
}

// Half brightness on every channel: the game screen stays visible but quiet.
void Dim(TPixelCanvas& c) {
  // The shift halves all channels of the packed pixel at once, and the mask clears the bit that
  // each channel would otherwise hand down to the top of its neighbour. White, 0xFFFF, becomes
  // 0x7BEF.
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) c.Set(x, y, static_cast<Pixel>((c.At(x, y) >> 1) & 0x7BEF));
}

// The text, or as much of its start as fits with "..." after it.
std::string FitHead(std::string_view s, int width) {
  if (TextExtent(s).w <= width) return std::string(s);
  const std::vector<std::size_t> starts = Utf8CharStarts(s);
  // Tries the longest start first, cutting only where a character begins so that no UTF-8 sequence
  // is split. "abcd" is tried as "abc...", "ab...", "a..." and last "..." alone; if even the dots
  // are too wide the result is empty.
  for (std::size_t n = starts.size(); n-- > 0;) {
    std::string t = std::string(s.substr(0, starts[n])) + "...";
    if (TextExtent(t).w <= width) return t;
  }
  return {};
}

// The text, or as much of its end as fits with "..." before it.
std::string FitTail(std::string_view s, int width) {
  if (TextExtent(s).w <= width) return std::string(s);
  // Goes forward, so the first piece that fits is the longest. Start 0 is skipped because the
  // whole text has already proved too wide without the dots. At least one character follows the
  // dots, or the result is empty.
  for (std::size_t start : Utf8CharStarts(s)) {
    if (start == 0) continue;
    std::string t = "..." + std::string(s.substr(start));
    if (TextExtent(t).w <= width) return t;
  }
  return {};
}

void DrawFolderIcon(TPixelCanvas& c, int x, int y) {
  FillRect(c, {x, y + 1, x + 6, y + 3}, kFolderInk);
  FillRect(c, {x, y + 3, x + 14, y + 12}, kFolderInk);
}

void DrawFileIcon(TPixelCanvas& c, int x, int y) {
  FillRect(c, {x + 2, y, x + 12, y + 13}, kEntryInk);
  for (int line = 0; line < 3; ++line) FillRect(c, {x + 4, y + 3 + 3 * line, x + 10, y + 4 + 3 * line}, kListFill);
}

void DrawButton(TPixelCanvas& c, const TRect& r, std::string_view label, bool hover) {
  FillRect(c, r, hover ? kButtonHover : kButtonFill);
  FrameRect(c, r, kBorderLight);
  const TSize size = TextExtent(label);
  DrawText(c, r.Left + (r.Width() - size.w) / 2, r.Top + (r.Height() - size.h) / 2, label, kTitleInk,
           hover ? kButtonHover : kButtonFill);
}

// An arrow pointer: 'X' edge, '#' body.
constexpr std::array<const char*, 17> kPointerShape = {
    "X          ", "XX         ", "X#X        ", "X##X       ", "X###X      ", "X####X     ",
    "X#####X    ", "X######X   ", "X#######X  ", "X########X ", "X#####XXXXX", "X##X##X    ",
    "X#X X##X   ", "XX  X##X   ", "X    X##X  ", "     X##X  ", "      XX   ",
};

void DrawPointer(TPixelCanvas& c, TPoint at) {
  for (int row = 0; row < static_cast<int>(kPointerShape.size()); ++row)
    for (int col = 0; kPointerShape[static_cast<std::size_t>(row)][col]; ++col) {
      const char cell = kPointerShape[static_cast<std::size_t>(row)][col];
      const int x = at.x + col, y = at.y + row;
      // Only the right and bottom edges are tested. The left and top need no test as long as the
      // point is not negative, which the clamping in OnMouseMotion ensures.
      if (cell == ' ' || x >= c.Width() || y >= c.Height()) continue;
      c.Set(x, y, cell == 'X' ? kPointerEdge : kPointerInk);
    }
}

}  // namespace

// --- names, for the map button ---

std::string MapNameFromFileName(std::string_view fileName) {
  const std::vector<std::size_t> starts = Utf8CharStarts(fileName);
  if (starts.size() <= 3) return std::string(fileName);
  // Counts characters, not bytes, and cuts at the start of the fourth from the end: "Arena.hmf"
  // has nine, starts[5] is 5, and "Arena" remains. What the four characters are is not checked,
  // and a name of exactly four gives an empty string.
  return std::string(fileName.substr(0, starts[starts.size() - 4]));
}

// --- the dialog ---

MapChooser::MapChooser(const std::string& folder, std::string_view current, Language language)
    : pointer_{(kPanel.Left + kPanel.Right) / 2, (kPanel.Top + kPanel.Bottom) / 2}, language_(language) {
  Load(folder, current);
}

// Replaces the folder, the list, the scroll position and the highlight together. The typed name,
// the note and the pointer are left alone, so a caller that wants them cleared does it itself.
void MapChooser::Load(const std::string& folder, std::string_view select) {
  fs::path p(folder);
  std::error_code ec;
  if (fs::path absolute = fs::absolute(p, ec); !ec) p = std::move(absolute);
  p = p.lexically_normal();
  // A trailing separator leaves the path without a file name, and parent_path would then only
  // strip the separator: ".." from "/games/Maps/" would lead to "/games/Maps" again. Dropping it
  // here keeps OpenFolder's step upwards a real one. A root has no relative path and stays as it
  // is.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  folder_ = p.string();
  entries_ = ListFolder(p);
  top_ = 0;
  // Select returns early on an empty list, so -1 must be set here or an index from the previous
  // folder would survive.
  selected_ = -1;
  int choice = 0;
  const auto firstFile =
      std::find_if(entries_.begin(), entries_.end(), [](const ChooserEntry& e) { return !e.folder; });
  if (firstFile != entries_.end()) choice = static_cast<int>(firstFile - entries_.begin());
  // The highlight goes to the wanted name if it is listed, else to the first map, else to row 0.
  // Folders are matched too, which is how going up lands on the folder just left.
  if (!select.empty())
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (SameNameIgnoringCase(entries_[i].name, select)) {
        choice = static_cast<int>(i);
        break;
      }
  Select(choice);
}

void MapChooser::Select(int index) {
  const int count = static_cast<int>(entries_.size());
  if (count == 0) return;
  // Callers may overshoot: PageUp from row 3 asks for -9 and gets 0.
  selected_ = std::clamp(index, 0, count - 1);
  if (selected_ < top_) top_ = selected_;
  // Scrolls just far enough to show the row: with top_ at 0, choosing row 15 sets top_ to 4, and
  // rows 4 to 15 are in view.
  if (selected_ >= top_ + kVisibleRows) top_ = selected_ - kVisibleRows + 1;
  top_ = std::clamp(top_, 0, std::max(0, count - kVisibleRows));
}

void MapChooser::OpenFolder(const std::string& name) {
  const fs::path here(folder_);
  if (name == "..")
    Load(here.parent_path().string(), here.filename().string());  // back on the folder we left
  else
    Load((here / name).string(), {});
}

// A typed name wins over the highlight. A folder is opened and the dialog goes on; a path to a
// file goes through Take, which may still refuse it.
void MapChooser::Confirm() {
  if (!typed_.empty()) {
    const fs::path typed(HostPath(typed_));
    fs::path full = typed.is_absolute() ? typed : fs::path(folder_) / typed;
    std::error_code ec;
    // Tested before the extension is added, so a typed folder name, or "..", opens that folder. A
    // path that does not exist or cannot be examined answers false and is treated as a file name.
    if (fs::is_directory(full, ec)) {
      // Cleared so that the next Enter acts on the highlight in the new folder instead of the same
      // text again.
      typed_.clear();
      Load(full.string(), {});
      return;
    }
    // Maps are listed without thinking of their extension, so a name typed
    // without one means the map file of that name.
    if (!full.has_extension()) full += ".hmf";
    // The name need not exist: the map button decides what it is worth.
    Take(full.string());
    return;
  }
  // Nothing typed and an empty list: Enter does nothing and the dialog stays open.
  if (selected_ < 0) return;
  const ChooserEntry e = entries_[static_cast<std::size_t>(selected_)];  // a copy: opening replaces the list
  if (e.folder)
    OpenFolder(e.name);
  else
    Take((fs::path(folder_) / e.name).string());
}

void MapChooser::Take(const std::string& path) {
  // On a refusal the dialog stays open with typed_ untouched, so the name can be corrected.
  // Without a refusal function every path is accepted.
  if (refuse_) {
    if (std::optional<std::string> why = refuse_(path)) {
      note_ = std::move(*why);
      return;
    }
  }
  Finish(path);
}

void MapChooser::Finish(std::optional<std::string> answer) {
  // The first outcome stands; a later answer or cancel cannot replace it.
  if (finished_) return;
  finished_ = true;
  answer_ = std::move(answer);
}

// Goes straight to Finish and does not ask refuse_, so whoever receives the answer has to check it
// again, as ChooseMap does with StoredFileName.
void MapChooser::AnswerWith(std::optional<std::string> answer) { Finish(std::move(answer)); }

void MapChooser::OnKeyDown(std::uint16_t key, TShiftState) {
  if (finished_) return;
  // Enter leaves the note alone, since Take writes a new one if the answer is refused again.
  if (key != VK_RETURN) note_.clear();
  const int count = static_cast<int>(entries_.size());
  // Confirm prefers typed text, so moving the highlight must drop it; otherwise Enter would take
  // the old text and not the row just chosen.
  auto move = [&](int to) {
    typed_.clear();
    Select(to);
  };
  switch (key) {
    case VK_ESCAPE: Finish(std::nullopt); break;
    case VK_RETURN: Confirm(); break;
    case VK_BACK:
      // Erases from the start of the last character to the end, so a two-byte letter goes as a
      // whole. The test for empty text is needed because back() on an empty list of starts is
      // undefined.
      if (!typed_.empty()) typed_.erase(Utf8CharStarts(typed_).back());
      break;
    case VK_UP: move(selected_ - 1); break;
    case VK_DOWN: move(selected_ + 1); break;
    case VK_PRIOR: move(selected_ - kVisibleRows); break;
    case VK_NEXT: move(selected_ + kVisibleRows); break;
    case VK_HOME: move(0); break;
    case VK_END: move(count - 1); break;
    default: break;  // letters arrive as text
  }
}

void MapChooser::OnTextInput(const std::string& text) {
  if (finished_) return;
  note_.clear();
  // A limit in bytes, not characters: 255 bytes hold 127 two-byte letters.
  constexpr std::size_t kMaxName = 255;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8CharLength(text, i);
    const auto b = static_cast<unsigned char>(text[i]);
    // Control characters and DEL are dropped. Testing the first byte is enough, as the later bytes
    // of a UTF-8 character are 0x80 or above. A character that would pass the limit is left out
    // whole, never cut.
    if (b >= 0x20 && b != 0x7F && typed_.size() + n <= kMaxName) typed_.append(text, i, n);
    i += n;
  }
}

void MapChooser::OnMouseMotion(int dx, int dy) {
  if (finished_) return;
  // Twice the motion, as the menu's pointer moves.
  const long long x = pointer_.x + 2LL * dx, y = pointer_.y + 2LL * dy;
  // The sum is made in long long so that a huge motion cannot overflow, and it is narrowed only
  // after clamping to the last column, 639, or the last row, 479.
  pointer_.x = static_cast<int>(std::clamp(x, 0LL, 639LL));
  pointer_.y = static_cast<int>(std::clamp(y, 0LL, 479LL));
}

MapChooser::Target MapChooser::TargetAt(TPoint p, int& row) const {
  // row is an index into entries_, not a place on the screen, and stays -1 for every target but
  // Row. The scroll track counts as None here; OnMouseButton tests for it separately on a press.
  row = -1;
  for (int i = top_; i < top_ + kVisibleRows && i < static_cast<int>(entries_.size()); ++i)
    if (RowRect(i).Contains(p)) {
      row = i;
      return Target::Row;
    }
  if (kOpenButton.Contains(p)) return Target::Open;
  if (kCancelButton.Contains(p)) return Target::Cancel;
  return Target::None;
}

void MapChooser::OnMouseButton(int button, bool down) {
  constexpr int kLeftButton = 1;
  if (finished_ || button != kLeftButton) return;
  int row = -1;
  const Target target = TargetAt(pointer_, row);
  if (down) {
    // A press only records the target and moves the highlight; opening, confirming and cancelling
    // wait for the release.
    pressed_ = target;
    pressedRow_ = row;
    if (target == Target::Row) {
      typed_.clear();
      note_.clear();
      // The row is already in view, so Select does not scroll, and a release on the same spot
      // finds the same row.
      Select(row);
    } else if (kTrack.Contains(pointer_) && static_cast<int>(entries_.size()) > kVisibleRows) {
      // A click on the track pages the view towards it.
      const int count = static_cast<int>(entries_.size());
      const int middle = (kTrack.Top + kTrack.Bottom) / 2;
      // Only the view moves; the highlight may go out of sight until the next Select brings it
      // back. With 20 entries and top_ at 0, a click below the middle asks for 12 and gets 8, the
      // last full page. The test for more than kVisibleRows entries keeps the upper bound above 0.
      top_ = std::clamp(top_ + (pointer_.y < middle ? -kVisibleRows : kVisibleRows), 0, count - kVisibleRows);
    }
    return;
  }
  // A release completes what was pressed on the same spot; a release
  // without a press here (the button that opened us) does nothing.
  const Target pressed = pressed_;
  const int pressedRow = pressedRow_;
  // Forgotten before anything is done, so each press can complete at most once.
  pressed_ = Target::None;
  pressedRow_ = -1;
  // The row is compared as well as the target: pressing one entry and letting go over another
  // opens neither.
  if (pressed == Target::None || pressed != target || pressedRow != row) return;
  switch (target) {
    case Target::Row: {
      // A copy, because OpenFolder reloads entries_ and a reference into the old list would
      // dangle.
      const ChooserEntry e = entries_[static_cast<std::size_t>(row)];
      if (e.folder)
        OpenFolder(e.name);
      else
        Take((fs::path(folder_) / e.name).string());
      break;
    }
    case Target::Open: Confirm(); break;
    case Target::Cancel: Finish(std::nullopt); break;
    case Target::None: break;
  }
}

TRect MapChooser::RowRect(int index) const {
  // TargetAt, Draw and outside callers share this geometry, so what is drawn and what is clicked
  // agree. With top_ at 3, row 5 starts at 102 + 2 * 20 = 142.
  if (index < top_ || index >= top_ + kVisibleRows || index >= static_cast<int>(entries_.size())) return {};
  const int y = kRowsTop + (index - top_) * kRowHeight;
  return {kRowsLeft, y, kRowsRight, y + kRowHeight};
}

TRect MapChooser::OpenButtonRect() const { return kOpenButton; }
TRect MapChooser::CancelButtonRect() const { return kCancelButton; }
TRect MapChooser::ScrollTrackRect() const { return kTrack; }

const std::optional<TPixelCanvas>& MapChooser::Preview() {
  std::string path;
  if (!previewGameDir_.empty() && selected_ >= 0 && !entries_[static_cast<std::size_t>(selected_)].folder)
    path = (fs::path(folder_) / entries_[static_cast<std::size_t>(selected_)].name).string();
  if (path != previewOf_ || (path.empty() && preview_)) {
    // Remembered before the picture is made, so a map that gives none is not tried again on every
    // Draw. The cache goes by path alone: a file changed on disk under the same path keeps its old
    // picture until the highlight has moved away and back.
    previewOf_ = path;
    preview_.reset();
    if (!path.empty())
      preview_ = RenderMapPreview(previewGameDir_, path, kPreviewRect.Width(), kPreviewRect.Height());
  }
  return preview_;
}

void MapChooser::Draw(TPixelCanvas& page, std::uint32_t tick) {
  // Halves whatever the page holds, so the page must carry a fresh game screen at each call;
  // drawing over the previous result would darken it further. Later steps paint over earlier ones,
  // so their order matters.
  Dim(page);
  FillRect(page, {kPanel.Left + 6, kPanel.Top + 6, kPanel.Right + 6, kPanel.Bottom + 6}, kShadow);
  FillRect(page, kPanel, kPanelFill);
  FrameRect(page, kPanel, kBorder);
  FrameRect(page, {kPanel.Left + 1, kPanel.Top + 1, kPanel.Right - 1, kPanel.Bottom - 1}, kBorderLight);

  FillRect(page, kTitleBar, kBorder);
  DrawText(page, kTitleBar.Left + 8, kTitleBar.Top + 3, Say(language_, Txt::ChooserTitle), kTitleInk, kBorder);

  const std::string folderLabel(Say(language_, Txt::ChooserFolder));
  const int labelWidth = TextExtent(folderLabel).w;
  DrawText(page, kFolderLine.x, kFolderLine.y, folderLabel, kLabelInk, kPanelFill);
  DrawText(page, kFolderLine.x + labelWidth, kFolderLine.y,
           FitTail(folder_, kListBox.Right - kFolderLine.x - labelWidth), kEntryInk, kPanelFill);

  FillRect(page, kListBox, kListFill);
  FrameRect(page, kListBox, kListFrame);
  const bool previews = !previewGameDir_.empty();
  // Names start 26 pixels into the row, and the 30 taken off leaves a small gap at the end. The
  // width is 372 - 8 - 93 - 30 = 241 with previews and 533 - 93 - 30 = 410 without.
  const int textWidth = (previews ? kPreviewRect.Left - 8 : kRowsRight) - kRowsLeft - 30;
  for (int i = top_; i < top_ + kVisibleRows && i < static_cast<int>(entries_.size()); ++i) {
    const TRect r = RowRect(i);
    const ChooserEntry& e = entries_[static_cast<std::size_t>(i)];
    // The highlight fades while a name is typed, showing that Enter will take the text and not
    // this row.
    const Pixel fill = i != selected_ ? kListFill : typed_.empty() ? kHighlight : kHighlightIdle;
    FillRect(page, r, fill);
    if (e.folder)
      DrawFolderIcon(page, r.Left + 6, r.Top + 4);
    else
      DrawFileIcon(page, r.Left + 6, r.Top + 3);
    DrawText(page, r.Left + 26, r.Top + 2, FitHead(e.name, textWidth), e.folder ? kFolderInk : kEntryInk, fill);
  }
  const bool anyMap = std::any_of(entries_.begin(), entries_.end(), [](const ChooserEntry& e) { return !e.folder; });
  // The number of rows in use, so the "no maps" line goes on the first free one. When folders fill
  // the whole view there is no room and it is left out.
  const int shown = std::min(kVisibleRows, static_cast<int>(entries_.size()) - top_);
  if (!anyMap && shown < kVisibleRows)
    DrawText(page, kRowsLeft + 26, kRowsTop + shown * kRowHeight + 2, Say(language_, Txt::ChooserEmpty), kHintInk, kListFill);

  if (previews) {
    const TRect frame{kPreviewRect.Left - 1, kPreviewRect.Top - 1, kPreviewRect.Right + 1, kPreviewRect.Bottom + 1};
    // Painted after the rows, because a row's highlight runs the full width beneath the picture.
    FillRect(page, frame, kListFrame);
    FillRect(page, kPreviewRect, kListFill);
    if (const std::optional<TPixelCanvas>& picture = Preview()) {
      for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x) page.Set(kPreviewRect.Left + x, kPreviewRect.Top + y, picture->At(x, y));
    } else {
      const std::string none(Say(language_, Txt::ChooserNoPicture));
      DrawText(page, kPreviewRect.Left + (kPreviewRect.Width() - TextExtent(none).w) / 2, kPreviewRect.Top + 46, none,
               kHintInk, kListFill);
    }
  }

  FillRect(page, kTrack, kTrackFill);
  const int count = static_cast<int>(entries_.size());
  if (count > kVisibleRows) {
    const int trackHeight = kTrack.Height();
    // The thumb's share of the track is the visible share of the list, but at least 12 pixels.
    // With 24 entries it is 242 * 12 / 24 = 121 high, and at the last position, top_ 12, it starts
    // 121 down and ends exactly at the track's bottom. The outer test also keeps the divisor from
    // being 0.
    const int thumbHeight = std::max(12, trackHeight * kVisibleRows / count);
    const int thumbTop = kTrack.Top + (trackHeight - thumbHeight) * top_ / (count - kVisibleRows);
    FillRect(page, {kTrack.Left + 2, thumbTop, kTrack.Right - 2, thumbTop + thumbHeight}, kThumb);
  }

  DrawText(page, kNameLabel.x, kNameLabel.y, Say(language_, Txt::ChooserFileName), kLabelInk, kPanelFill);
  FillRect(page, kNameField, kListFill);
  FrameRect(page, kNameField, typed_.empty() ? kListFrame : kBorderLight);
  // Keeps the end of a long name in view, since that is where typing and Backspace work and where
  // the caret stands.
  const std::string shownName = FitTail(typed_, kNameField.Width() - 12);
  DrawText(page, kNameField.Left + 4, kNameField.Top + 3, shownName, kEntryInk, kListFill);
  // The caret shows for 500 ticks and is hidden for the next 500.
  if ((tick / 500) % 2 == 0) {
    const int caretX = kNameField.Left + 4 + TextExtent(shownName).w + 1;
    FillRect(page, {caretX, kNameField.Top + 4, caretX + 1, kNameField.Bottom - 4}, kEntryInk);
  }

  // A refused answer's note takes the hint's place until the name changes.
  const std::string hint =
      FitHead(note_.empty() ? std::string(Say(language_, Txt::ChooserHint)) : note_, kOpenButton.Left - kHint.x - 8);
  DrawText(page, kHint.x, kHint.y, hint, note_.empty() ? kHintInk : kNoteInk, kPanelFill);
  DrawButton(page, kOpenButton, Say(language_, Txt::ChooserOpen), kOpenButton.Contains(pointer_));
  DrawButton(page, kCancelButton, Say(language_, Txt::ChooserCancel), kCancelButton.Contains(pointer_));

  // Drawn last so that nothing in the dialog covers it.
  DrawPointer(page, pointer_);
}

}  // namespace hk
