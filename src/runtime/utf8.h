// UTF-8 characters and case-blind names: what the map chooser lists, sorts
// and shortens by. Stray bytes count as characters of their own, so a name in
// an unknown encoding still lists, sorts and edits sensibly.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hk {

// Byte length of the character starting at s[i]: a well-formed UTF-8
// sequence, or 1 for a stray byte (which then counts as a character).
std::size_t Utf8CharLength(std::string_view s, std::size_t i);

// The code point of the n bytes at s[i]; a stray byte decodes to
// 0xDC00 + byte, so it keeps its identity without meeting a real letter.
char32_t Utf8Decode(std::string_view s, std::size_t i, std::size_t n);

// Latin and Cyrillic capitals to their small letters; anything else as it is.
char32_t FoldCase(char32_t c);

// The code points of s, case-folded.
std::u32string CaseFolded(std::string_view s);

// Where each character of s starts.
std::vector<std::size_t> Utf8CharStarts(std::string_view s);

// Text from outside (a file's line, a name a file or a peer gave) as a
// message may quote it: at most `limit` characters, cut between characters
// with "..." after the cut; every byte that is not part of well-formed UTF-8
// (overlong forms, surrogates and code points past U+10FFFF included) and
// every control or direction-changing character shown as '?'. The result is
// always valid UTF-8 without a NUL, whatever came in.
std::string Printable(std::string_view s, std::size_t limit = 80);
// The limit for a file path, long enough for a deep folder (which a message
// box wraps) yet never a whole file of text.
inline constexpr std::size_t kQuotedPathChars = 400;

}  // namespace hk
