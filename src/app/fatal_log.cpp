// The fatal log: one line in Debug.txt, in the Windows-1251 code page with a
// CR LF end, replaced on every fatal error, then the window closes.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/startup_messages.h"
#include "app/tfrmdd.h"
#include "runtime/error_text.h"

namespace hk {
namespace {

constexpr const char* kDebugFile = "Debug.txt";
constexpr std::string_view kPrefix = "Ошибка при поытке обращения к ";

// Our texts are UTF-8 in the source; the log keeps the old single-byte
// Cyrillic code page. Characters it has no byte for become '?'.
std::string ToWindows1251(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    char32_t c = b0;
    std::size_t len = 1;
    if (b0 >= 0xC0 && b0 < 0xE0 && i + 1 < utf8.size()) {
      c = ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      len = 2;
    } else if (b0 >= 0xE0 && b0 < 0xF0 && i + 2 < utf8.size()) {
      c = ((b0 & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
          (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
      len = 3;
    }
    i += len;
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c >= 0x410 && c <= 0x44F)
      out += static_cast<char>(0xC0 + (c - 0x410));
    else if (c == 0x401)
      out += static_cast<char>(0xA8);
    else if (c == 0x451)
      out += static_cast<char>(0xB8);
    else
      out += '?';
  }
  return out;
}

// Writes the line; false when the file cannot be made or written.
bool WriteDebugFile(const std::string& label, HResult code) {
  std::FILE* f = std::fopen(kDebugFile, "wb");
  if (!f) return false;
  const std::string prefix = ToWindows1251(kPrefix);
  bool ok = std::fwrite(prefix.data(), 1, prefix.size(), f) == prefix.size() && std::fflush(f) == 0;
  if (ok) {
    const std::string rest = ToWindows1251(label) + ": " + DescribeResult(code) + "\r\n";
    ok = std::fwrite(rest.data(), 1, rest.size(), f) == rest.size();
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace

void TfrmDD::LogFatalError(HResult code, const std::string& label) {
  fatalLogged_ = true;
  if (!WriteDebugFile(label, code)) {
    // The player must still learn why the game stops.
    const std::string message =
        std::string("Cannot write ") + kDebugFile + " (" + label + ": " + DescribeResult(code) + ")";
    platform.ShowErrorBox("Hoverkin", presentation.modern ? LocalMessage(message, Lang()) : message);
  }
  Close();
  throw FatalExit{};
}

}  // namespace hk
