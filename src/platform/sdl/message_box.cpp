/*
 * Lays out and paints a message box on a page, and decides which SDL events dismiss it.
 * DrawMessageBox works out how many rows the page has room for, has WrapMessage break the text to
 * that many lines, then sizes the box from the result. Nothing is kept between calls: the caller
 * holds the time the box appeared, passes it to ClosesMessageBox for each event, and calls
 * DropQueuedInput once the box is gone.
 */
#include "platform/sdl/message_box.h"

#include <algorithm>
#include <utility>

#include "runtime/utf8.h"
#include "runtime/video/text.h"

namespace hk {
namespace {

constexpr int kMargin = 16;   // between the page's edge and the box
constexpr int kPadding = 12;  // inside the box
constexpr int kLineHeight = 18;

// The longest start of `text` (whole characters) that fits `width`; at
// least one character, so that every line makes progress.
std::size_t FittingBytes(std::string_view text, int width) {
  std::size_t fit = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t next = i + Utf8CharLength(text, i);
    if (fit > 0 && TextExtent(text.substr(0, next)).w > width) break;
    fit = next;
    i = next;
  }
  return fit;
}

// The game's font has Latin and Cyrillic letters and ASCII signs: the
// typographic quotes and dashes of a message are drawn as their ASCII kin
// rather than as '?'.
std::string InTheFont(std::string text) {
  static constexpr std::pair<std::string_view, std::string_view> kKin[] = {
      {"\u00AB", "\""}, {"\u00BB", "\""}, {"\u201C", "\""}, {"\u201D", "\""}, {"\u201E", "\""},
      {"\u2018", "'"},  {"\u2019", "'"},  {"\u2014", "-"},  {"\u2013", "-"},  {"\u2026", "..."}};
  // The search resumes behind the replacement, so inserted text is not scanned again.
  for (const auto& [from, to] : kKin)
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// Each stretch between newlines is wrapped on its own. An empty message gives one blank line, and
// so does a newline at the very end, since start may equal the message size.
std::vector<std::string> WrapMessage(std::string_view message, int width, std::size_t maxLines) {
  std::vector<std::string> lines;
  bool cut = false;
  for (std::size_t start = 0; start <= message.size() && !cut;) {
    std::size_t end = message.find('\n', start);
    if (end == std::string_view::npos) end = message.size();
    std::string rest = InTheFont(Printable(message.substr(start, end - start), end - start));
    if (rest.empty()) lines.emplace_back();
    while (!rest.empty()) {
      if (lines.size() == maxLines) {
        cut = true;
        break;
      }
      std::size_t fit = FittingBytes(rest, width);
      if (fit < rest.size()) {
        // Back to the last space inside the line, when there is one.
        const std::size_t space = rest.rfind(' ', fit);
        // The search includes the byte just past the fitting part: "hello world" with room for 5
        // bytes breaks at the space at 5, giving "hello". A space at 0 is refused, as it would
        // give an empty line.
        if (space != std::string::npos && space > 0) fit = space;
      }
      lines.push_back(rest.substr(0, fit));
      rest.erase(0, fit);
      // Only the one space at the break is dropped; further ones stay at the head of the next
      // line.
      if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    }
    // Blank lines are added without a check against the limit, so an excess one is noticed here
    // and removed below.
    if (lines.size() > maxLines) cut = true;
    start = end + 1;
  }
  if (lines.size() > maxLines) lines.resize(maxLines);
  // With maxLines 0 there is no line to carry the dots.
  if (cut && !lines.empty()) {
    std::string& last = lines.back();
    while (!last.empty() && TextExtent(last + "...").w > width) {
      // Steps back over UTF-8 continuation bytes to the lead byte, so a two-byte letter is removed
      // whole.
      std::size_t at = last.size() - 1;
      while (at > 0 && (static_cast<unsigned char>(last[at]) & 0xC0) == 0x80) --at;
      last.erase(at);
    }
    last += "...";
  }
  return lines;
}

// Darkens the page in place, so drawing twice on the same page darkens it twice; start from a
// fresh copy. The mask clears bits that the shift moved into the neighbouring colour channel:
// 0xFFFF becomes 0x7BEF.
void DrawMessageBox(TPixelCanvas& page, std::string_view title, std::string_view message, std::string_view hint) {
  const Pixel frame = PixelFromRgb(200, 200, 200);
  const Pixel inside = PixelFromRgb(24, 28, 48);
  const Pixel white = PixelFromRgb(255, 255, 255);
  const Pixel yellow = PixelFromRgb(255, 220, 80);
  const Pixel grey = PixelFromRgb(170, 170, 170);
  const int textWidth = page.Width() - 2 * (kMargin + kPadding);
  // Title, a gap, the message, a gap, the hint.
  const int fixedRows = 4;
  // On a 640 by 480 page, 424 / 18 gives 23 rows, less 4 fixed ones leaves 19 for the message. The
  // box is then 23 * 18 + 24 = 438 high, within the margins.
  const auto room = static_cast<std::size_t>(
      std::max(1, (page.Height() - 2 * (kMargin + kPadding)) / kLineHeight - fixedRows));
  const std::vector<std::string> lines = WrapMessage(message, textWidth, room);
  int widest = std::max(TextExtent(Printable(title)).w, TextExtent(hint).w);
  for (const std::string& line : lines) widest = std::max(widest, TextExtent(line).w);
  const int w = std::min(widest, textWidth) + 2 * kPadding;
  const int h = static_cast<int>(lines.size() + fixedRows) * kLineHeight + 2 * kPadding;
  const int left = (page.Width() - w) / 2, top = std::max(kMargin, (page.Height() - h) / 2);
  // The page under the box is darkened, so the box reads as in front.
  for (int y = 0; y < page.Height(); ++y)
    for (Pixel* p = page.Row(y), *end = p + page.Width(); p != end; ++p) *p = static_cast<Pixel>((*p >> 1) & 0x7BEF);
  // The page height is tested too, because on a very short page the minimum of one message line
  // can make the box taller than the page.
  for (int y = top; y < top + h && y < page.Height(); ++y)
    for (int x = left; x < left + w; ++x)
      page.Set(x, y, (y == top || y == top + h - 1 || x == left || x == left + w - 1) ? frame : inside);
  int y = top + kPadding;
  DrawText(page, left + kPadding, y, Printable(title), yellow, inside);
  y += 2 * kLineHeight;
  for (const std::string& line : lines) {
    DrawText(page, left + kPadding, y, line, white, inside);
    y += kLineHeight;
  }
  y += kLineHeight;
  DrawText(page, left + kPadding, y, hint, grey, inside);
}

bool ClosesMessageBox(const SDL_Event& e, Uint32 shownAt) {
  // The macro compares by signed difference, so it holds when the tick counter wraps. An event in
  // the very tick of shownAt counts as after it.
  if (!SDL_TICKS_PASSED(e.common.timestamp, shownAt)) return false;
  if (e.type == SDL_MOUSEBUTTONDOWN) return true;
  // The type is tested first because the key fields of the event union are valid only for key
  // events.
  if (e.type != SDL_KEYDOWN || e.key.repeat) return false;
  switch (e.key.keysym.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_SPACE:
      return true;
    default:
      return false;
  }
}

void DropQueuedInput() {
  // Flushing reaches only what is already in SDL's queue, so input still waiting in the system is
  // gathered first.
  SDL_PumpEvents();
  // The range also takes in the key releases and text editing events numbered between these two.
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  SDL_FlushEvent(SDL_MOUSEBUTTONDOWN);
  SDL_FlushEvent(SDL_MOUSEBUTTONUP);
  SDL_FlushEvent(SDL_CONTROLLERBUTTONDOWN);
}

}  // namespace hk
