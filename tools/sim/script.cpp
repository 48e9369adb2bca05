// Reading the runner's script.
#include "script.h"

#include <cctype>
#include <charconv>
#include <map>
#include <sstream>

#include "runtime/input/key_codes.h"
#include "runtime/utf8.h"

namespace hk::sim {
namespace {

// Turns script text into Command records line by line, and stops with a ScriptError at the first
// line it cannot read. ParseScript takes the pass number and the command name, then each command's
// branch checks its arguments and fills only the fields it uses. Keys take two routes: down and up
// become scan codes for the held-key state, while key becomes a virtual key for a key event, so
// one name can give different numbers. Both lookups try names before plain numbers. The name
// tables are built once and kept between calls.
std::optional<long> ParseNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  long value = 0;
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  int base = 10;
  bool negative = false;
  // from_chars takes neither a plus sign nor a 0x prefix, so both are stripped by hand. "-0x10"
  // sets negative, then base 16, reads "10" as 16 and returns -16.
  if (*begin == '-' || *begin == '+') {
    negative = *begin == '-';
    ++begin;
  }
  // Asks for at least one character after the prefix. A bare "0x" stays decimal, stops at the x
  // and is refused below.
  if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
    base = 16;
    begin += 2;
  }
  auto [ptr, ec] = std::from_chars(begin, end, value, base);
  // Text left over after the digits, as in "12ab", is refused, and so is a number too large for
  // long.
  if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
  return negative ? -value : value;
}

const std::map<std::string, std::uint8_t>& ScanCodeNames() {
  static const std::map<std::string, std::uint8_t> names = [] {
    std::map<std::string, std::uint8_t> m{
        {"UP", DIK_UP},           {"DOWN", DIK_DOWN},         {"LEFT", DIK_LEFT},     {"RIGHT", DIK_RIGHT},
        {"ESCAPE", DIK_ESCAPE},   {"RETURN", DIK_RETURN},     {"SPACE", DIK_SPACE},   {"LSHIFT", DIK_LSHIFT},
        {"RSHIFT", DIK_RSHIFT},   {"LCONTROL", DIK_LCONTROL}, {"RCONTROL", DIK_RCONTROL},
        {"LMENU", DIK_LMENU},     {"RMENU", DIK_RMENU},       {"F11", DIK_F11},       {"F12", DIK_F12},
        {"NUMPAD0", DIK_NUMPAD0}, {"NUMPAD1", DIK_NUMPAD1},   {"NUMPAD2", DIK_NUMPAD2},
        {"NUMPAD3", DIK_NUMPAD3}, {"NUMPAD4", DIK_NUMPAD4},   {"NUMPAD5", DIK_NUMPAD5},
        {"NUMPAD6", DIK_NUMPAD6}, {"NUMPAD7", DIK_NUMPAD7},   {"NUMPAD8", DIK_NUMPAD8},
        {"NUMPAD9", DIK_NUMPAD9}, {"0", DIK_0},
    };
    // Scan codes follow the keyboard's rows, not the alphabet, so each row is counted from its
    // first key: E is at index 2, giving DIK_Q + 2.
    const char* letters = "QWERTYUIOP";
    for (int i = 0; letters[i]; ++i) m[std::string(1, letters[i])] = static_cast<std::uint8_t>(DIK_Q + i);
    letters = "ASDFGHJKL";
    for (int i = 0; letters[i]; ++i) m[std::string(1, letters[i])] = static_cast<std::uint8_t>(DIK_A + i);
    letters = "ZXCVBNM";
    for (int i = 0; letters[i]; ++i) m[std::string(1, letters[i])] = static_cast<std::uint8_t>(DIK_Z + i);
    // The codes run from 1 to 9 with 0 after them, which is why "0" has its own entry above.
    for (int i = 1; i <= 9; ++i) m[std::to_string(i)] = static_cast<std::uint8_t>(DIK_1 + i - 1);
    // Stops at F10, because the codes of F11 and F12 do not follow on from it; they are listed by
    // name above.
    for (int i = 1; i <= 10; ++i) m["F" + std::to_string(i)] = static_cast<std::uint8_t>(DIK_F1 + i - 1);
    return m;
  }();
  return names;
}

// Marked noreturn, so code after a failed check can use the optional's value without another test.
[[noreturn]] void Fail(int line, const std::string& why) {
  throw ScriptError("script line " + std::to_string(line) + ": " + why);
}

}  // namespace

std::optional<std::uint8_t> ScanCodeByName(const std::string& name) {
  const auto& names = ScanCodeNames();
  // Names win over numbers: "1" is the key with the digit 1, not scan code 1. Names are
  // case-sensitive, so "up" is unknown.
  if (auto it = names.find(name); it != names.end()) return it->second;
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X'))
    if (auto v = ParseNumber(name); v && *v >= 0 && *v <= 255) return static_cast<std::uint8_t>(*v);
  // Plain numbers need two characters or more, as single digits are key names: "28" is code 28,
  // and code 5 can be written "05" or "0x5".
  if (name.size() > 1 && std::isdigit(static_cast<unsigned char>(name[0])))
    if (auto v = ParseNumber(name); v && *v >= 0 && *v <= 255) return static_cast<std::uint8_t>(*v);
  return std::nullopt;
}

std::optional<std::uint16_t> VirtualKeyByName(const std::string& name) {
  if (name == "ESCAPE") return VK_ESCAPE;
  if (name == "RETURN") return VK_RETURN;
  if (name == "SPACE") return VK_SPACE;
  if (name == "TAB") return VK_TAB;
  if (name == "UP") return VK_UP;
  if (name == "DOWN") return VK_DOWN;
  if (name == "LEFT") return VK_LEFT;
  if (name == "RIGHT") return VK_RIGHT;
  if (name == "PAUSE") return VK_PAUSE;
  if (name == "DELETE") return VK_DELETE;
  if (name == "COMMA") return VK_OEM_COMMA;
  if (name == "PERIOD") return VK_OEM_PERIOD;
  // Virtual keys of capital letters and digits equal their ASCII codes, so "A" gives 65 and "5"
  // gives 53, not 5.
  if (name.size() == 1 && (std::isupper(static_cast<unsigned char>(name[0])) ||
                           std::isdigit(static_cast<unsigned char>(name[0]))))
    return static_cast<std::uint16_t>(name[0]);
  // "F" alone was taken as a letter above. "F5" gives VK_F1 + 4; "F13" is out of range, falls
  // through and is no number either, so it is unknown.
  if (name.size() >= 2 && name[0] == 'F') {
    if (auto v = ParseNumber(name.substr(1)); v && *v >= 1 && *v <= 12)
      return static_cast<std::uint16_t>(VK_F1 + *v - 1);
  }
  // What is left may be a raw code, decimal or hexadecimal, up to the 16 bits the result holds.
  if (auto v = ParseNumber(name); v && *v >= 0 && *v <= 0xFFFF) return static_cast<std::uint16_t>(*v);
  return std::nullopt;
}

std::vector<Command> ParseScript(const std::string& text) {
  std::vector<Command> commands;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    // Blank and comment lines count too, so the number in a message matches the file.
    ++lineNo;
    // Files with Windows line ends leave a carriage return here. The word splitting would skip it,
    // but dialog cuts its path out of raw and would keep it.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::istringstream words(raw);
    std::string first;
    // A # marks a comment only at the start of the line's first word; later in a line it is an
    // ordinary argument.
    if (!(words >> first) || first[0] == '#') continue;
    Command c;
    c.line = lineNo;
    auto pass = ParseNumber(first);
    // The upper limit also keeps the value within int for the cast below.
    if (!pass || *pass < -1 || *pass > 100000000) Fail(lineNo, "\"" + Printable(first) + "\" is not a pass number");
    c.pass = static_cast<int>(*pass);
    std::string name;
    if (!(words >> name)) Fail(lineNo, "a command is missing after the pass number");
    std::vector<std::string> args;
    for (std::string a; words >> a;) args.push_back(a);
    auto argCount = [&](std::size_t n) {
      if (args.size() != n) Fail(lineNo, name + " takes " + std::to_string(n) + " argument(s)");
    };
    if (name == "down" || name == "up") {
      c.kind = name == "down" ? CommandKind::Down : CommandKind::Up;
      if (args.empty()) Fail(lineNo, name + " needs at least one key");
      for (const auto& a : args) {
        auto code = ScanCodeByName(a);
        if (!code) Fail(lineNo, "unknown key \"" + Printable(a) + "\"");
        // One command can carry several keys, kept in the order written; a single unknown one
        // refuses the line.
        c.scanCodes.push_back(*code);
      }
    } else if (name == "key") {
      c.kind = CommandKind::Key;
      if (args.empty()) Fail(lineNo, "key needs a key name");
      auto vk = VirtualKeyByName(args[0]);
      if (!vk) Fail(lineNo, "unknown key \"" + Printable(args[0]) + "\"");
      c.virtualKey = *vk;
      // Modifiers follow the key in free order, and repeating one changes nothing.
      for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "shift")
          c.shift = true;
        else if (args[i] == "ctrl")
          c.ctrl = true;
        else if (args[i] == "alt")
          c.alt = true;
        else
          Fail(lineNo, "unknown modifier \"" + Printable(args[i]) + "\"");
      }
    } else if (name == "mouse") {
      c.kind = CommandKind::Mouse;
      argCount(2);
      auto dx = ParseNumber(args[0]), dy = ParseNumber(args[1]);
      if (!dx || !dy || *dx < -100000 || *dx > 100000 || *dy < -100000 || *dy > 100000)
        Fail(lineNo, "mouse takes two whole numbers");
      c.dx = static_cast<int>(*dx);
      c.dy = static_cast<int>(*dy);
    } else if (name == "button") {
      argCount(1);
      if (args[0] == "down")
        c.kind = CommandKind::ButtonDown;
      else if (args[0] == "up")
        c.kind = CommandKind::ButtonUp;
      else
        Fail(lineNo, "button takes down or up");
    } else if (name == "deactivate" || name == "restore" || name == "activate" || name == "music-end" ||
               name == "lose-surfaces" || name == "start-match" || name == "desync") {
      argCount(0);
      // start-match is the chain's last resort: a name added to the condition above without its
      // own entry here would silently start a match.
      c.kind = name == "deactivate"      ? CommandKind::Deactivate
               : name == "restore"       ? CommandKind::Restore
               : name == "activate"      ? CommandKind::Activate
               : name == "music-end"     ? CommandKind::MusicEnd
               : name == "lose-surfaces" ? CommandKind::LoseSurfaces
               : name == "desync"        ? CommandKind::Desync
                                         : CommandKind::StartMatch;
    } else if (name == "pad-connect" || name == "pad-disconnect") {
      argCount(1);
      c.kind = name == "pad-connect" ? CommandKind::PadConnect : CommandKind::PadDisconnect;
      auto pad = ParseNumber(args[0]);
      if (!pad || *pad < 0 || *pad > 1000) Fail(lineNo, "a pad is a number");
      c.pad = static_cast<int>(*pad);
    } else if (name == "pad-button") {
      argCount(3);
      c.kind = CommandKind::PadButton;
      // Simulation::Apply casts these numbers straight to PadButton, so they must agree with that
      // enum.
      static const std::map<std::string, int> buttons = {{"A", 0}, {"B", 1}, {"X", 2}, {"Y", 3}, {"UP", 4},
                                                         {"DOWN", 5}, {"LEFT", 6}, {"RIGHT", 7}, {"START", 8}};
      auto pad = ParseNumber(args[0]);
      auto button = buttons.find(args[1]);
      if (!pad || *pad < 0 || *pad > 1000 || button == buttons.end() || (args[2] != "down" && args[2] != "up"))
        Fail(lineNo, "pad-button takes PAD A|B|X|Y|UP|DOWN|LEFT|RIGHT|START down|up");
      c.pad = static_cast<int>(*pad);
      c.padControl = button->second;
      // Stored as 1 for down and 0 for up.
      c.padValue = args[2] == "down";
    } else if (name == "pad-axis") {
      argCount(3);
      c.kind = CommandKind::PadAxis;
      auto pad = ParseNumber(args[0]);
      auto value = ParseNumber(args[2]);
      if (!pad || *pad < 0 || *pad > 1000 || (args[1] != "LEFTX" && args[1] != "LEFTY") || !value ||
          *value < -32768 || *value > 32767)
        Fail(lineNo, "pad-axis takes PAD LEFTX|LEFTY VALUE");
      c.pad = static_cast<int>(*pad);
      // Cast to PadAxis when applied, so 0 and 1 must agree with that enum.
      c.padControl = args[1] == "LEFTX" ? 0 : 1;
      c.padValue = static_cast<int>(*value);
    } else if (name == "dialog") {
      c.kind = CommandKind::Dialog;
      // The rest of the line is the path, so names with spaces work.
      const auto at = raw.find("dialog");
      // The first match is the command word itself, since only a number stands before it. In "5
      // dialog  my map" it is found at 2, the rest from 8 is "  my map", and skipping the blanks
      // leaves "my map".
      std::string rest = raw.substr(at + 6);
      const auto b = rest.find_first_not_of(" \t");
      rest = b == std::string::npos ? "" : rest.substr(b);
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
      if (rest.empty()) Fail(lineNo, "dialog takes a path or cancel");
      // The word cancel leaves path unset, which is how a cancelled dialog is told from a chosen
      // file.
      if (rest != "cancel") c.path = rest;
    } else {
      Fail(lineNo, "unknown command \"" + Printable(name) + "\"");
    }
    commands.push_back(std::move(c));
  }
  return commands;
}

}  // namespace hk::sim
