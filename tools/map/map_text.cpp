// Decoding shows every value the game reads under its own keyword; whatever
// does not fill a whole group (a short header, a cut block, bytes past the
// last block) goes out as raw `trailing` bytes, so nothing is lost.
#include "map_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/utf8.h"

namespace hk::maptool {

namespace {

// A map file is a run of 32-bit little-endian integers, seven in the header and three for each
// block, so block i begins at byte 28 + 12 * i: block 2 at byte 52. Decoding and encoding both
// rest on these sizes and on the order of the values.
constexpr std::size_t kHeaderBytes = 28;  // six header values and the block count
constexpr std::size_t kBlockBytes = 12;
constexpr std::size_t kTrailingPerLine = 16;
constexpr std::size_t kCommentColumn = 22;

// Builds the number byte by byte, so neither the host's byte order nor the alignment of `offset`
// matters. The step through unsigned char keeps a byte such as 0xFF from spreading its sign over
// the higher bits. Bytes 2c 01 00 00 give 300. Nothing is checked here: the caller must know that
// offset + 4 bytes are there.
std::int32_t ValueAt(std::string_view bytes, std::size_t offset) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i)
    bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

// The inverse of ValueAt. Shifting the unsigned form makes negative values plain bit patterns: -1
// goes out as four ff bytes.
void PutValue(std::string& out, std::int32_t v) {
  const auto bits = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void Line(std::string& out, const std::string& body, const std::string& comment) {
  out += body;
  if (!comment.empty()) {
    // A body of 13 characters gets 9 spaces, so that '#' lands in the same column on each short
    // line. A body of 22 or more still gets one space to keep the comment apart from the last
    // value.
    out.append(body.size() < kCommentColumn ? kCommentColumn - body.size() : 1, ' ');
    out += "# " + comment;
  }
  out += '\n';
}

std::string Num(std::int32_t v) { return std::to_string(v); }

void TrailingLines(std::string& out, std::string_view bytes, const std::string& comment) {
  static const char* kHex = "0123456789abcdef";
  // Twenty bytes become a line of 16 and a line of 4, and an empty range writes nothing. The split
  // is only for reading: EncodeMap joins the bytes of successive `trailing` lines again.
  for (std::size_t start = 0; start < bytes.size(); start += kTrailingPerLine) {
    std::string body = "trailing";
    for (std::size_t i = start; i < bytes.size() && i < start + kTrailingPerLine; ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      body += ' ';
      body += kHex[b >> 4];
      body += kHex[b & 15];
    }
    Line(out, body, start == 0 ? comment : "");
  }
}

// The result ends up behind a '#', so it never affects what EncodeMap makes of the line.
const char* BlockKind(std::int32_t texture) {
  if (texture == 7) return ": fuel pad";
  if (texture == 8) return ": deadly";
  return "";
}

// What a short file still holds, for the comment above its raw bytes.
constexpr std::array<const char*, 7> kHeaderNames = {"background",  "texture_set", "start1 X",   "start1 Y",
                                                     "start2 X",    "start2 Y",    "block_count"};

}  // namespace

std::string DecodeMap(std::string_view bytes, const std::string& name) {
  std::string out;
  out += "# Hoverkin map \"" + name + "\", " + std::to_string(bytes.size()) + " bytes\n";
  out += "# keyword and decimal values per line; anything after '#' is a comment\n";

  if (bytes.size() < kHeaderBytes) {
    // Fewer than 28 bytes means `whole` is 0 to 6, which keeps it a valid index into kHeaderNames,
    // where it picks the first value that is not complete. With 10 bytes it is 2: background and
    // texture_set are listed, and the game is said to stop at start1 X.
    const std::size_t whole = bytes.size() / 4;
    std::string holds;
    for (std::size_t i = 0; i < whole; ++i)
      holds += (i ? ", " : "") + std::string(kHeaderNames[i]) + " " + Num(ValueAt(bytes, 4 * i));
    out += "# shorter than the 28-byte header: the game stops at " + std::string(kHeaderNames[whole]) + "\n";
    if (!holds.empty()) out += "# it holds " + holds + "\n";
    // The values above appear in comments only. The bytes themselves go out raw, because EncodeMap
    // accepts header keywords only when the first four groups are all there.
    TrailingLines(out, bytes, "the whole file, raw");
    return out;
  }

  const std::int32_t background = ValueAt(bytes, 0), textureSet = ValueAt(bytes, 4);
  Line(out, "background " + Num(background), "BackgroundNumber: Data\\Bkg\\" + Num(background) + ".jpg");
  Line(out, "texture_set " + Num(textureSet), "TextureSet: Data\\Texture\\" + Num(textureSet) + "\\");
  Line(out, "start1 " + Num(ValueAt(bytes, 8)) + " " + Num(ValueAt(bytes, 12)), "player 1 start X Y");
  Line(out, "start2 " + Num(ValueAt(bytes, 16)) + " " + Num(ValueAt(bytes, 20)), "player 2 start X Y");

  const std::int32_t count = ValueAt(bytes, 24);
  // The division drops a cut block: 58 bytes leave 30 after the header, which is 2 whole blocks,
  // and the other 6 bytes go out as `trailing`.
  const std::size_t stored = (bytes.size() - kHeaderBytes) / kBlockBytes;
  // The sign is tested before the cast, since a negative count would turn into a huge unsigned
  // number and let every stored block through.
  const std::size_t blocks = count <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), stored);
  std::string countNote = "BlockCount";
  if (count < 0 || count > 65533)
    countNote += ": out of range, the game refuses the map";
  else if (blocks < static_cast<std::size_t>(count))
    countNote += ": the file holds only " + std::to_string(blocks) + " whole blocks";
  // The count goes out as stored, even when it is negative or larger than the number of block
  // lines, so that EncodeMap can write the same four bytes back.
  Line(out, "block_count " + Num(count), countNote);

  for (std::size_t i = 0; i < blocks; ++i) {
    const std::size_t at = kHeaderBytes + kBlockBytes * i;
    const std::int32_t texture = ValueAt(bytes, at);
    Line(out, "block " + Num(texture) + " " + Num(ValueAt(bytes, at + 4)) + " " + Num(ValueAt(bytes, at + 8)),
         "block " + std::to_string(i) + BlockKind(texture));
  }
  // `blocks` is at most `stored`, so `end` cannot pass the end of the file and substr cannot
  // throw.
  const std::size_t end = kHeaderBytes + kBlockBytes * blocks;
  TrailingLines(out, bytes.substr(end), "raw bytes after the last block the game reads");
  return out;
}

namespace {

// The words are views into the caller's text and live only as long as it does. A run of blanks
// separates like a single one, and blanks at the end add no empty word.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

std::optional<std::int32_t> Decimal(std::string_view w) {
  std::size_t i = 0;
  bool negative = false;
  if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
    negative = w[0] == '-';
    i = 1;
  }
  // Catches both an empty word and a lone sign.
  if (i == w.size()) return std::nullopt;
  long long v = 0;
  for (; i < w.size(); ++i) {
    if (w[i] < '0' || w[i] > '9') return std::nullopt;
    v = v * 10 + (w[i] - '0');
    // The limit is one above the largest positive value, so that -2147483648 can still be read.
    // Testing after each digit also keeps `v` far from overflowing, however long the word is.
    if (v > 2147483648LL) return std::nullopt;
  }
  if (negative) v = -v;
  // With the sign applied, 2147483648 is refused here while -2147483648 passes.
  if (v > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::optional<unsigned char> HexByte(std::string_view w) {
  if (w.size() != 2) return std::nullopt;
  int v = 0;
  for (char c : w) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * 16 + d;
  }
  return static_cast<unsigned char>(v);
}

struct TKeyword {
  const char* name;
  std::size_t values;
};
// The header groups in file order.
constexpr std::array<TKeyword, 5> kHeader = {
    {{"background", 1}, {"texture_set", 1}, {"start1", 2}, {"start2", 2}, {"block_count", 1}}};

}  // namespace

// Collects everything first and writes it in file order afterwards, so header, block and trailing
// lines may be mixed freely in the text. Only the order of block lines among themselves, and of
// trailing bytes among themselves, carries over to the file.
std::string EncodeMap(std::string_view text) {
  struct TSeen {
    int line = 0;
    std::vector<std::int32_t> values;
  };
  std::array<TSeen, kHeader.size()> header;
  std::vector<std::array<std::int32_t, 3>> blocks;
  int lastBlockLine = 0;
  std::string trailing;

  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNo;
    // The comment is cut off first, and a '\r' after it goes too. The next line handles a '\r' on
    // a line without a comment; Words would otherwise leave it stuck to the last value.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    const std::string key(w[0]);
    // Builds the error without throwing it, so each use reads `throw fail(...)` and carries the
    // current line number.
    auto fail = [&](const std::string& why) -> TMapTextError { return TMapTextError(lineNo, why); };

    if (key == "trailing") {
      if (w.size() < 2) throw fail("\"trailing\" needs at least one byte in hex");
      for (std::size_t i = 1; i < w.size(); ++i) {
        const auto b = HexByte(w[i]);
        if (!b) throw fail("\"" + Printable(w[i]) + "\" is not a byte in hex (two digits, 00 to ff)");
        trailing.push_back(static_cast<char>(*b));
      }
      continue;
    }

    // Insists on exactly n values before parsing them, so callers may index the result up to n - 1
    // unchecked. `w` holds at least the keyword here, so the subtraction cannot wrap.
    auto values = [&](std::size_t n) {
      if (w.size() - 1 != n)
        throw fail("\"" + Printable(key) + "\" takes " + std::to_string(n) + (n == 1 ? " value" : " values") + ", not " +
                   std::to_string(w.size() - 1));
      std::vector<std::int32_t> v;
      for (std::size_t i = 1; i <= n; ++i) {
        const auto d = Decimal(w[i]);
        if (!d) throw fail("\"" + Printable(w[i]) + "\" is not a decimal 32-bit integer");
        v.push_back(*d);
      }
      return v;
    };

    if (key == "block") {
      const std::vector<std::int32_t> v = values(3);
      blocks.push_back({v[0], v[1], v[2]});
      lastBlockLine = lineNo;
      continue;
    }
    bool known = false;
    for (std::size_t k = 0; k < kHeader.size(); ++k) {
      if (key != kHeader[k].name) continue;
      // Lines are numbered from 1, so 0 serves as the mark for a group not seen yet.
      if (header[k].line)
        throw fail("a second \"" + key + "\" line (the first is line " + std::to_string(header[k].line) + ")");
      header[k].values = values(kHeader[k].values);
      header[k].line = lineNo;
      known = true;
    }
    if (!known) throw fail("unknown keyword \"" + Printable(key) + "\"");
  }

  std::string out;
  // A text with nothing but `trailing` lines skips the header altogether, which is how a file
  // shorter than 28 bytes comes back unchanged.
  bool anyValue = !blocks.empty();
  for (const TSeen& s : header) anyValue = anyValue || s.line;
  if (anyValue) {
    // The four groups before the count have no default: a map without them
    // is only expressible as raw bytes.
    for (std::size_t k = 0; k + 1 < kHeader.size(); ++k)
      if (!header[k].line) throw TMapTextError(0, "no \"" + std::string(kHeader[k].name) + "\" line");
    for (std::size_t k = 0; k + 1 < kHeader.size(); ++k)
      for (std::int32_t v : header[k].values) PutValue(out, v);
    const TSeen& count = header.back();
    const long long lines = static_cast<long long>(blocks.size());
    // A count above the number of block lines is allowed, since decoding a cut file yields one; a
    // count below it is an error. A negative count is treated as 0 here, so it passes only without
    // block lines.
    if (count.line && lines > std::max<long long>(count.values[0], 0))
      throw TMapTextError(lastBlockLine, "block_count " + std::to_string(count.values[0]) + " (line " +
                                             std::to_string(count.line) + ") is less than the " +
                                             std::to_string(lines) + " block lines");
    if (!count.line && lines > 2147483647LL) throw TMapTextError(lastBlockLine, "too many block lines");
    // Without a block_count line the number of block lines is used, so a map written by hand need
    // not keep a count.
    PutValue(out, count.line ? count.values[0] : static_cast<std::int32_t>(lines));
    for (const auto& b : blocks)
      for (std::int32_t v : b) PutValue(out, v);
  }
  // These bytes come last wherever their lines stood in the text.
  out += trailing;
  return out;
}

}  // namespace hk::maptool
