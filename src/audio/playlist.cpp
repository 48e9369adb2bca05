#include "audio/playlist.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "runtime/file_path.h"

namespace hk {

namespace {

// The first line of a text file, up to its CR or LF.
std::string ReadFirstLine(const std::string& hostPath) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(hostPath, ec)) throw std::runtime_error("Could not find " + hostPath);
  std::ifstream file(hostPath, std::ios::binary);
  if (!file) throw std::runtime_error(hostPath + ": the file could not be read");
  std::string line;
  for (char c; file.get(c) && c != '\r' && c != '\n';) line += c;
  if (file.bad()) throw std::runtime_error(hostPath + ": the file could not be read");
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

// The line as an error message can quote it: the message is shown as a C
// string, and a NUL byte would cut off what is wrong with the file.
std::string Shown(std::string line) {
  std::replace(line.begin(), line.end(), '\0', '?');
  return line;
}

}  // namespace

void PlayRandomTrack(TMusicPlayer& player, const std::string& gameDir, GameRandom& random) {
  const std::string listPath = HostPath(gameDir + "\\Music\\Songs.num");
  const std::string line = ReadFirstLine(listPath);
  long long trackCount = 0;
  if (!ParseWholeNumber(line, trackCount) || trackCount > 0x7FFFFFFF)
    throw std::runtime_error(listPath + ": the track count \"" + Shown(line) + "\" is not a whole number");
  if (trackCount < 0)
    throw std::runtime_error(listPath + ": the track count " + std::to_string(trackCount) + " is negative");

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
