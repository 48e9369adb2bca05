#include "runtime/utf8.h"

namespace hk {

std::size_t Utf8CharLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

char32_t Utf8Decode(std::string_view s, std::size_t i, std::size_t n) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (n == 1) return b < 0x80 ? b : 0xDC00 + b;  // a stray byte keeps its identity
  char32_t c = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

char32_t FoldCase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // А..Я
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Ѐ..Џ, Ё among them
  return c;
}

std::u32string CaseFolded(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = Utf8CharLength(s, i);
    out += FoldCase(Utf8Decode(s, i, n));
    i += n;
  }
  return out;
}

std::vector<std::size_t> Utf8CharStarts(std::string_view s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); i += Utf8CharLength(s, i)) starts.push_back(i);
  return starts;
}

namespace {

// The length of a well-formed UTF-8 sequence at s[i] in the strict sense
// (shortest form, no surrogate, at most U+10FFFF), or 0.
std::size_t StrictLength(std::string_view s, std::size_t i) {
  const std::size_t n = Utf8CharLength(s, i);
  const auto b = static_cast<unsigned char>(s[i]);
  if (n == 1) return b < 0x80 ? 1 : 0;
  const char32_t c = Utf8Decode(s, i, n);
  const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

// Characters that would break or disguise a message: C0 and C1 controls,
// DEL, the line and paragraph separators, and the direction overrides and
// isolates that reorder what follows them.
bool Unprintable(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::string Printable(std::string_view s, std::size_t limit) {
  std::string out;
  std::size_t shown = 0;
  std::size_t i = 0;
  for (; i < s.size() && shown < limit; ++shown) {
    const std::size_t n = StrictLength(s, i);
    if (n == 0 || Unprintable(Utf8Decode(s, i, n)))
      out += '?';
    else
      out.append(s, i, n);
    i += n == 0 ? 1 : n;
  }
  if (i < s.size()) out += "...";
  return out;
}

}  // namespace hk
