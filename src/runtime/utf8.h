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

}  // namespace hk
