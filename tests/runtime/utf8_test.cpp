#include "runtime/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace hk {
namespace {

struct CharCase {
  const char* name;
  std::string text;
  std::vector<std::size_t> starts;
  std::u32string folded;
};

// Well-formed sequences of every length, and the ways a sequence can be
// broken: each broken byte is a character of its own that keeps its identity.
const CharCase kCases[] = {
    {"empty", "", {}, U""},
    {"ascii", "Map1", {0, 1, 2, 3}, U"map1"},
    {"two_bytes", "Карта", {0, 2, 4, 6, 8}, U"карта"},
    {"yo_and_jo", "ЁЀЏ", {0, 2, 4}, U"ёѐџ"},
    {"three_bytes", "a\xE2\x82\xAC", {0, 1}, U"a\u20AC"},
    {"four_bytes", "\xF0\x9F\x9A\x81Z", {0, 4}, U"\U0001F681z"},
    {"stray_continuation", "\x80Z", {0, 1}, std::u32string{char32_t(0xDC80), U'z'}},
    {"cut_at_the_end", "a\xD0", {0, 1}, std::u32string{U'a', char32_t(0xDCD0)}},
    {"broken_inside", "\xE2\x41\x42", {0, 1, 2}, std::u32string{char32_t(0xDCE2), U'a', U'b'}},
    {"latin1_capital", "\xC9", {0}, std::u32string{char32_t(0xDCC9)}},
};

class Utf8Test : public ::testing::TestWithParam<CharCase> {};

TEST_P(Utf8Test, SplitsAndFoldsCharacters) {
  const CharCase& c = GetParam();
  EXPECT_EQ(Utf8CharStarts(c.text), c.starts);
  EXPECT_EQ(CaseFolded(c.text), c.folded);
}

INSTANTIATE_TEST_SUITE_P(Names, Utf8Test, ::testing::ValuesIn(kCases),
                         test::CaseName());

TEST(FoldCaseTest, FoldsLatinAndCyrillicCapitalsOnly) {
  EXPECT_EQ(FoldCase(U'A'), U'a');
  EXPECT_EQ(FoldCase(U'Z'), U'z');
  EXPECT_EQ(FoldCase(U'а'), U'а');
  EXPECT_EQ(FoldCase(U'Я'), U'я');
  EXPECT_EQ(FoldCase(U'Ё'), U'ё');
  EXPECT_EQ(FoldCase(U'@'), U'@');
  EXPECT_EQ(FoldCase(U'['), U'[');
  EXPECT_EQ(FoldCase(U'\u00C9'), U'\u00C9');  // beyond what the chooser folds
}

}  // namespace
}  // namespace hk
