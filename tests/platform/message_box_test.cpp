// The game's own message box: lines wrapped to the screen, and only a fresh
// press made while it is up closes it; what was pressed meanwhile is dropped.
#include "platform/sdl/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "contrast.h"
#include "runtime/utf8.h"
#include "runtime/video/text.h"

namespace hk {
namespace {

constexpr int kWidth = 584;  // the text width of the box on the game's 640 px page

struct WrapCase {
  const char* name;
  std::string message;
  std::size_t maxLines;
  std::size_t lines;  // how many lines come out
  bool cut;           // the last one ends in "..."
};

std::string Words(int n, const std::string& word) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + word;
  return s;
}

const WrapCase kWrapCases[] = {
    {"short", "Не найден файл /g/Sound/gun.wav", 20, 1, false},
    {"kept_lines", "first\nsecond\n\nfourth", 20, 4, false},
    {"long_line_of_words", Words(120, "settings.ini"), 40, 0, false},
    {"one_long_word", std::string(1000, 'x'), 40, 0, false},
    {"cyrillic_word", Words(200, "Ёлка"), 40, 0, false},
    {"broken_bytes", "\xFF\xFE bad \xED name", 20, 1, false},
    {"too_many_lines", Words(2000, "word"), 5, 5, true},
    {"too_many_short_lines", Words(50, "a\n"), 5, 5, true},
};

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, EveryLineFitsTheScreenAndIsPrintable) {
  const WrapCase& c = GetParam();
  const std::vector<std::string> lines = WrapMessage(c.message, kWidth, c.maxLines);
  ASSERT_FALSE(lines.empty());
  EXPECT_LE(lines.size(), c.maxLines);
  if (c.lines) {
    EXPECT_EQ(lines.size(), c.lines);
  }
  std::size_t characters = 0;
  for (const std::string& line : lines) {
    EXPECT_LE(TextExtent(line).w, kWidth) << line;
    EXPECT_EQ(Printable(line, line.size()), line) << "printable and whole characters";
    characters += Utf8CharStarts(line).size();
  }
  EXPECT_EQ(lines.back().ends_with("..."), c.cut) << lines.back();
  // Nothing is lost but the spaces the lines broke at, unless it was cut.
  if (!c.cut) {
    std::size_t shown = Utf8CharStarts(c.message).size();
    for (char ch : c.message) shown -= ch == '\n' ? 1 : 0;
    EXPECT_GE(characters + lines.size(), shown) << "characters lost";
  }
}

INSTANTIATE_TEST_SUITE_P(Messages, WrapTest, ::testing::ValuesIn(kWrapCases), test::CaseName());

// Quotes and dashes the game's font lacks are drawn as their ASCII kin, not
// as '?'.
TEST(MessageBox, TypographicSignsBecomeTheirAsciiKin) {
  EXPECT_EQ(WrapMessage("нет поля «набор текстур» — строка 3…", kWidth, 5),
            std::vector<std::string>{"нет поля \"набор текстур\" - строка 3..."});
}

// A message a damaged settings file could give: one very long line. The box
// drawn on the page stays inside the page: nothing is written past it (the
// canvas would catch that) and the corners stay as the page was, darkened.
TEST(MessageBox, ALongMessageStaysOnThePage) {
  TPixelCanvas page(640, 480, PixelFromRgb(0, 0, 0));
  DrawMessageBox(page, "Hoverkin", "settings.ini: " + std::string(1479, 'w'), "Enter: закрыть");
  EXPECT_EQ(page.At(0, 0), PixelFromRgb(0, 0, 0));
  EXPECT_EQ(page.At(639, 479), PixelFromRgb(0, 0, 0));
  EXPECT_NE(page.At(320, 240), PixelFromRgb(0, 0, 0)) << "the box is drawn";
}

SDL_Event Key(SDL_Scancode code, Uint32 at, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.timestamp = at;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = code;
  return e;
}

struct CloseCase {
  const char* name;
  SDL_Event event;
  bool closes;
};

constexpr Uint32 kShownAt = 5000;

SDL_Event Click(Uint32 at) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.timestamp = at;
  e.button.button = SDL_BUTTON_LEFT;
  return e;
}

const CloseCase kCloseCases[] = {
    {"return_after", Key(SDL_SCANCODE_RETURN, kShownAt + 10), true},
    {"keypad_enter", Key(SDL_SCANCODE_KP_ENTER, kShownAt + 10), true},
    {"escape", Key(SDL_SCANCODE_ESCAPE, kShownAt + 10), true},
    {"space", Key(SDL_SCANCODE_SPACE, kShownAt), true},
    {"click", Click(kShownAt + 1), true},
    {"return_pressed_before", Key(SDL_SCANCODE_RETURN, kShownAt - 1), false},
    {"click_before", Click(kShownAt - 300), false},
    {"return_repeating", Key(SDL_SCANCODE_RETURN, kShownAt + 500, true), false},
    {"a_letter", Key(SDL_SCANCODE_A, kShownAt + 10), false},
    {"player_key", Key(SDL_SCANCODE_UP, kShownAt + 10), false},
};

class CloseTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseTest, OnlyAFreshPressClosesTheBox) {
  EXPECT_EQ(ClosesMessageBox(GetParam().event, kShownAt), GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(Events, CloseTest, ::testing::ValuesIn(kCloseCases), test::CaseName());

// Three Enters on a failed action: the one that closes the box is taken,
// the two queued after it are dropped, and what is not input stays.
TEST(MessageBox, KeysQueuedWhileTheBoxWasUpAreDropped) {
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  const Uint32 music = SDL_RegisterEvents(1);
  for (int i = 0; i < 3; ++i) {
    SDL_Event e = Key(SDL_SCANCODE_RETURN, 0);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_PushEvent(&text);
  SDL_Event click = Click(0);
  SDL_PushEvent(&click);
  SDL_Event user{};
  user.type = music;
  SDL_PushEvent(&user);
  DropQueuedInput();
  std::vector<Uint32> left;
  for (SDL_Event e; SDL_PollEvent(&e);) left.push_back(e.type);
  EXPECT_EQ(left, std::vector<Uint32>{music});
  SDL_Quit();
}

// The box in the game's own font on the page (which the window scales as a
// whole), each of its inks at 4.5:1 at least against what touches it,
// whether the page under it is white or black.
TEST(MessageBox, ItsLettersReadOverAnyPage) {
  for (const Pixel under : {PixelFromRgb(255, 255, 255), PixelFromRgb(0, 0, 0)}) {
    TPixelCanvas page(640, 480, under);
    DrawMessageBox(page, "Hoverkin", "Не найден файл /g/Sound/gun.wav", "Enter, Esc или пробел: закрыть");
    for (const Pixel ink : {PixelFromRgb(255, 220, 80), PixelFromRgb(255, 255, 255), PixelFromRgb(170, 170, 170)}) {
      const test::Sampled s = test::Sample(page, {0, 0, 640, 480}, ink);
      EXPECT_GT(s.inkPixels, 20) << std::hex << ink;
      EXPECT_GE(s.lowest, 4.5) << std::hex << ink << " on " << s.worst;
    }
  }
}

}  // namespace
}  // namespace hk
