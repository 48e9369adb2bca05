// Reading and writing the settings file.
#include "app/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "runtime/utf8.h"

namespace hk {
namespace {

namespace fs = std::filesystem;

// A settings file is a few hundred bytes; anything this large is not one.
constexpr std::uintmax_t kMaxFileSize = 64 * 1024;

struct KeyName {
  std::uint8_t code;
  const char* file;
  const char* label;  // nullptr: the file name is the label
};

constexpr KeyName kKeyNames[] = {
    {DIK_ESCAPE, "ESCAPE", "Esc"},       {DIK_0, "0", nullptr},
    {DIK_MINUS, "MINUS", "-"},           {DIK_EQUALS, "EQUALS", "="},
    {DIK_BACK, "BACK", "Backspace"},     {DIK_TAB, "TAB", "Tab"},
    {DIK_LBRACKET, "LBRACKET", "["},     {DIK_RBRACKET, "RBRACKET", "]"},
    {DIK_RETURN, "RETURN", "Enter"},     {DIK_LCONTROL, "LCONTROL", "Левый Ctrl"},
    {DIK_SEMICOLON, "SEMICOLON", ";"},   {DIK_APOSTROPHE, "APOSTROPHE", "'"},
    {DIK_GRAVE, "GRAVE", "`"},           {DIK_LSHIFT, "LSHIFT", "Левый Shift"},
    {DIK_BACKSLASH, "BACKSLASH", "\\"},  {DIK_COMMA, "COMMA", ","},
    {DIK_PERIOD, "PERIOD", "."},         {DIK_SLASH, "SLASH", "/"},
    {DIK_RSHIFT, "RSHIFT", "Правый Shift"}, {DIK_MULTIPLY, "MULTIPLY", "Num *"},
    {DIK_LMENU, "LMENU", "Левый Alt"},   {DIK_SPACE, "SPACE", "Пробел"},
    {DIK_CAPITAL, "CAPITAL", "Caps Lock"}, {DIK_NUMLOCK, "NUMLOCK", "Num Lock"},
    {DIK_SCROLL, "SCROLL", "Scroll Lock"}, {DIK_NUMPAD7, "NUMPAD7", "Num 7"},
    {DIK_NUMPAD8, "NUMPAD8", "Num 8"},   {DIK_NUMPAD9, "NUMPAD9", "Num 9"},
    {DIK_SUBTRACT, "SUBTRACT", "Num -"}, {DIK_NUMPAD4, "NUMPAD4", "Num 4"},
    {DIK_NUMPAD5, "NUMPAD5", "Num 5"},   {DIK_NUMPAD6, "NUMPAD6", "Num 6"},
    {DIK_ADD, "ADD", "Num +"},           {DIK_NUMPAD1, "NUMPAD1", "Num 1"},
    {DIK_NUMPAD2, "NUMPAD2", "Num 2"},   {DIK_NUMPAD3, "NUMPAD3", "Num 3"},
    {DIK_NUMPAD0, "NUMPAD0", "Num 0"},   {DIK_DECIMAL, "DECIMAL", "Num ."},
    {DIK_F11, "F11", nullptr},           {DIK_F12, "F12", nullptr},
    {DIK_NUMPADENTER, "NUMPADENTER", "Num Enter"}, {DIK_RCONTROL, "RCONTROL", "Правый Ctrl"},
    {DIK_DIVIDE, "DIVIDE", "Num /"},     {DIK_RMENU, "RMENU", "Правый Alt"},
    {DIK_HOME, "HOME", "Home"},          {DIK_UP, "UP", "Стрелка вверх"},
    {DIK_PRIOR, "PRIOR", "Page Up"},     {DIK_LEFT, "LEFT", "Стрелка влево"},
    {DIK_RIGHT, "RIGHT", "Стрелка вправо"},      {DIK_END, "END", "End"},
    {DIK_DOWN, "DOWN", "Стрелка вниз"},          {DIK_NEXT, "NEXT", "Page Down"},
    {DIK_INSERT, "INSERT", "Insert"},    {DIK_DELETE, "DELETE", "Delete"},
};

// Letters and digits by their rows on the keyboard.
constexpr struct {
  std::uint8_t first;
  const char* keys;
} kKeyRows[] = {{DIK_1, "123456789"}, {DIK_Q, "QWERTYUIOP"}, {DIK_A, "ASDFGHJKL"}, {DIK_Z, "ZXCVBNM"}};

constexpr const char* kControlNames[kControlCount] = {"right", "down", "up", "left", "gun", "rocket", "bomb"};

std::string Trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

std::optional<int> ParseInt(const std::string& s, int lo, int hi) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<bool> ParseBool(const std::string& s) {
  if (s == "yes" || s == "on" || s == "true" || s == "1") return true;
  if (s == "no" || s == "off" || s == "false" || s == "0") return false;
  return std::nullopt;
}

const char* YesNo(bool v) { return v ? "yes" : "no"; }

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (c < 0x80 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    i += n;
  }
  return true;
}

std::string SystemReason(int error) { return std::strerror(error); }

}  // namespace

std::string KeyFileName(std::uint8_t code) {
  for (const auto& row : kKeyRows)
    for (int i = 0; row.keys[i]; ++i)
      if (row.first + i == code) return std::string(1, row.keys[i]);
  if (code >= DIK_F1 && code < DIK_F1 + 10) return "F" + std::to_string(code - DIK_F1 + 1);
  for (const KeyName& k : kKeyNames)
    if (k.code == code) return k.file;
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", code);
  return hex;
}

std::optional<std::uint8_t> KeyFromFileName(std::string_view name) {
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(name.data() + 2, name.data() + name.size(), v, 16);
    if (ec != std::errc() || p != name.data() + name.size() || v == 0 || v > 255) return std::nullopt;
    return static_cast<std::uint8_t>(v);
  }
  for (int code = 1; code < 256; ++code)
    if (KeyFileName(static_cast<std::uint8_t>(code)) == name && name.substr(0, 2) != "0x")
      return static_cast<std::uint8_t>(code);
  return std::nullopt;
}

std::string KeyLabel(std::uint8_t code) {
  for (const KeyName& k : kKeyNames)
    if (k.code == code) return k.label ? k.label : k.file;
  const std::string name = KeyFileName(code);
  return name.rfind("0x", 0) == 0 ? "Клавиша " + name : name;
}

std::vector<int> DoublyBoundControls(const std::array<KeySet, 2>& keys) {
  std::vector<int> out;
  for (int a = 0; a < 2 * static_cast<int>(kControlCount); ++a) {
    const std::uint8_t code = keys[static_cast<std::size_t>(a) / kControlCount][static_cast<std::size_t>(a) % kControlCount];
    for (int b = 0; b < 2 * static_cast<int>(kControlCount); ++b)
      if (a != b && keys[static_cast<std::size_t>(b) / kControlCount][static_cast<std::size_t>(b) % kControlCount] == code) {
        out.push_back(a);
        break;
      }
  }
  return out;
}

bool PlausibleAddress(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (const char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':') return false;
  return true;
}

std::vector<ai::ComputerChoice> ComputerChoices(const std::array<PlayerSeat, 2>& seats) {
  std::vector<ai::ComputerChoice> out;
  for (int player = 1; player <= 2; ++player) {
    const PlayerSeat& seat = seats[static_cast<std::size_t>(player - 1)];
    if (seat.computer) out.push_back({player, seat.level});
  }
  return out;
}

std::string FormatSettings(const Settings& s) {
  std::ostringstream out;
  auto others = [&](const std::string& section) {
    for (const auto& [sec, line] : s.otherLines)
      if (sec == section) out << line << '\n';
  };
  out << "# Hoverkin settings. Lines the game does not know are kept.\n";
  others("");
  out << "\n[sound]\n"
      << "music_volume = " << s.audio.musicVolume << '\n'
      << "effects_volume = " << s.audio.effectsVolume << '\n'
      << "stereo = " << YesNo(s.audio.stereo) << '\n';
  others("sound");
  out << "\n[keys]\n";
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t c = 0; c < kControlCount; ++c)
      out << "player" << p + 1 << '_' << kControlNames[c] << " = " << KeyFileName(s.keys[p][c]) << '\n';
  others("keys");
  out << "\n[players]\n";
  for (std::size_t p = 0; p < 2; ++p)
    out << "player" << p + 1 << " = " << (s.seats[p].computer ? "computer" : "human") << '\n'
        << "player" << p + 1 << "_level = " << ai::LevelName(s.seats[p].level) << '\n';
  others("players");
  out << "\n[window]\n"
      << "fullscreen = " << YesNo(s.fullscreen) << '\n'
      << "scale = " << s.windowScale << '\n';
  others("window");
  std::vector<std::string> done{"", "sound", "keys", "players", "window"};
  // Only a player who has joined online has this section.
  if (!s.lastAddress.empty()) {
    out << "\n[online]\n"
        << "last_address = " << s.lastAddress << '\n';
    others("online");
    done.push_back("online");
  }
  for (const auto& [sec, line] : s.otherLines) {
    if (std::find(done.begin(), done.end(), sec) != done.end()) continue;
    done.push_back(sec);
    out << "\n[" << sec << "]\n";
    others(sec);
  }
  return out.str();
}

std::optional<Settings> ParseSettings(std::string_view text, std::string& why) {
  if (!ValidUtf8(text)) {
    why = "это не текст";
    return std::nullopt;
  }
  Settings s;
  std::string section;
  std::istringstream in{std::string(text)};
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string line = Trim(raw);
    if (line.empty()) continue;
    if (line == "# Hoverkin settings. Lines the game does not know are kept.") continue;
    if (line[0] == '#' || line[0] == ';') {
      s.otherLines.emplace_back(section, raw);
      continue;
    }
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3) {
        why = "строка " + std::to_string(lineNo) + ": неверный заголовок раздела";
        return std::nullopt;
      }
      section = Trim(std::string_view(line).substr(1, line.size() - 2));
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos || eq == 0) {
      why = "строка " + std::to_string(lineNo) + ": нет знака «=»";
      return std::nullopt;
    }
    const std::string name = Trim(std::string_view(line).substr(0, eq));
    const std::string value = Trim(std::string_view(line).substr(eq + 1));
    auto bad = [&]() {
      why = "строка " + std::to_string(lineNo) + ": неверное значение «" + Printable(value) + "» для " +
            Printable(name);
      return std::nullopt;
    };
    bool known = true;
    if (section == "sound" && (name == "music_volume" || name == "effects_volume")) {
      auto v = ParseInt(value, 0, 100);
      if (!v) return bad();
      (name == "music_volume" ? s.audio.musicVolume : s.audio.effectsVolume) = *v;
    } else if (section == "sound" && name == "stereo") {
      auto v = ParseBool(value);
      if (!v) return bad();
      s.audio.stereo = *v;
    } else if (section == "window" && name == "fullscreen") {
      auto v = ParseBool(value);
      if (!v) return bad();
      s.fullscreen = *v;
    } else if (section == "window" && name == "scale") {
      auto v = ParseInt(value, 0, Settings::kMaxWindowScale);
      if (!v) return bad();
      s.windowScale = *v;
    } else if (section == "keys" && (name.rfind("player1_", 0) == 0 || name.rfind("player2_", 0) == 0)) {
      const std::size_t player = name[6] == '1' ? 0 : 1;
      const std::string control = name.substr(8);
      const auto it = std::find(std::begin(kControlNames), std::end(kControlNames), control);
      if (it == std::end(kControlNames)) {
        known = false;
      } else {
        auto code = KeyFromFileName(value);
        if (!code) return bad();
        s.keys[player][static_cast<std::size_t>(it - std::begin(kControlNames))] = *code;
      }
    } else if (section == "players" && (name == "player1" || name == "player2")) {
      // Who plays is no reason to call the file damaged: anything but
      // "computer" is a person at the keys.
      s.seats[name[6] == '1' ? 0 : 1].computer = value == "computer";
    } else if (section == "online" && name == "last_address") {
      // A remembered address is a convenience, no reason to call the file
      // damaged: one that cannot be an address is forgotten.
      s.lastAddress = PlausibleAddress(value) ? value : std::string();
    } else if (section == "players" && (name == "player1_level" || name == "player2_level")) {
      s.seats[name[6] == '1' ? 0 : 1].level = ai::ParseLevel(value).value_or(ai::Level::Normal);
    } else {
      known = false;
    }
    if (!known) s.otherLines.emplace_back(section, raw);
  }
  return s;
}

std::string DefaultSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative value is to be ignored, as the base directory rules say.
  if (config && config[0] == '/') return std::string(config) + "/hoverkin/settings.ini";
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.config/hoverkin/settings.ini";
  return {};
}

LoadedSettings LoadSettings(const std::string& path) {
  LoadedSettings result;
  if (path.empty()) return result;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return result;
  auto fail = [&](const std::string& why) {
    result.settings = Settings{};
    result.message = "Не удалось прочитать настройки из " + path + ": " + why +
                     ". Игра идёт с настройками по умолчанию.";
    return result;
  };
  if (ec) return fail(ec.message());
  if (status.type() != fs::file_type::regular) return fail("это не файл");
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return fail(ec.message());
  if (size > kMaxFileSize) return fail("файл слишком велик");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(SystemReason(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return fail("ошибка чтения");
  std::string why;
  if (std::optional<Settings> parsed = ParseSettings(text.str(), why)) {
    result.settings = std::move(*parsed);
    return result;
  }
  // Damaged: moved aside, so that saving the defaults later keeps it.
  const std::string aside = path + ".damaged";
  fs::rename(path, aside, ec);
  result.settings = Settings{};
  result.message = "Файл настроек " + path + " повреждён (" + why + "). Игра идёт с настройками по умолчанию" +
                   (ec ? std::string(".") : ", а старый файл сохранён как " + aside + ".");
  return result;
}

bool SaveSettings(const Settings& settings, const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "Не удалось сохранить настройки: не задана папка настроек (нет ни XDG_CONFIG_HOME, ни HOME).";
    return false;
  }
  const fs::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = "Не удалось создать папку " + target.parent_path().string() + ": " + ec.message();
    return false;
  }
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  const std::string text = FormatSettings(settings);
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    error = "Не удалось сохранить настройки в " + path + ": " + SystemReason(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const int flushError = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0 ? 0 : errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || flushError || !closed) {
    error = "Не удалось сохранить настройки в " + path + ": " + SystemReason(flushError ? flushError : EIO);
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "Не удалось сохранить настройки в " + path + ": " + SystemReason(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace hk
