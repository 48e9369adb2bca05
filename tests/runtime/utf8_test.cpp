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

struct PrintableCase {
  const char* name;
  std::string text;
  std::size_t limit;
  std::string shown;
};

// What a message may quote of outside text: whole characters up to the
// limit, and '?' for every byte or character that would break the message.
const PrintableCase kPrintableCases[] = {
    {"plain", "Maps/FuelFight.hmf", 80, "Maps/FuelFight.hmf"},
    {"cyrillic_kept", "Карта", 80, "Карта"},
    {"flipped_byte", "\\Data\\Fuel1.b\xEDp", 80, "\\Data\\Fuel1.b?p"},
    {"latin1_byte", "caf\xE9", 80, "caf?"},
    {"stray_continuation", "a\x80" "b", 80, "a?b"},
    {"truncated_sequence_at_end", "ab\xD0", 80, "ab?"},
    {"overlong_slash", "a\xC0\xAF" "b", 80, "a??b"},
    {"surrogate", "\xED\xA0\x80", 80, "???"},
    {"past_unicode", "\xF4\x90\x80\x80", 80, "????"},
    {"lead_byte_ff", "\xFF" "x", 80, "?x"},
    {"newline_tab_nul", std::string("a\nb\tc\0d", 7), 80, "a?b?c?d"},
    {"escape_and_del", "\x1B[31m\x7F", 80, "?[31m?"},
    {"c1_control", "a\xC2\x85" "b", 80, "a?b"},
    {"direction_override", "abc\xE2\x80\xAEtxt.exe", 80, "abc?txt.exe"},
    {"four_byte_kept", "\xF0\x9F\x9A\x81", 80, "\xF0\x9F\x9A\x81"},
    {"long_ascii_cut", std::string(100, 'x'), 10, "xxxxxxxxxx..."},
    {"exactly_at_limit", "0123456789", 10, "0123456789"},
    {"multibyte_cut_at_limit", "ЖЖЖЖЖ", 3, "ЖЖЖ..."},
    {"multibyte_after_ascii", "abЖЖ", 3, "abЖ..."},
    {"bad_bytes_count_as_one", "\xFF\xFF\xFFzz", 4, "???z..."},
    {"limit_zero", "abc", 0, "..."},
    {"empty", "", 80, ""},
};

class PrintableTest : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTest, QuotesOnlyWholePrintableCharacters) {
  const PrintableCase& c = GetParam();
  const std::string shown = Printable(c.text, c.limit);
  EXPECT_EQ(shown, c.shown);
  // Whatever came in, what goes out reads back as the same characters.
  EXPECT_EQ(Printable(shown, shown.size()), shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, PrintableTest, ::testing::ValuesIn(kPrintableCases), test::CaseName());

}  // namespace
}  // namespace hk
