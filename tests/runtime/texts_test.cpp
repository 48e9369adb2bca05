// The language table: every text in both languages, none empty, each with
// the same blanks to fill in both, well-formed UTF-8, and drawable by the
// game's own font where the game draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "runtime/texts.h"
#include "runtime/utf8.h"
#include "runtime/video/font_table.h"

namespace hk {
namespace {

constexpr Language kLanguages[] = {Language::Russian, Language::English};

// The %1..%9 a text asks to be filled.
std::set<char> Blanks(std::string_view text) {
  std::set<char> blanks;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') blanks.insert(text[i + 1]);
  return blanks;
}

bool InFont(char32_t c) {
  return std::any_of(font::kGlyphs, font::kGlyphs + font::kGlyphCount,
                     [c](const font::Glyph& g) { return g.codepoint == c; });
}

// The command line's texts go to the terminal, never onto the page.
bool SaidInTerminal(Txt id) { return id >= Txt::CmdDataNeedsFolder && id <= Txt::CmdUsage; }

TEST(Texts, EveryIdHasATextInBothLanguagesWithTheSameBlanks) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(Txt::Count); ++i) {
    const Txt id = static_cast<Txt>(i);
    SCOPED_TRACE("text " + std::to_string(i));
    const std::string_view russian = Say(Language::Russian, id), english = Say(Language::English, id);
    ASSERT_FALSE(russian.empty());
    ASSERT_FALSE(english.empty());
    EXPECT_EQ(Blanks(russian), Blanks(english)) << russian << " | " << english;
    for (const Language language : kLanguages) {
      const std::string_view text = Say(language, id);
      // Well-formed UTF-8, line by line: quoting a line as outside text
      // changes nothing.
      for (std::size_t from = 0; from <= text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string_view line = text.substr(from, end - from);
        EXPECT_EQ(Printable(line, line.size()), line);
        from = end + 1;
      }
      if (SaidInTerminal(id)) continue;
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = Utf8CharLength(text, at);
        const char32_t c = Utf8Decode(text, at, n);
        if (c != U'\n') {
          EXPECT_TRUE(InFont(c)) << "U+" << std::hex << static_cast<std::uint32_t>(c) << " in " << text;
        }
        at += n;
      }
    }
  }
}

TEST(Texts, FilledTextsKeepNoBlankAndTakeTheArgumentsInOrder) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(Txt::Count); ++i) {
    const Txt id = static_cast<Txt>(i);
    for (const Language language : kLanguages) {
      const std::string filled = Say(language, id, {"[a]", "[b]", "[c]", "[d]", "[e]", "[f]", "[g]", "[h]", "[i]"});
      EXPECT_TRUE(Blanks(filled).empty()) << filled;
      const std::set<char> blanks = Blanks(Say(language, id));
      for (const char b : blanks) {
        const std::string arg = std::string("[") + static_cast<char>('a' + (b - '1')) + "]";
        EXPECT_NE(filled.find(arg), std::string::npos) << arg << " in " << filled;
      }
    }
  }
  EXPECT_EQ(Say(Language::English, Txt::ReplaysMore, {"7"}), "7 more ↓");
  EXPECT_EQ(Say(Language::Russian, Txt::ReplaysMore, {"7"}), "ещё 7 ↓");
  // An id past the table says nothing rather than reading past it.
  EXPECT_TRUE(Say(Language::English, Txt::Count).empty());
}

// The two tables are two languages, not one table twice: the words a
// player reads differ wherever there are words.
TEST(Texts, TheEnglishTableIsNotTheRussianOne) {
  int same = 0, words = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(Txt::Count); ++i) {
    const std::string_view russian = Say(Language::Russian, static_cast<Txt>(i));
    const bool cyrillic = std::any_of(russian.begin(), russian.end(), [](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b == 0xD0 || b == 0xD1;
    });
    if (!cyrillic) continue;
    ++words;
    const std::string_view english = Say(Language::English, static_cast<Txt>(i));
    same += english == russian;
    EXPECT_EQ(std::count_if(english.begin(), english.end(),
                            [](char c) {
                              const auto b = static_cast<unsigned char>(c);
                              return b == 0xD0 || b == 0xD1;
                            }),
              0)
        << "Cyrillic in the English of text " << i << ": " << english;
  }
  EXPECT_GT(words, 100);
  EXPECT_EQ(same, 0);
}

}  // namespace
}  // namespace hk
