/*
 * Runs a list of recorded games: it reads a folder on opening, keeps the highlight, the scroll
 * position and a pending delete question, and paints them at fixed page coordinates. Pointer
 * clicks on buttons and double clicks on rows become key presses, so mouse and keyboard share the
 * state changes in one key handler. That handler reports when to go back or to play, and the
 * selected path then names the file. Drawing changes no state and takes its rectangles from the
 * functions used for hit testing.
 */
#include "app/replay_browser.h"

#include <algorithm>
#include <cstdio>

#include "app/overlay_drawing.h"
#include "app/screen_parts.h"
#include "runtime/input/key_codes.h"
#include "runtime/utf8.h"
#include "runtime/video/text.h"

namespace hk {
namespace {

// Eight rows of 42 from 78 end at 414, just above the buttons at 418; changing the row height or
// count means moving what lies below.
constexpr int kListTop = 78;
constexpr int kRowHeight = 42;
constexpr int kLeft = 24, kRight = 616;
// The buttons under the list, the line said and the keys' help.
constexpr int kButtonsTop = 418, kButtonHeight = 24;
constexpr int kMessageY = 444;
constexpr int kHintY = 462;
// The menu screens' light inks on black and on the highlight's blue plate,
// each at least 5:1 against what it is drawn on (the label's blue-grey only
// on black); the players' lighter than their choppers' for the blue plate.
using screen::kBlack;
using screen::kLabel;
using screen::kLit;
using screen::kLitFill;
using screen::kRim;
constexpr Pixel kPlate = screen::kNavy;
constexpr Pixel kInk = screen::kValue;
constexpr Pixel kWarn = PixelFromRgb(255, 160, 130);
constexpr Pixel kPlayerInk[2] = {PixelFromRgb(110, 220, 120), PixelFromRgb(255, 160, 150)};

std::string Date(std::time_t when) {
  // localtime_r fills this local struct rather than a static one shared between threads.
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
  return text;
}

std::string Length(std::uint32_t ms) {
  // Rounds to the nearest second: 59499 ms shows as 0:59 and 59500 ms as 1:00. Minutes are not
  // carried into hours, so 3725000 ms reads 62:05.
  const std::uint32_t s = (ms + 500) / 1000;
  char text[24];
  std::snprintf(text, sizeof text, "%u:%02u", s / 60, s % 60);
  return text;
}

std::string Who(const ReplayPlayer& p, Language lang) {
  constexpr Txt kLevels[] = {Txt::LevelEasyWord, Txt::LevelNormalWord, Txt::LevelHardWord};
  switch (p.seat) {
    case ReplaySeat::Person: return std::string(Say(lang, Txt::SeatPerson));
    // Levels above 2 take the last word, which keeps the index inside the table.
    case ReplaySeat::Computer: return Say(lang, Txt::SeatComputer, {Say(lang, kLevels[std::min<int>(p.level, 2)])});
    case ReplaySeat::OnlineHost: return std::string(Say(lang, Txt::ReplayOnlineHost));
    case ReplaySeat::OnlineGuest: return std::string(Say(lang, Txt::ReplayOnlineGuest));
    // Leaves the switch rather than returning, so a seat value outside the enum also ends at the
    // unknown player's text.
    case ReplaySeat::Unknown: break;
  }
  return std::string(Say(lang, Txt::ReplayUnknownPlayer));
}

}  // namespace

// `row` counts from the top of the visible part, not from the start of the list. Row 0 spans y 75
// to 115 and row 1 starts at 117, so a click in the two pixels between them hits neither.
TRect ReplayBrowser::RowRect(int row) {
  const int y = kListTop + row * kRowHeight;
  return {kLeft - 6, y - 3, kRight + 6, y + kRowHeight - 5};
}

TRect ReplayBrowser::ButtonRect(Button button) {
  switch (button) {
    // The three list buttons are 130 wide with gaps of 16, centred together on 320; the two
    // answers below are 120 wide with a gap of 20, around the same centre.
    case Button::Watch: return {109, kButtonsTop, 239, kButtonsTop + kButtonHeight};
    case Button::Delete: return {255, kButtonsTop, 385, kButtonsTop + kButtonHeight};
    case Button::Back: return {401, kButtonsTop, 531, kButtonsTop + kButtonHeight};
    case Button::Confirm: return {190, 236, 310, 260};
    case Button::Cancel: return {330, 236, 450, 260};
    case Button::None: break;
  }
  return {};
}

void ReplayBrowser::Open(const std::string& folder, Language language) {
  folder_ = folder;
  lang_ = language;
  lit_ = armed_ = Button::None;
  // With no row remembered, the old click time needs no reset.
  clickedRow_ = -1;
  entries_ = ListReplays(folder);
  selected_ = 0;
  top_ = 0;
  askingDelete_ = false;
  message_.clear();
}

std::string ReplayBrowser::SelectedPath() const {
  // An empty list still has selected_ at 0, which would index past its end.
  if (entries_.empty()) return {};
  return folder_ + "/" + entries_[static_cast<std::size_t>(selected_)].name;
}

ReplayBrowser::Action ReplayBrowser::PointerDown(const Pointer& p, std::uint32_t now) {
  // The action runs first because it may open or close the question, and the lighting below must
  // go by the buttons shown afterwards.
  const Action action = PointerAction(p, now);
  // Lit is the button under the pointer, of those shown now.
  constexpr Button kListButtons[] = {Button::Watch, Button::Delete, Button::Back};
  constexpr Button kQuestionButtons[] = {Button::Confirm, Button::Cancel};
  lit_ = Button::None;
  if (askingDelete_) {
    for (const Button b : kQuestionButtons)
      if (Inside(ButtonRect(b), p)) lit_ = b;
  } else {
    for (const Button b : kListButtons)
      if (Inside(ButtonRect(b), p)) lit_ = b;
  }
  return action;
}

bool ReplayBrowser::Inside(const TRect& r, const Pointer& p) {
  // Right and bottom edges lie outside, so rectangles that touch never both claim a point.
  return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom;
}

ReplayBrowser::Action ReplayBrowser::PointerAction(const Pointer& p, std::uint32_t now) {
  if (p.backClicked) {
    armed_ = Button::None;
    // Over the question either key would count as a no; over the list Backspace leaves the screen.
    return KeyDown(askingDelete_ ? VK_ESCAPE : VK_BACK);
  }
  // A button acts when the button is let go over it, as it went down: the
  // menu under the list never hears a button still held.
  if (p.released && armed_ != Button::None) {
    const Button b = armed_;
    // Disarmed before the position is tested, so letting go elsewhere cancels the press.
    armed_ = Button::None;
    if (!Inside(ButtonRect(b), p)) return Action::None;
    switch (b) {
      case Button::Watch:
      // Both buttons send Enter, and KeyDown gives it its meaning by whether the question is open.
      case Button::Confirm: return KeyDown(VK_RETURN);
      case Button::Delete: return KeyDown(VK_DELETE);
      case Button::Back:
      case Button::Cancel: return KeyDown(VK_ESCAPE);
      case Button::None: break;
    }
    return Action::None;
  }
  // While the question is open, the wheel and the rows are out of reach: this branch returns on
  // each path.
  if (askingDelete_) {
    if (!p.clicked) return Action::None;
    for (const Button b : {Button::Confirm, Button::Cancel})
      if (Inside(ButtonRect(b), p)) {
        armed_ = b;
        return Action::None;
      }
    // As over the menu's question, a click beside the answers is a no.
    return KeyDown(VK_ESCAPE);
  }
  const int count = static_cast<int>(entries_.size());
  // An empty list must not get here, as the highlight's upper bound would fall below its lower
  // one.
  if (p.wheel != 0 && count > 0) {
    // A wheel value of 240 is two notches; 40 divides to 0 and is raised to one step, so finely
    // stepped wheels still scroll.
    const int notches = p.wheel / 120 != 0 ? p.wheel / 120 : (p.wheel > 0 ? 1 : -1);
    // With 20 entries top_ runs from 0 to 12, so the last page stays full; with eight or fewer it
    // stays at 0.
    top_ = std::clamp(top_ - notches, 0, std::max(0, count - kRows));
    // The highlight stays on the rows shown, where the keys go on from.
    selected_ = std::clamp(selected_, top_, std::min(count, top_ + kRows) - 1);
  }
  if (!p.clicked) return Action::None;
  for (const Button b : {Button::Watch, Button::Delete, Button::Back})
    if (Inside(ButtonRect(b), p)) {
      armed_ = b;
      return Action::None;
    }
  // Stops at the last entry, so the blank space under a short list selects nothing.
  for (int row = 0; row < kRows && top_ + row < count; ++row) {
    if (!Inside(RowRect(row), p)) continue;
    const int index = top_ + row;
    // Compares list indices, so scrolling between the clicks cannot pair two different replays.
    // The unsigned difference survives the clock's wrap: from 4294967200 to 100 is 196 ms.
    const bool again = index == clickedRow_ && now - clickedAt_ <= kDoubleClickMs;
    message_.clear();
    selected_ = index;
    // Forgotten after a double click, so a third click starts a new pair.
    clickedRow_ = again ? -1 : index;
    clickedAt_ = now;
    return again ? KeyDown(VK_RETURN) : Action::None;
  }
  return Action::None;
}

ReplayBrowser::Action ReplayBrowser::KeyDown(std::uint16_t key) {
  message_.clear();
  // A key between two clicks breaks the pair.
  clickedRow_ = -1;
  if (askingDelete_) {
    // The question closes whatever the key; Enter and Y delete, and the rest count as a no.
    askingDelete_ = false;
    if (key != VK_RETURN && key != 'Y') return Action::None;
    std::string why;
    // The entry leaves the list only once its file is removed; on failure the list and highlight
    // stay and the reason is shown.
    if (!RemoveReplay(folder_, entries_[static_cast<std::size_t>(selected_)].name, why)) {
      message_ = Say(lang_, Txt::ReplayCannotDelete, {Printable(why, 60)});
      return Action::None;
    }
    entries_.erase(entries_.begin() + selected_);
    // The index stays put, so the highlight lands on the entry that moved up. Deleting the last of
    // five moves it from 4 to 3, and deleting a sole entry leaves it at 0.
    selected_ = std::min(selected_, std::max(0, static_cast<int>(entries_.size()) - 1));
    top_ = std::min(top_, selected_);
    return Action::None;
  }
  const int count = static_cast<int>(entries_.size());
  switch (key) {
    case VK_ESCAPE:
    case VK_BACK: return Action::Back;
    case VK_UP: selected_ = std::max(0, selected_ - 1); break;
    // The inner max holds the highlight at 0 when the list is empty, where count - 1 would be -1.
    case VK_DOWN: selected_ = std::min(std::max(0, count - 1), selected_ + 1); break;
    case VK_PRIOR: selected_ = std::max(0, selected_ - kRows); break;
    case VK_NEXT: selected_ = std::min(std::max(0, count - 1), selected_ + kRows); break;
    case VK_HOME: selected_ = 0; break;
    case VK_END: selected_ = std::max(0, count - 1); break;
    case VK_DELETE:
      if (count > 0) askingDelete_ = true;
      return Action::None;
    case VK_RETURN:
    case VK_SPACE:
      if (count == 0) return Action::None;
      // A damaged replay can be highlighted and deleted, but Enter answers with a message instead
      // of Play.
      if (entries_[static_cast<std::size_t>(selected_)].damaged) {
        message_ = Say(lang_, Txt::ReplayCannotPlay);
        return Action::None;
      }
      return Action::Play;
    default: return Action::None;
  }
  // Scrolls just far enough to show the highlight: with top_ at 0, moving to entry 8 makes top_ 1.
  if (selected_ < top_) top_ = selected_;
  if (selected_ >= top_ + kRows) top_ = selected_ - kRows + 1;
  return Action::None;
}

void ReplayBrowser::DrawEntry(TPixelCanvas& page, const ReplayEntry& e, int y, bool lit) const {
  // Text is drawn on a box of its own background, so this must match the plate beneath or black
  // blocks would show in a lit row.
  const Pixel under = lit ? kLitFill : kBlack;
  const Pixel secondary = lit ? kInk : kLabel;
  if (lit) {
    // The row is worked back from y: 162 gives (162 - 78) / 42 = 2. So y has to be a row's exact
    // text top.
    FillCanvasRect(page, RowRect((y - kListTop) / kRowHeight), kLitFill);
    FillCanvasRect(page, {kLeft - 6, y - 3, kLeft - 4, y + kRowHeight - 5}, kRim);
  }
  DrawScreenText(page, kLeft, y, Date(e.when), lit ? kLit : kInk, under);
  // A damaged entry returns before its summary is read, showing the file name in place of the map.
  if (e.damaged) {
    DrawScreenText(page, kLeft + 150, y, Printable(e.name, 48), secondary, under);
    DrawScreenText(page, kLeft, y + 18, "× " + std::string(Say(lang_, Txt::ReplayDamaged)), kWarn, under);
    return;
  }
  const ReplaySummary& s = e.summary;
  DrawScreenText(page, kLeft + 150, y, Printable(s.mapName, 24), lit ? kLit : kInk, under);
  const std::string score =
      s.resultKnown ? std::to_string(s.finalWins[0]) + " : " + std::to_string(s.finalWins[1]) : std::string(Say(lang_, Txt::ReplayNoScore));
  DrawScreenText(page, kRight - 150, y, score, lit ? kLit : kInk, under);
  const std::string length = s.lengthKnown ? Length(s.lengthMs) : std::string(Say(lang_, Txt::ReplayNoLength));
  // Set back by its own width, so lengths line up on the right edge.
  DrawScreenText(page, kRight - TextExtent(length).w, y, length, secondary, under);
  const std::string first = Who(s.players[0], lang_);
  const std::string_view versus = Say(lang_, Txt::ReplayVersus);
  int x = kLeft + 16;
  DrawScreenText(page, x, y + 18, first, kPlayerInk[0], under);
  // Each piece starts 10 pixels after the measured end of the one before, since names and words
  // vary in width with the language.
  x += TextExtent(first).w + 10;
  DrawScreenText(page, x, y + 18, versus, secondary, under);
  x += TextExtent(versus).w + 10;
  DrawScreenText(page, x, y + 18, Who(s.players[1], lang_), kPlayerInk[1], under);
}

void ReplayBrowser::Draw(TPixelCanvas& page) const {
  // The whole page is repainted, so nothing of the previous screen has to be cleared elsewhere.
  FillCanvasRect(page, {0, 0, page.Width(), page.Height()}, kBlack);
  DrawLargeTextCentered(page, 320, 14, Say(lang_, Txt::ReplaysTitle), 3, kLit);
  FillCanvasRect(page, {kLeft, 66, kRight, 67}, kLabel);
  // An empty folder name gets its own text, apart from that for a folder without replays.
  if (entries_.empty()) DrawTextCentered(page, 320, 200, Say(lang_, folder_.empty() ? Txt::ReplaysNoFolder : Txt::ReplaysEmpty), kInk, kBlack);
  const int count = static_cast<int>(entries_.size());
  for (int i = top_; i < count && i < top_ + kRows; ++i)
    DrawEntry(page, entries_[static_cast<std::size_t>(i)], kListTop + (i - top_) * kRowHeight, i == selected_);
  // Counts the entries below the visible part: 20 in all with top_ at 5 leaves 7.
  if (top_ + kRows < count)
    DrawScreenText(page, kRight - 80, kListTop + kRows * kRowHeight - 6,
                   Say(lang_, Txt::ReplaysMore, {std::to_string(count - top_ - kRows)}), kLabel, kBlack);
  screen::Plate(page, ButtonRect(Button::Watch), Say(lang_, Txt::ReplayWatchButton), lit_ == Button::Watch);
  screen::Plate(page, ButtonRect(Button::Delete), Say(lang_, Txt::ReplayDeleteButton), lit_ == Button::Delete);
  screen::Plate(page, ButtonRect(Button::Back), Say(lang_, Txt::Back), lit_ == Button::Back);
  if (!message_.empty()) DrawTextCentered(page, 320, kMessageY, message_, kWarn, kBlack);
  DrawTextCentered(page, 320, kHintY, Say(lang_, Txt::ReplaysHint), kLabel, kBlack);
  // Comes last, since the darkening must dim the finished list but not the question's own box. The
  // index below is valid because the question opens only on a non-empty list.
  if (askingDelete_) {
    DarkenCanvas(page);
    FillCanvasRect(page, {100, 160, 540, 300}, kPlate);
    DrawLargeTextCentered(page, 320, 176, Say(lang_, Txt::ReplayAskDelete), 2, kInk);
    DrawTextCentered(page, 320, 214, Printable(entries_[static_cast<std::size_t>(selected_)].name, 60), kLabel, kPlate);
    screen::Plate(page, ButtonRect(Button::Confirm), Say(lang_, Txt::ReplayDeleteButton), lit_ == Button::Confirm);
    screen::Plate(page, ButtonRect(Button::Cancel), Say(lang_, Txt::Cancel), lit_ == Button::Cancel);
    DrawTextCentered(page, 320, 272, Say(lang_, Txt::ReplayAskDeleteKeys), kInk, kPlate);
  }
}

}  // namespace hk
