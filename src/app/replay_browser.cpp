#include "app/replay_browser.h"

#include <algorithm>
#include <cstdio>

#include "app/overlay_drawing.h"
#include "app/replay_texts.h"
#include "app/screen_parts.h"
#include "runtime/input/key_codes.h"
#include "runtime/utf8.h"
#include "runtime/video/text.h"

namespace hk {
namespace {

constexpr int kListTop = 78;
constexpr int kRowHeight = 42;
constexpr int kRows = 8;
constexpr int kLeft = 24, kRight = 616;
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
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
  return text;
}

std::string Length(std::uint32_t ms) {
  const std::uint32_t s = (ms + 500) / 1000;
  char text[24];
  std::snprintf(text, sizeof text, "%u:%02u", s / 60, s % 60);
  return text;
}

std::string Who(const ReplayPlayer& p) {
  const ReplayTexts& t = ReplayScreenTexts();
  switch (p.seat) {
    case ReplaySeat::Person: return t.person;
    case ReplaySeat::Computer: return std::string(t.computer) + " (" + t.levels[std::min<int>(p.level, 2)] + ")";
    case ReplaySeat::OnlineHost: return t.onlineHost;
    case ReplaySeat::OnlineGuest: return t.onlineGuest;
    case ReplaySeat::Unknown: break;
  }
  return t.unknownPlayer;
}

}  // namespace

void ReplayBrowser::Open(const std::string& folder) {
  folder_ = folder;
  entries_ = ListReplays(folder);
  selected_ = 0;
  top_ = 0;
  askingDelete_ = false;
  message_.clear();
}

std::string ReplayBrowser::SelectedPath() const {
  if (entries_.empty()) return {};
  return folder_ + "/" + entries_[static_cast<std::size_t>(selected_)].name;
}

ReplayBrowser::Action ReplayBrowser::KeyDown(std::uint16_t key) {
  message_.clear();
  if (askingDelete_) {
    askingDelete_ = false;
    if (key != VK_RETURN && key != 'Y') return Action::None;
    std::string why;
    if (!RemoveReplay(folder_, entries_[static_cast<std::size_t>(selected_)].name, why)) {
      message_ = std::string(ReplayScreenTexts().cannotDelete) + ": " + Printable(why, 60);
      return Action::None;
    }
    entries_.erase(entries_.begin() + selected_);
    selected_ = std::min(selected_, std::max(0, static_cast<int>(entries_.size()) - 1));
    top_ = std::min(top_, selected_);
    return Action::None;
  }
  const int count = static_cast<int>(entries_.size());
  switch (key) {
    case VK_ESCAPE:
    case VK_BACK: return Action::Back;
    case VK_UP: selected_ = std::max(0, selected_ - 1); break;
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
      if (entries_[static_cast<std::size_t>(selected_)].damaged) {
        message_ = ReplayScreenTexts().cannotPlay;
        return Action::None;
      }
      return Action::Play;
    default: return Action::None;
  }
  if (selected_ < top_) top_ = selected_;
  if (selected_ >= top_ + kRows) top_ = selected_ - kRows + 1;
  return Action::None;
}

void ReplayBrowser::DrawEntry(TPixelCanvas& page, const ReplayEntry& e, int y, bool lit) const {
  const ReplayTexts& t = ReplayScreenTexts();
  const Pixel under = lit ? kLitFill : kBlack;
  const Pixel secondary = lit ? kInk : kLabel;
  if (lit) {
    FillCanvasRect(page, {kLeft - 6, y - 3, kRight + 6, y + kRowHeight - 5}, kLitFill);
    FillCanvasRect(page, {kLeft - 6, y - 3, kLeft - 4, y + kRowHeight - 5}, kRim);
  }
  DrawScreenText(page, kLeft, y, Date(e.when), lit ? kLit : kInk, under);
  if (e.damaged) {
    DrawScreenText(page, kLeft + 150, y, Printable(e.name, 48), secondary, under);
    DrawScreenText(page, kLeft, y + 18, std::string("× ") + t.damaged, kWarn, under);
    return;
  }
  const ReplaySummary& s = e.summary;
  DrawScreenText(page, kLeft + 150, y, Printable(s.mapName, 24), lit ? kLit : kInk, under);
  const std::string score =
      s.resultKnown ? std::to_string(s.finalWins[0]) + " : " + std::to_string(s.finalWins[1]) : std::string(t.noScore);
  DrawScreenText(page, kRight - 150, y, score, lit ? kLit : kInk, under);
  const std::string length = s.lengthKnown ? Length(s.lengthMs) : std::string(t.noLength);
  DrawScreenText(page, kRight - TextExtent(length).w, y, length, secondary, under);
  const std::string first = Who(s.players[0]);
  int x = kLeft + 16;
  DrawScreenText(page, x, y + 18, first, kPlayerInk[0], under);
  x += TextExtent(first).w + 10;
  DrawScreenText(page, x, y + 18, t.versus, secondary, under);
  x += TextExtent(t.versus).w + 10;
  DrawScreenText(page, x, y + 18, Who(s.players[1]), kPlayerInk[1], under);
}

void ReplayBrowser::Draw(TPixelCanvas& page) const {
  const ReplayTexts& t = ReplayScreenTexts();
  FillCanvasRect(page, {0, 0, page.Width(), page.Height()}, kBlack);
  DrawLargeTextCentered(page, 320, 14, t.title, 3, kLit);
  FillCanvasRect(page, {kLeft, 66, kRight, 67}, kLabel);
  if (entries_.empty()) DrawTextCentered(page, 320, 200, folder_.empty() ? t.noFolder : t.empty, kInk, kBlack);
  const int count = static_cast<int>(entries_.size());
  for (int i = top_; i < count && i < top_ + kRows; ++i)
    DrawEntry(page, entries_[static_cast<std::size_t>(i)], kListTop + (i - top_) * kRowHeight, i == selected_);
  if (top_ + kRows < count)
    DrawScreenText(page, kRight - 80, kListTop + kRows * kRowHeight - 6,
                   std::string(t.more) + " " + std::to_string(count - top_ - kRows) + " ↓", kLabel, kBlack);
  if (!message_.empty()) DrawTextCentered(page, 320, 428, message_, kWarn, kBlack);
  DrawTextCentered(page, 320, 452, t.browserHint, kLabel, kBlack);
  if (askingDelete_) {
    DarkenCanvas(page);
    FillCanvasRect(page, {100, 160, 540, 280}, kPlate);
    DrawLargeTextCentered(page, 320, 180, t.askDelete, 2, kInk);
    DrawTextCentered(page, 320, 220, Printable(entries_[static_cast<std::size_t>(selected_)].name, 60), kLabel, kPlate);
    DrawTextCentered(page, 320, 250, t.askDeleteKeys, kInk, kPlate);
  }
}

}  // namespace hk
