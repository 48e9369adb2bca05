// Reading and writing the settings file.
#include "app/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/utf8.h"

namespace hk {
namespace {

namespace fs = std::filesystem;

// The line the game writes first; read, it is the game's own, not the player's.
constexpr const char* kTitle = "# Hoverkin settings. Lines the game does not know are kept.";
// The sections the game reads, in the order it writes them.
constexpr const char* kSections[] = {"sound", "keys", "pad", "players", "window", "online", "game"};
// Of the lines not understood, the message names this many.
constexpr std::size_t kReportedLines = 5;
// A value quoted in a message is cut to this many bytes.
constexpr std::size_t kQuotedBytes = 40;
// A temporary older than this belongs to no save in progress.
constexpr long kStaleTemporarySeconds = 60 * 60;
// Entries of the settings folder looked at for temporaries, at most.
constexpr int kFolderEntriesLooked = 10000;

// `file` is what the settings file stores, `label` what the player sees. Renaming a `file` entry
// turns lines saved under the old name into bad values, because KeyFromFileName no longer finds
// them.
struct KeyName {
  std::uint8_t code;
  const char* file;
  const char* label;  // nullptr: the file name is the label, or the word's
};

// The keys whose label is a word, said in the player's language.
constexpr std::pair<std::uint8_t, Txt> kKeyWords[] = {
    {DIK_LCONTROL, Txt::KeyLeftCtrl}, {DIK_RCONTROL, Txt::KeyRightCtrl}, {DIK_LSHIFT, Txt::KeyLeftShift},
    {DIK_RSHIFT, Txt::KeyRightShift}, {DIK_LMENU, Txt::KeyLeftAlt},      {DIK_RMENU, Txt::KeyRightAlt},
    {DIK_SPACE, Txt::KeySpace},       {DIK_UP, Txt::KeyUpArrow},         {DIK_DOWN, Txt::KeyDownArrow},
    {DIK_LEFT, Txt::KeyLeftArrow},    {DIK_RIGHT, Txt::KeyRightArrow}};

// The file names must stay in capitals: KeyFromFileName raises what it reads to capitals and
// compares it with these. A null label falls back to kKeyWords or to the file name.
constexpr KeyName kKeyNames[] = {
    {DIK_ESCAPE, "ESCAPE", "Esc"},       {DIK_0, "0", nullptr},
    {DIK_MINUS, "MINUS", "-"},           {DIK_EQUALS, "EQUALS", "="},
    {DIK_BACK, "BACK", "Backspace"},     {DIK_TAB, "TAB", "Tab"},
    {DIK_LBRACKET, "LBRACKET", "["},     {DIK_RBRACKET, "RBRACKET", "]"},
    {DIK_RETURN, "RETURN", "Enter"},     {DIK_LCONTROL, "LCONTROL", nullptr},
    {DIK_SEMICOLON, "SEMICOLON", ";"},   {DIK_APOSTROPHE, "APOSTROPHE", "'"},
    {DIK_GRAVE, "GRAVE", "`"},           {DIK_LSHIFT, "LSHIFT", nullptr},
    {DIK_BACKSLASH, "BACKSLASH", "\\"},  {DIK_COMMA, "COMMA", ","},
    {DIK_PERIOD, "PERIOD", "."},         {DIK_SLASH, "SLASH", "/"},
    {DIK_RSHIFT, "RSHIFT", nullptr}, {DIK_MULTIPLY, "MULTIPLY", "Num *"},
    {DIK_LMENU, "LMENU", nullptr},   {DIK_SPACE, "SPACE", nullptr},
    {DIK_CAPITAL, "CAPITAL", "Caps Lock"}, {DIK_NUMLOCK, "NUMLOCK", "Num Lock"},
    {DIK_SCROLL, "SCROLL", "Scroll Lock"}, {DIK_NUMPAD7, "NUMPAD7", "Num 7"},
    {DIK_NUMPAD8, "NUMPAD8", "Num 8"},   {DIK_NUMPAD9, "NUMPAD9", "Num 9"},
    {DIK_SUBTRACT, "SUBTRACT", "Num -"}, {DIK_NUMPAD4, "NUMPAD4", "Num 4"},
    {DIK_NUMPAD5, "NUMPAD5", "Num 5"},   {DIK_NUMPAD6, "NUMPAD6", "Num 6"},
    {DIK_ADD, "ADD", "Num +"},           {DIK_NUMPAD1, "NUMPAD1", "Num 1"},
    {DIK_NUMPAD2, "NUMPAD2", "Num 2"},   {DIK_NUMPAD3, "NUMPAD3", "Num 3"},
    {DIK_NUMPAD0, "NUMPAD0", "Num 0"},   {DIK_DECIMAL, "DECIMAL", "Num ."},
    {DIK_F11, "F11", nullptr},           {DIK_F12, "F12", nullptr},
    {DIK_NUMPADENTER, "NUMPADENTER", "Num Enter"}, {DIK_RCONTROL, "RCONTROL", nullptr},
    {DIK_DIVIDE, "DIVIDE", "Num /"},     {DIK_RMENU, "RMENU", nullptr},
    {DIK_HOME, "HOME", "Home"},          {DIK_UP, "UP", nullptr},
    {DIK_PRIOR, "PRIOR", "Page Up"},     {DIK_LEFT, "LEFT", nullptr},
    {DIK_RIGHT, "RIGHT", nullptr},      {DIK_END, "END", "End"},
    {DIK_DOWN, "DOWN", nullptr},          {DIK_NEXT, "NEXT", "Page Down"},
    {DIK_INSERT, "INSERT", "Insert"},    {DIK_DELETE, "DELETE", "Delete"},
};

// Letters and digits by their rows on the keyboard.
constexpr struct {
  // The code of keys[i] is first + i, which works because DirectInput numbers the keys of a row
  // one after another. With DIK_Q as first, "W" at index 1 is DIK_Q + 1.
  std::uint8_t first;
  const char* keys;
} kKeyRows[] = {{DIK_1, "123456789"}, {DIK_Q, "QWERTYUIOP"}, {DIK_A, "ASDFGHJKL"}, {DIK_Z, "ZXCVBNM"}};

// The position of a name here is the index of its control in Settings::keys and Settings::pads, so
// reordering the names would hand saved keys to other controls.
constexpr const char* kControlNames[kControlCount] = {"right", "down", "up", "left", "gun", "rocket", "bomb"};

// The result is a view into `s` and lives no longer than the text behind it. Text of nothing but
// blanks gives an empty view.
std::string_view TrimView(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// The whole string must be the number: "50" is taken, while "50%", "+50" and "" are refused, as is
// a number too large for int. Both bounds are included, so with 0 to 100 the value 100 passes and
// 101 does not.
std::optional<int> ParseInt(const std::string& s, int lo, int hi) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: bytes of UTF-8 text can be negative as char, and std::tolower is undefined
  // for negative values other than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Accepts more words than YesNo writes, in any case. No result means the word was neither, which
// TakeSetting reports as a bad value.
std::optional<bool> ParseBool(const std::string& value) {
  const std::string s = Lower(value);
  if (s == "yes" || s == "on" || s == "true" || s == "1") return true;
  if (s == "no" || s == "off" || s == "false" || s == "0") return false;
  return std::nullopt;
}

const char* YesNo(bool v) { return v ? "yes" : "no"; }

// TakeSetting reads the format by comparing the value in lower case with these same names, so they
// must stay in lower case.
const char* MatchFormatName(MatchFormat f) {
  return f == MatchFormat::FirstTo3 ? "first_to_3" : f == MatchFormat::FirstTo5 ? "first_to_5" : "single";
}

// Checks the bytes sequence by sequence: the first byte gives the length, and each byte after it
// must have the form 10xxxxxx. ReadSettingsText runs it on each line before the line is looked at.
bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The leading bits give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so three. A
    // continuation byte standing first matches none of these and gets 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    // Control characters are refused as well, so a binary file with zero bytes in it does not pass
    // as text. Tab and the line ends are let through.
    if (c < 0x80 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    i += n;
  }
  return true;
}

std::string SystemReason(int error) { return std::strerror(error); }

// A value of the file for a message: quoted, at most a line long.
std::string Quoted(std::string_view v) {
  if (v.size() <= kQuotedBytes) return "«" + std::string(v) + "»";
  // The cut steps back off continuation bytes so that no character is split: with a three-byte
  // character at bytes 39 to 41, n goes from 40 to 39 and the character is left out whole.
  std::size_t n = kQuotedBytes;
  while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) --n;
  return "«" + std::string(v.substr(0, n)) + "…»";
}

// The known sections in lower case; any other as written.
std::string SectionName(std::string_view written) {
  // "[Sound]" and "[SOUND]" both open "sound". An unknown section keeps its case, so "[Mods]" and
  // "[mods]" stay two sections.
  const std::string lower = Lower(written);
  for (const char* known : kSections)
    if (lower == known) return lower;
  return std::string(written);
}

// Built once, at the first call, so that KeyFromFileName need not compose 255 names for each line
// it reads. Entry 0 stays empty, as code 0 is not accepted as a key.
const std::array<std::string, 256>& FileNames() {
  static const std::array<std::string, 256> names = [] {
    std::array<std::string, 256> n;
    for (int code = 1; code < 256; ++code) n[static_cast<std::size_t>(code)] = KeyFileName(static_cast<std::uint8_t>(code));
    return n;
  }();
  return names;
}

}  // namespace

// Looks in the letter and digit rows first, then among F1 to F10, then in the table. A code found
// in none of them is written as a number, so each code has a name that KeyFromFileName can read
// back.
std::string KeyFileName(std::uint8_t code) {
  for (const auto& row : kKeyRows)
    for (int i = 0; row.keys[i]; ++i)
      if (row.first + i == code) return std::string(1, row.keys[i]);
  // Only F1 to F10 have consecutive codes; F11 and F12 lie elsewhere and come from the table.
  // DIK_F1 + 9 gives "F10".
  if (code >= DIK_F1 && code < DIK_F1 + 10) return "F" + std::to_string(code - DIK_F1 + 1);
  for (const KeyName& k : kKeyNames)
    if (k.code == code) return k.file;
  char hex[8];
  // Two digits, filled with a zero: code 5 would read "0x05". Four characters and the end mark fit
  // the buffer.
  std::snprintf(hex, sizeof hex, "0x%02X", code);
  return hex;
}

std::optional<std::uint8_t> KeyFromFileName(std::string_view name) {
  // The length test leaves "0" to the names below, where it is the digit key.
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    unsigned v = 0;
    // std::from_chars knows no "0x" prefix, so it starts two characters in. "0x1E" gives 30; "0x",
    // "0x1G", "0x00" and "0x100" name no key.
    auto [p, ec] = std::from_chars(name.data() + 2, name.data() + name.size(), v, 16);
    if (ec != std::errc() || p != name.data() + name.size() || v == 0 || v > 255) return std::nullopt;
    return static_cast<std::uint8_t>(v);
  }
  // Every name is written in capitals, so any case names the same key.
  const std::string upper = Upper(name);
  const auto& names = FileNames();
  for (std::size_t code = 1; code < names.size(); ++code)
    if (names[code] == upper && upper.rfind("0X", 0) != 0) return static_cast<std::uint8_t>(code);
  return std::nullopt;
}

// The order decides the label: a translated word first, then the table's label or file name, then
// the name from the rows or F1 to F10. What still begins with "0x" has no name, and its number is
// put into a sentence.
std::string KeyLabel(std::uint8_t code, Language language) {
  for (const auto& [key, word] : kKeyWords)
    if (key == code) return std::string(Say(language, word));
  for (const KeyName& k : kKeyNames)
    if (k.code == code) return k.label ? k.label : k.file;
  const std::string name = KeyFileName(code);
  if (name.rfind("0x", 0) != 0) return name;
  return Say(language, Txt::KeyNumbered, {name});
}

namespace {

// `file` must be in capitals, since PadButtonFromFileName compares it with the name raised to
// capitals.
struct PadName {
  PadButton button;
  const char* file;
  std::optional<Txt> word;  // none: the file name is the label
};
constexpr PadName kPadNames[] = {
    {PadButton::A, "A", std::nullopt},
    {PadButton::B, "B", std::nullopt},
    {PadButton::X, "X", std::nullopt},
    {PadButton::Y, "Y", std::nullopt},
    {PadButton::DpadUp, "DPAD_UP", Txt::PadUp},
    {PadButton::DpadDown, "DPAD_DOWN", Txt::PadDown},
    {PadButton::DpadLeft, "DPAD_LEFT", Txt::PadLeft},
    {PadButton::DpadRight, "DPAD_RIGHT", Txt::PadRight},
};

}  // namespace

// The view points at a string literal, so it stays valid for the whole run. A button not in the
// table gives an empty view, where PadButtonLabel gives "-".
std::string_view PadButtonFileName(PadButton button) {
  for (const PadName& n : kPadNames)
    if (n.button == button) return n.file;
  return {};
}

std::optional<PadButton> PadButtonFromFileName(std::string_view name) {
  const std::string upper = Upper(name);
  for (const PadName& n : kPadNames)
    if (upper == n.file) return n.button;
  return std::nullopt;
}

std::string PadButtonLabel(PadButton button, Language language) {
  for (const PadName& n : kPadNames)
    if (n.button == button) return n.word ? std::string(Say(language, *n.word)) : std::string(n.file);
  return "-";
}

// Numbers the controls of both players in one row, player 1 first, and returns the numbers of
// those whose key occurs again anywhere in it. Both sides of a clash are in the result, in rising
// order.
std::vector<int> DoublyBoundControls(const std::array<KeySet, 2>& keys) {
  std::vector<int> out;
  for (int a = 0; a < 2 * static_cast<int>(kControlCount); ++a) {
    // Division gives the player and the remainder the control: with seven controls, 9 is player
    // index 1 and control 2, player 2's "up".
    const std::uint8_t code = keys[static_cast<std::size_t>(a) / kControlCount][static_cast<std::size_t>(a) % kControlCount];
    for (int b = 0; b < 2 * static_cast<int>(kControlCount); ++b)
      if (a != b && keys[static_cast<std::size_t>(b) / kControlCount][static_cast<std::size_t>(b) % kControlCount] == code) {
        // Added once and then left, so a key bound three times still lists each of its controls a
        // single time.
        out.push_back(a);
        break;
      }
  }
  return out;
}

// Looks only at length and characters, not at whether the host exists. Letters, digits, '.', '-'
// and ':' cover names, numeric addresses and a port; spaces, brackets and line breaks are refused.
bool PlausibleAddress(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (const char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':') return false;
  return true;
}

// The name must be a single path component: separators, a colon, "." and ".." are refused. Control
// characters are too, as a line break would split the value when it is saved. Bytes of UTF-8 text
// above 0x7F pass, thanks to the cast to unsigned char.
bool PlausibleMapName(std::string_view text) {
  if (text.empty() || text.size() > 64 || text == "." || text == "..") return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7f) return false;
  return true;
}

// Players are numbered from 1 in the result but from 0 in `seats`. People are left out, so the
// list may be empty, and it is in player order.
std::vector<ai::ComputerChoice> ComputerChoices(const std::array<PlayerSeat, 2>& seats) {
  std::vector<ai::ComputerChoice> out;
  for (int player = 1; player <= 2; ++player) {
    const PlayerSeat& seat = seats[static_cast<std::size_t>(player - 1)];
    if (seat.computer) out.push_back({player, seat.level});
  }
  return out;
}

namespace {

using NamedValue = std::pair<std::string, std::string>;

// The settings of a section as the file has them, in the order written.
std::vector<NamedValue> KnownValues(const Settings& s, std::string_view section) {
  // Both layouts write from this list, and what it leaves out is not saved. An empty list means
  // that the section is unknown or has nothing worth writing, and then no new header is written.
  // Every name given here must be one TakeSetting understands.
  std::vector<NamedValue> out;
  if (section == "sound") {
    out = {{"music_volume", std::to_string(s.audio.musicVolume)},
           {"effects_volume", std::to_string(s.audio.effectsVolume)},
           {"stereo", YesNo(s.audio.stereo)}};
  } else if (section == "keys") {
    // The names are put together from player and control, as in "player1_right". TakeSetting takes
    // them apart by position, so the shape must change in both places.
    for (std::size_t p = 0; p < 2; ++p)
      for (std::size_t c = 0; c < kControlCount; ++c)
        out.emplace_back("player" + std::to_string(p + 1) + '_' + kControlNames[c], KeyFileName(s.keys[p][c]));
  } else if (section == "pad") {
    // Only once a player has bound a pad button otherwise.
    if (s.pads[0] != kClassicPadButtons || s.pads[1] != kClassicPadButtons)
      for (std::size_t p = 0; p < 2; ++p)
        for (std::size_t c = 0; c < kControlCount; ++c)
          out.emplace_back("player" + std::to_string(p + 1) + '_' + kControlNames[c],
                           std::string(PadButtonFileName(s.pads[p][c])));
  } else if (section == "players") {
    // The level is written for a person's seat too, so the chosen level is still there when the
    // seat goes back to the computer.
    for (std::size_t p = 0; p < 2; ++p) {
      const std::string player = "player" + std::to_string(p + 1);
      out.emplace_back(player, s.seats[p].computer ? "computer" : "human");
      out.emplace_back(player + "_level", ai::LevelName(s.seats[p].level));
    }
  } else if (section == "window") {
    out = {{"fullscreen", YesNo(s.fullscreen)}, {"scale", std::to_string(s.windowScale)}};
  } else if (section == "online") {
    // Only a player who has joined online, or changed how long a silent
    // peer is waited for, has these settings.
    if (!s.lastAddress.empty()) out.emplace_back("last_address", s.lastAddress);
    if (!s.roomServer.empty()) out.emplace_back("server", s.roomServer);
    if (s.resumeSeconds != Settings::kDefaultResumeSeconds)
      out.emplace_back("resume_seconds", std::to_string(s.resumeSeconds));
  } else if (section == "game") {
    // Only once the player has chosen a map, a format, a language.
    if (!s.map.empty()) out.emplace_back("map", s.map);
    if (s.matchFormat != MatchFormat::Single) out.emplace_back("match_format", MatchFormatName(s.matchFormat));
    if (s.language) out.emplace_back("language", std::string(LanguageCode(*s.language)));
  }
  return out;
}

// The game's own layout, for settings not read from a file.
std::string FormatPlainly(const Settings& s) {
  // Order of the text: title, lines that stood before any header, the known sections with their
  // values and kept lines, and last the sections the game does not know.
  std::string out;
  auto others = [&](const std::string& section) {
    for (const auto& [sec, line] : s.otherLines)
      if (sec == section) out += line + '\n';
  };
  out += std::string(kTitle) + '\n';
  // Lines from before the first header have the section name "". They must come out before a
  // header is written, or they would be read back as part of that section.
  others("");
  // Starts with "" as done, so the last loop does not write those lines again under a "[]" header.
  std::vector<std::string> done{""};
  for (const char* section : kSections) {
    const std::vector<NamedValue> values = KnownValues(s, section);
    // A section skipped here is not marked as done. If it has kept lines, the last loop still
    // writes them under its header.
    if (values.empty()) continue;
    out += "\n[" + std::string(section) + "]\n";
    for (const auto& [name, value] : values) out += name + " = " + value + '\n';
    others(section);
    done.emplace_back(section);
  }
  // Each remaining section is written whole at its first line: of two lines kept from "mods", the
  // first brings out the header and both lines, and the second finds "mods" done.
  for (const auto& [sec, line] : s.otherLines) {
    if (std::find(done.begin(), done.end(), sec) != done.end()) continue;
    done.push_back(sec);
    out += "\n[" + sec + "]\n";
    others(sec);
  }
  return out;
}

// The section a header as written opens ("" when it is none).
std::string HeaderSection(std::string_view line) {
  // At least one character must stand between the brackets. "[]" fails here, and "[  ]" trims to
  // nothing, so both count as no header. "[ Keys ]" opens "keys".
  if (line.size() < 3 || line.front() != '[' || line.back() != ']') return {};
  const std::string name = Trim(line.substr(1, line.size() - 2));
  return name.empty() ? name : SectionName(name);
}

// Whether the layout read still fits the other lines: each in its place, in
// its section.
bool LayoutFits(const Settings& s) {
  // Walks the kept lines in step with the layout, following the section from header to header.
  // FormatInLayout relies on this check, as it indexes otherLines by the counts in the layout.
  std::size_t other = 0;
  std::string section;
  for (const SettingsLayout::Item& item : s.layout.items) {
    if (item.kind == SettingsLayout::Kind::Header) section = HeaderSection(item.text);
    if (item.kind != SettingsLayout::Kind::Other) continue;
    for (std::uint32_t i = 0; i < item.count; ++i, ++other)
      if (other >= s.otherLines.size() || s.otherLines[other].first != section) return false;
  }
  // Lines left over have no place in the layout and would be dropped, so they too make
  // FormatSettings use the plain layout.
  return other == s.otherLines.size();
}

// The file as it was read, each setting with its value now; settings it
// lacked go at the end of their section, or in a section of their own.
std::string FormatInLayout(const Settings& s) {
  std::string out;
  // Settings already in the output, so that none is written twice, whether the file repeated it or
  // finishSection added it early.
  std::set<std::string> written;  // "section\nname"
  std::set<std::string> opened;
  std::string section;
  // Blank lines are counted here and written with the next real line. This lets settings added to
  // a section go above the blank lines at its end.
  std::size_t blanks = 0;
  std::size_t other = 0;
  auto line = [&](std::string_view text) {
    out.append(blanks, '\n');
    blanks = 0;
    out.append(text);
    out += '\n';
  };
  // Before the blank lines that end the section.
  auto finishSection = [&]() {
    // The held blank lines are set aside while missing settings are written. If "[sound]" has only
    // "stereo" and then a blank line, the two volumes follow "stereo" directly and the blank line
    // still stands before the next header.
    const std::size_t held = blanks;
    blanks = 0;
    // insert reports whether the name was new, so only settings not yet written are added. When a
    // section is opened twice, settings from its second part move up to the end of the first, with
    // their present values.
    for (const auto& [name, value] : KnownValues(s, section))
      if (written.insert(section + '\n' + name).second) line(name + " = " + value);
    blanks = held;
  };
  for (const SettingsLayout::Item& item : s.layout.items) {
    switch (item.kind) {
      case SettingsLayout::Kind::Header:
        // Must run before `section` changes, as it fills up the section that ends here. Before the
        // first header the section is "", which has no settings, so nothing is added.
        finishSection();
        line(item.text);
        section = HeaderSection(item.text);
        opened.insert(section);
        break;
      case SettingsLayout::Kind::Setting: {
        // A setting given twice is written once, where it first stood.
        if (written.count(section + '\n' + item.text)) break;
        // The layout holds just the name; the value comes from the settings as they are now. A
        // setting KnownValues no longer lists, such as a map that was cleared, loses its line.
        for (const auto& [name, value] : KnownValues(s, section))
          if (name == item.text) {
            line(name + " = " + value);
            written.insert(section + '\n' + name);
          }
        break;
      }
      case SettingsLayout::Kind::Other:
        // Kept lines are stored in file order, so one running index over the whole layout finds
        // them again.
        for (std::uint32_t i = 0; i < item.count; ++i) line(s.otherLines[other++].second);
        break;
      case SettingsLayout::Kind::Blank:
        blanks += item.count;
        break;
      case SettingsLayout::Kind::Title:
        line(kTitle);
        break;
    }
  }
  // The last section has no header after it to finish it.
  finishSection();
  bool added = false;
  for (const char* known : kSections) {
    const std::vector<NamedValue> values = KnownValues(s, known);
    // A section whose header stands in the file has been filled up already. One without values
    // gets no header.
    if (opened.count(known) || values.empty()) continue;
    // One blank line goes before the first added section, whatever number ended the file. A file
    // ending in three blank lines that gains "window" and "game" has one before each and none at
    // the end.
    if (!added && !out.empty()) blanks = 1;
    added = true;
    line("[" + std::string(known) + "]");
    for (const auto& [name, value] : values) line(name + " = " + value);
    blanks = 1;
  }
  // With nothing added, the blank lines at the end of the file are given back as they were.
  if (!added) out.append(blanks, '\n');
  return out;
}

// Decides what ReadSettingsText does with a line: Taken is remembered by name and written later
// from the settings, Unknown is kept word for word, Bad is reported and enters neither the layout
// nor the settings.
enum class Fit { Unknown, Taken, Bad };

// Puts one "name = value" line of a section into the settings.
Fit TakeSetting(Settings& s, const std::string& section, const std::string& name, const std::string& value) {
  // Relies on the caller for the form of its input: the section as SectionName gives it, the name
  // in lower case, the value trimmed but in its own case.
  if (section == "sound" && (name == "music_volume" || name == "effects_volume")) {
    auto v = ParseInt(value, 0, 100);
    // Returning before the assignment leaves the setting as it was, at its default or at the value
    // of an earlier line. The other branches do the same.
    if (!v) return Fit::Bad;
    (name == "music_volume" ? s.audio.musicVolume : s.audio.effectsVolume) = *v;
  } else if (section == "sound" && name == "stereo") {
    auto v = ParseBool(value);
    if (!v) return Fit::Bad;
    s.audio.stereo = *v;
  } else if (section == "window" && name == "fullscreen") {
    auto v = ParseBool(value);
    if (!v) return Fit::Bad;
    s.fullscreen = *v;
  } else if (section == "window" && name == "scale") {
    auto v = ParseInt(value, 0, Settings::kMaxWindowScale);
    if (!v) return Fit::Bad;
    s.windowScale = *v;
  } else if (section == "keys" && (name.rfind("player1_", 0) == 0 || name.rfind("player2_", 0) == 0)) {
    // The digit is at index 6 and the control begins at index 8: "player2_gun" gives player index
    // 1 and "gun".
    const std::size_t player = name[6] == '1' ? 0 : 1;
    const std::string control = name.substr(8);
    const auto it = std::find(std::begin(kControlNames), std::end(kControlNames), control);
    // A control the game does not know makes the line unknown, not bad, so it is kept as written.
    if (it == std::end(kControlNames)) return Fit::Unknown;
    auto code = KeyFromFileName(value);
    if (!code) return Fit::Bad;
    s.keys[player][static_cast<std::size_t>(it - std::begin(kControlNames))] = *code;
  } else if (section == "pad" && (name.rfind("player1_", 0) == 0 || name.rfind("player2_", 0) == 0)) {
    const std::size_t player = name[6] == '1' ? 0 : 1;
    const auto it = std::find(std::begin(kControlNames), std::end(kControlNames), name.substr(8));
    if (it == std::end(kControlNames)) return Fit::Unknown;
    const std::optional<PadButton> button = PadButtonFromFileName(value);
    if (!button) return Fit::Bad;
    s.pads[player][static_cast<std::size_t>(it - std::begin(kControlNames))] = *button;
  } else if (section == "players" && (name == "player1" || name == "player2")) {
    // Who plays is no reason to call a line bad: anything but "computer" is
    // a person at the keys.
    s.seats[name[6] == '1' ? 0 : 1].computer = value == "computer";
  } else if (section == "online" && name == "last_address") {
    // A remembered address is a convenience, no reason to call a line bad:
    // one that cannot be an address is forgotten.
    s.lastAddress = PlausibleAddress(value) ? value : std::string();
  } else if (section == "online" && name == "server") {
    // Unlike last_address, a server that cannot be an address is reported, and this includes an
    // empty value.
    if (!PlausibleAddress(value)) return Fit::Bad;
    s.roomServer = value;
  } else if (section == "online" && name == "resume_seconds") {
    auto v = ParseInt(value, Settings::kMinResumeSeconds, Settings::kMaxResumeSeconds);
    if (!v) return Fit::Bad;
    s.resumeSeconds = *v;
  } else if (section == "game" && name == "map") {
    // As the address: a name that cannot be a map is forgotten, the line
    // is no fault.
    s.map = PlausibleMapName(value) ? value : std::string();
  } else if (section == "game" && name == "match_format") {
    const std::string v = Lower(value);
    const MatchFormat formats[] = {MatchFormat::Single, MatchFormat::FirstTo3, MatchFormat::FirstTo5};
    const auto it = std::find_if(std::begin(formats), std::end(formats),
                                 [&](MatchFormat f) { return v == MatchFormatName(f); });
    if (it == std::end(formats)) return Fit::Bad;
    s.matchFormat = *it;
  } else if (section == "game" && name == "language") {
    const std::optional<Language> language = LanguageFromCode(value);
    if (!language) return Fit::Bad;
    s.language = language;
  } else if (section == "players" && (name == "player1_level" || name == "player2_level")) {
    // A level that cannot be read becomes Normal and the line still counts as taken.
    s.seats[name[6] == '1' ? 0 : 1].level = ai::ParseLevel(value).value_or(ai::Level::Normal);
  } else {
    return Fit::Unknown;
  }
  return Fit::Taken;
}

}  // namespace

std::string FormatSettings(const Settings& s) {
  // Settings not read from a text have no layout and are written plainly. So are those whose kept
  // lines were changed since, as they no longer match their places.
  return !s.layout.items.empty() && LayoutFits(s) ? FormatInLayout(s) : FormatPlainly(s);
}

// Reads line by line and carries on after a fault: good lines take effect, bad ones are counted.
// Along with the values it records the layout, from which FormatSettings can rebuild the text with
// its comments and order.
ParsedSettings ReadSettingsText(std::string_view text, Language language) {
  using Kind = SettingsLayout::Kind;
  ParsedSettings result;
  Settings& s = result.settings;
  std::vector<SettingsLayout::Item>& items = s.layout.items;
  std::size_t lineNo = 0;
  // Every call is counted, but only the first few get a message. The line number is taken by
  // reference, so it is that of the line being read.
  auto bad = [&](std::string_view why) {
    ++result.badLines;
    if (result.problems.size() < kReportedLines)
      result.problems.push_back(Say(language, Txt::SettingsLine, {std::to_string(lineNo), why}));
  };
  // Some editors begin a UTF-8 file with a byte order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Room for every line at once: a file of a million short lines is read
  // without copying what was read so far again and again. Room not used
  // costs no memory.
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  items.reserve(lines);
  s.otherLines.reserve(lines);
  std::string section;
  // Under a header that cannot be read no line can be placed.
  bool sectionLost = false;
  // A run of blank lines, or of lines kept as they are, is one item.
  auto append = [&](Kind kind) {
    // A full counter begins a new item; it must not wrap, or kept lines would lose their place in
    // the layout.
    if (!items.empty() && items.back().kind == kind && items.back().count < std::numeric_limits<std::uint32_t>::max())
      ++items.back().count;
    else
      items.push_back({kind, 1, {}});
  };
  // Takes the line untrimmed, so its indentation survives a save. The section is stored with it,
  // and LayoutFits compares that later.
  auto keepOther = [&](std::string_view raw) {
    s.otherLines.emplace_back(section, raw);
    append(Kind::Other);
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // At the last line `end` is npos, and npos + 1 would wrap to 0: nothing would be removed and
    // the loop would not end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNo;
    // A file with Windows line ends is read the same way; it is written back with plain line
    // feeds.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // Tested first, as later steps keep the line or quote parts of it in messages.
    if (!ValidUtf8(raw)) {
      bad(Say(language, Txt::SettingsNotText));
      continue;
    }
    const std::string_view line = TrimView(raw);
    if (line.empty()) {
      if (sectionLost) continue;
      append(Kind::Blank);
      continue;
    }
    if (line[0] == '[') {
      const std::string name = HeaderSection(line);
      if (name.empty()) {
        bad(Say(language, Txt::SettingsBadHeader));
        // Until the next good header, lines are dropped: taken into the section before, a setting
        // could change something it was not meant for.
        sectionLost = true;
        continue;
      }
      section = name;
      sectionLost = false;
      items.push_back({Kind::Header, 1, std::string(line)});
      continue;
    }
    if (sectionLost) {
      // Counted without a message of its own, since the broken header has been reported. This is
      // one reason badLines can exceed the problems listed.
      ++result.badLines;
      continue;
    }
    // The title gets an item of its own and is not kept as a comment, or the plain layout, which
    // writes a title itself, would repeat it.
    if (line == kTitle) {
      items.push_back({Kind::Title, 1, {}});
      continue;
    }
    // Comments are kept like unknown settings, under the section they stand in.
    if (line[0] == '#' || line[0] == ';') {
      keepOther(raw);
      continue;
    }
    // Only the first '=' divides the line, so a value may contain more: "a = b=c" has the name "a"
    // and the value "b=c".
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      bad(Say(language, Txt::SettingsNoEquals));
      continue;
    }
    const std::string name = Lower(TrimView(line.substr(0, eq)));
    if (name.empty()) {
      bad(Say(language, Txt::SettingsNoName));
      continue;
    }
    const std::string value = Trim(line.substr(eq + 1));
    switch (TakeSetting(s, section, name, value)) {
      case Fit::Taken:
        // Repeated settings are all recorded here, and the last good value wins. FormatInLayout
        // writes the first and drops the rest.
        items.push_back({Kind::Setting, 1, name});
        break;
      case Fit::Unknown:
        keepOther(raw);
        break;
      case Fit::Bad:
        bad(Say(language, Txt::SettingsBadValue, {Quoted(Printable(value)), Quoted(Printable(name))}));
        break;
    }
  }
  return result;
}

// All or nothing: a single bad line refuses the whole text. `why` is set only then, and keeps its
// old content on success.
std::optional<Settings> ParseSettings(std::string_view text, std::string& why, Language fallback) {
  ParsedSettings parsed = ReadSettingsText(text, fallback);
  if (parsed.badLines == 0) return std::move(parsed.settings);
  // Said in the language the text itself chooses, as LoadSettings does.
  const Language language = parsed.settings.language.value_or(fallback);
  // The messages are composed while reading, so another language needs a second reading. It meets
  // the same bad lines, which keeps front() below valid.
  if (language != fallback) parsed = ReadSettingsText(text, language);
  // The first line not understood is always among the problems named.
  why = parsed.problems.front();
  return std::nullopt;
}

// An unset, empty or relative XDG_CONFIG_HOME leads on to HOME. With neither usable the path is
// "", for which loading gives the defaults and saving reports an error.
std::string DefaultSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative value is to be ignored, as the base directory rules say.
  if (config && config[0] == '/') return std::string(config) + "/hoverkin/settings.ini";
  const char* home = std::getenv("HOME");
  if (home && home[0]) return std::string(home) + "/.config/hoverkin/settings.ini";
  return {};
}

namespace {

// A settings file read whole, or why not.
struct FileRead {
  // Only Read comes with text. Missing is a normal first start, not an error, while the other
  // three mean something is there, or may be, that could not be read whole.
  enum class State { Missing, Read, TooBig, NotAFile, Failed };
  State state = State::Read;
  std::string text;
  std::string why;
  // The permissions of a regular file that was opened; SaveSettings gives them to the file that
  // replaces it.
  mode_t mode = 0;
};

std::string SizeText(std::uintmax_t bytes, Language language) {
  return Say(language, Txt::SettingsBytes, {std::to_string(bytes)});
}

FileRead ReadWhole(const std::string& path, Language language) {
  FileRead r;
  // Without blocking: a named pipe there must not hold the game.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // open sets errno, and it has to be read before another call can change it. Only ENOENT means
  // there is no file; a refused permission, for instance, is Failed.
  if (fd < 0) {
    r.state = errno == ENOENT ? FileRead::State::Missing : FileRead::State::Failed;
    r.why = SystemReason(errno);
    return r;
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the answer is about the very file that is
  // read below even if the name is given to another meanwhile.
  if (::fstat(fd, &st) != 0) {
    r.state = FileRead::State::Failed;
    r.why = SystemReason(errno);
  } else if (!S_ISREG(st.st_mode)) {
    r.state = FileRead::State::NotAFile;
    r.why = Say(language, Txt::SettingsNotAFile);
  } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxSettingsFileSize) {
    r.state = FileRead::State::TooBig;
    r.why = Say(language, Txt::SettingsTooBig,
                {SizeText(static_cast<std::uintmax_t>(st.st_size), language), SizeText(kMaxSettingsFileSize, language)});
  } else {
    r.mode = st.st_mode;
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // A signal arriving during the read is no error; the read is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        r.state = FileRead::State::Failed;
        r.why = Say(language, Txt::SettingsReadError, {SystemReason(errno)});
        break;
      }
      if (n == 0) break;
      r.text.append(buffer, static_cast<std::size_t>(n));
      // The size was checked above, but the file may grow while it is read, or report less than it
      // holds. So the limit is applied to the bytes received as well, and the text exceeds it by
      // at most one buffer.
      if (r.text.size() > kMaxSettingsFileSize) {
        r.state = FileRead::State::TooBig;
        r.why = Say(language, Txt::SettingsTooBigRead, {SizeText(kMaxSettingsFileSize, language)});
        break;
      }
    }
  }
  ::close(fd);
  // Half a file must not be taken for a whole one, so the part already read is thrown away.
  if (r.state != FileRead::State::Read) r.text.clear();
  return r;
}

// The file a chain of symbolic links at `path` ends in, or `path` itself;
// "" with the reason when the chain cannot be followed.
std::string LinkTarget(const std::string& path, std::string& why) {
  // Follows the chain one link at a time, because SaveSettings replaces its target by renaming.
  // Renaming over the link itself would put a plain file in its place and leave the file it points
  // to unchanged.
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    // A name that does not exist is no link either and ends the chain, so a link to a file not yet
    // there gives the path where that file is to be made.
    if (!fs::is_symlink(st)) return p.string();
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) {
      why = ec.message();
      return {};
    }
    // A relative link counts from the folder it stands in: "../c/x.ini" found in /a/b becomes
    // /a/b/../c/x.ini.
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  // Forty links followed without an end are treated as a circle.
  why = SystemReason(ELOOP);
  return {};
}

std::string DamagedName(const std::string& file, int n) {
  // The first copy has no number: "settings.ini.damaged", then "settings.ini.damaged.1" and so on.
  return n == 0 ? file + ".damaged" : file + ".damaged." + std::to_string(n);
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link to nothing still occupies its name. If the look fails
  // for a reason other than absence, the name is taken to be in use.
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Names a free place but does not reserve it; KeepDamaged searches again when it keeps the file.
std::optional<std::string> FreeDamagedName(const std::string& file) {
  for (int n = 0; n < kMaxDamagedCopies; ++n)
    if (!Exists(DamagedName(file, n))) return DamagedName(file, n);
  return std::nullopt;
}

std::string AllCopiesTaken(const std::string& file, Language language) {
  return Say(language, Txt::SettingsAllCopiesTaken,
             {std::to_string(kMaxDamagedCopies), DamagedName(file, 0), DamagedName(file, kMaxDamagedCopies - 1)});
}

// What becomes of a file the game could not read whole when settings are
// saved.
std::string KeptNote(const std::string& file, Language language) {
  if (const std::optional<std::string> name = FreeDamagedName(file)) return Say(language, Txt::SettingsKeptAs, {*name});
  return Say(language, Txt::SettingsNotKept, {AllCopiesTaken(file, language)});
}

// Keeps `file` under its first free damaged name, never over another copy:
// a second name for it where the folder allows, else the file moved there.
bool KeepDamaged(const std::string& file, std::string& kept, bool& moved, std::string& why, Language language) {
  for (int n = 0; n < kMaxDamagedCopies; ++n) {
    const std::string name = DamagedName(file, n);
    // link fails if the name exists, so it cannot overwrite a copy. The file also keeps its own
    // name, and there is no moment without a settings file.
    if (::link(file.c_str(), name.c_str()) == 0) {
      kept = name;
      moved = false;
      return true;
    }
    // The error may be about the folder's lack of hard links and say nothing of the name. Exists
    // is therefore asked too, as the rename below would replace a file of that name.
    if (errno == EEXIST || Exists(name)) continue;
    if (::rename(file.c_str(), name.c_str()) == 0) {
      kept = name;
      moved = true;
      return true;
    }
    // The name was free and neither way worked, so the search ends with this reason and does not
    // try the others.
    why = name + ": " + SystemReason(errno);
    return false;
  }
  why = AllCopiesTaken(file, language);
  return false;
}

bool Running(long long pid) {
  // kill takes 0 and negative numbers for groups of processes, and a number too large for pid_t
  // would change in the cast. None of them can be a process here.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // Signal 0 sends nothing and only tests whether the process is there.
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  // Another user's process is running too; only "no such process" is gone.
  return errno != ESRCH;
}

void RemoveStaleBeside(const fs::path& file) {
  // Must match the name SaveSettings gives its temporary: the file's name, ".tmp" and the process
  // number.
  const std::string prefix = file.filename().string() + ".tmp";
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  const std::time_t now = std::time(nullptr);
  for (int looked = 0; !ec && it != fs::directory_iterator() && looked < kFolderEntriesLooked; it.increment(ec), ++looked) {
    const std::string name = it->path().filename().string();
    // Asks for one to ten characters after the prefix, enough for the largest 32-bit process
    // number, 2147483647.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 10 || name.compare(0, prefix.size(), prefix) != 0)
      continue;
    long long pid = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    auto [p, parseError] = std::from_chars(first, last, pid);
    // The rest of the name must be digits to its end, so "settings.ini.tmp12.bak" is left alone.
    // The sign is tested because std::from_chars accepts a minus.
    if (parseError != std::errc() || p != last || *first == '-' || *first == '+') continue;
    if (pid == ::getpid()) continue;
    struct stat st {};
    // Only regular files are removed. lstat looks at a link itself, so links are passed over.
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const bool old = st.st_mtime < now - kStaleTemporarySeconds;
    // With process 4711 gone, "settings.ini.tmp4711" is removed at once. With a process of that
    // number running it stays for an hour; after that the number is taken to belong to some other
    // program.
    if (Running(pid) && !old) continue;
    ::unlink(it->path().c_str());
  }
}

}  // namespace

void RemoveStaleSettingsTemporaries(const std::string& path) {
  if (path.empty()) return;
  RemoveStaleBeside(path);
  std::string why;
  // SaveSettings writes its temporary beside the file a link leads to, so that folder is looked
  // through as well as the link's own.
  const std::string target = LinkTarget(path, why);
  if (!target.empty() && target != path) RemoveStaleBeside(target);
}

// Clears away old temporaries and then reads. ReadSettingsFile alone changes nothing on disk.
LoadedSettings LoadSettings(const std::string& path, Language fallback) {
  RemoveStaleSettingsTemporaries(path);
  return ReadSettingsFile(path, fallback);
}

// Gives usable settings in every case: the defaults where nothing could be read, and a message
// where the player should know of it.
LoadedSettings ReadSettingsFile(const std::string& path, Language fallback) {
  LoadedSettings result;
  if (path.empty()) return result;
  const FileRead file = ReadWhole(path, fallback);
  std::string why;
  std::string target = LinkTarget(path, why);
  // If the links cannot be followed, the path itself serves to name the copy in the message.
  if (target.empty()) target = path;
  switch (file.state) {
    case FileRead::State::Missing:
      return result;
    case FileRead::State::NotAFile:
      // No copy is promised here, because SaveSettings refuses to replace something that is not a
      // regular file.
      result.message = Say(fallback, Txt::SettingsUnreadableNoSave, {path, file.why});
      return result;
    case FileRead::State::TooBig:
    case FileRead::State::Failed:
      result.message = Say(fallback, Txt::SettingsUnreadable, {path, file.why}) + KeptNote(target, fallback);
      return result;
    case FileRead::State::Read:
      break;
  }
  ParsedSettings parsed = ReadSettingsText(file.text, fallback);
  // The file may choose the language its own message is said in: read
  // again in it, only when there is something to say.
  const Language language = parsed.settings.language.value_or(fallback);
  if (parsed.badLines > 0 && language != fallback) parsed = ReadSettingsText(file.text, language);
  // Bad lines do not spoil the good ones: what was understood is used, and the message tells of
  // the rest.
  result.settings = std::move(parsed.settings);
  if (parsed.badLines == 0) return result;
  std::string lines;
  for (const std::string& problem : parsed.problems) lines += (lines.empty() ? "" : "; ") + problem;
  // With eight bad lines and five of them named, the message adds that there are 3 more.
  if (parsed.badLines > parsed.problems.size())
    lines += Say(language, Txt::SettingsMoreLines, {std::to_string(parsed.badLines - parsed.problems.size())});
  result.message = Say(language, Txt::SettingsLinesSkipped, {path, lines}) + KeptNote(target, language);
  return result;
}

// Checks first, then writes a temporary, then keeps the old file if it was not understood, and
// renames last. Up to that point a failure leaves the old settings in place, and each failure
// after the temporary is made removes it again.
bool SaveSettings(const Settings& settings, const std::string& path, std::string& error, Language language) {
  if (path.empty()) {
    error = Say(language, Txt::SettingsNoFolder);
    return false;
  }
  std::string why;
  const std::string target = LinkTarget(path, why);
  // Shows the link and the file behind it when they differ, so an error points to the place that
  // was really written.
  const std::string where = target.empty() || target == path ? path : path + " (" + target + ")";
  auto fail = [&](const std::string& reason) {
    error = Say(language, Txt::SettingsSaveFailed, {where, reason});
    return false;
  };
  if (target.empty()) return fail(why);
  const fs::path file(target);
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  if (ec) {
    error = Say(language, Txt::SettingsFolderFailed, {file.parent_path().string(), ec.message()});
    return false;
  }
  const std::string text = FormatSettings(settings);
  // What the game writes it must read back.
  if (text.size() > kMaxSettingsFileSize)
    return fail(Say(language, Txt::SettingsWouldBeTooBig,
                    {SizeText(text.size(), language), SizeText(kMaxSettingsFileSize, language)}));
  // A file there that was not read whole is the player's, not ours to lose.
  const FileRead old = ReadWhole(target, language);
  if (old.state == FileRead::State::NotAFile) return fail(std::string(Say(language, Txt::SettingsNotAFileThere)));
  // Worth keeping are a file that could not be read whole and one with lines not understood, since
  // the new text will not contain those lines.
  const bool keepOld = old.state == FileRead::State::TooBig || old.state == FileRead::State::Failed ||
                       (old.state == FileRead::State::Read && ReadSettingsText(old.text).badLines > 0);
  // Asked before anything is written, so a save that could not keep the old file stops early.
  if (keepOld && !FreeDamagedName(target)) return fail(Say(language, Txt::SettingsOldNotRead, {AllCopiesTaken(target, language)}));

  // In the same folder as the target, because a rename works only within one file system. The
  // process number keeps two running games from writing the same temporary.
  const std::string temp = target + ".tmp" + std::to_string(::getpid());
  // A fresh file of our own: never through a link or into a file found there.
  ::unlink(temp.c_str());
  // O_EXCL makes the call fail if the name has come back since the unlink. The mode 0666 is
  // reduced by the user's umask.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!f) {
    // Saved now, as close and unlink may change errno.
    const int openError = errno;
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
    }
    return fail(SystemReason(openError));
  }
  // A file the player made private stays private.
  if (old.state == FileRead::State::Read) ::fchmod(::fileno(f), old.mode & 07777);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The data must be on the disk before the rename; otherwise a power cut could leave the new name
  // on an empty or partial file.
  const int flushError = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0 ? 0 : errno;
  // Closed whatever happened before, and its result counts too, as an error in writing may show
  // only here.
  const bool closed = std::fclose(f) == 0;
  if (!written || flushError || !closed) {
    std::remove(temp.c_str());
    // A short write or a failed close has no error number saved, so it is reported as a general
    // input/output error.
    return fail(SystemReason(flushError ? flushError : EIO));
  }
  std::string kept;
  bool moved = false;
  // Done only when the new file is complete, so that a full disk, for example, does not cause the
  // old one to be moved.
  if (keepOld && !KeepDamaged(target, kept, moved, why, language)) {
    std::remove(temp.c_str());
    return fail(Say(language, Txt::SettingsCopyFailed, {why}));
  }
  // rename replaces the target in one step: another reader sees the old file or the new one, not a
  // mixture.
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    // Saved before the clean-up below, whose calls may overwrite it.
    const int renameError = errno;
    std::remove(temp.c_str());
    // The old file back in its place, or its second name gone.
    if (!kept.empty() && moved)
      std::rename(kept.c_str(), target.c_str());
    else if (!kept.empty())
      ::unlink(kept.c_str());
    return fail(SystemReason(renameError));
  }
  return true;
}

}  // namespace hk
