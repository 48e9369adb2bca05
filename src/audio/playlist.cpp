#include "audio/playlist.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "runtime/file_path.h"
#include "runtime/input_file.h"
#include "runtime/utf8.h"

namespace hk {

namespace {

// The track count is one short line; a longer file is refused unread.
constexpr std::uint64_t kMaxTrackListBytes = 1 << 20;

// The first line of a text file, up to its CR or LF.
std::string ReadFirstLine(const std::string& hostPath) {
  OpenedFile opened = OpenInputFile(hostPath, kMaxTrackListBytes);
  if (!opened) {
    if (opened.missing) throw std::runtime_error("Could not find " + Printable(hostPath, kQuotedPathChars));
    throw std::runtime_error(Printable(hostPath, kQuotedPathChars) + ": " + opened.refusal);
  }
  std::string line;
  for (int c; (c = std::fgetc(opened.file.get())) != EOF && c != '\r' && c != '\n';) line += static_cast<char>(c);
  if (std::ferror(opened.file.get())) throw std::runtime_error(Printable(hostPath, kQuotedPathChars) + ": the file could not be read");
  return line;
}

// A whole decimal number: leading blanks and a sign are allowed, nothing
// after the digits.
bool ParseWholeNumber(const std::string& text, long long& value) {
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) return false;
  const bool sign = text[at] == '+' || text[at] == '-';
  const std::size_t digits = at + (sign ? 1 : 0);
  if (digits >= text.size() || text[digits] < '0' || text[digits] > '9') return false;
  if (text[at] == '+') at = digits;  // from_chars takes a '-' but not a '+'
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + at, end, value);
  return error == std::errc() && stop == end;
}

}  // namespace

void PlayRandomTrack(TMusicPlayer& player, const std::string& gameDir, GameRandom& random) {
  const std::string listPath = HostPath(gameDir + "\\Music\\Songs.num");
  const std::string line = ReadFirstLine(listPath);
  long long trackCount = 0;
  if (!ParseWholeNumber(line, trackCount) || trackCount > 0x7FFFFFFF)
    throw std::runtime_error(Printable(listPath, kQuotedPathChars) + ": the track count \"" + Printable(line) +
                             "\" is not a whole number");
  if (trackCount < 0)
    throw std::runtime_error(Printable(listPath, kQuotedPathChars) + ": the track count " +
                             std::to_string(trackCount) + " is negative");

  std::uint32_t track = random.Next(static_cast<std::uint32_t>(trackCount) + 1);
  if (track == 0) track = 1;
  player.InputOpen(gameDir + "\\Music\\track" + std::to_string(track) + ".mp3");
  player.Play();
}

void MusicPlayerStateChanged(TMusicPlayer& player, int state) {
  if (state != kMusicStateEnded) return;
  player.InputSeek(0, 1);
  player.Play();
}

}  // namespace hk
