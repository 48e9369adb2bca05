// Model file reader with the exact line and number rules of the run time the
// game was written for, so a model that loads there loads here and one that
// fails there fails here.
#include "data/model_file.h"

#include <stdexcept>

#include "runtime/input_file.h"
#include "runtime/utf8.h"

namespace hk {

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kEndOfFile = 26;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Quoted(const std::string& s) { return "\"" + Printable(s, kQuotedPathChars) + "\""; }

// A line as an error message can quote it: a NUL byte would cut off the
// file's name after it, a broken character would garble the message, and a
// long line is cut short.
std::string Shown(const std::string& line) { return Printable(line); }

// One number line, converted and checked; `value` is what the line says,
// before it is narrowed to its field.
struct TNumberLine {
  int line;
  std::int32_t value;
};

[[noreturn]] void Refuse(const std::string& path, const TNumberLine& n, const std::string& what,
                         long long stored, const std::string& allowed) {
  std::string msg = "Model file " + Quoted(path) + " line " + std::to_string(n.line) + ": " + what + " " +
                    std::to_string(stored);
  if (stored != n.value) msg += " (" + std::to_string(n.value) + " kept to the field's width)";
  throw std::runtime_error(msg + " cannot be used; allowed: " + allowed);
}

}  // namespace

std::array<std::string, 10> SplitModelLines(std::string_view bytes) {
  const std::size_t end = bytes.find(kEndOfFile);
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::array<std::string, 10> lines;
  std::size_t pos = 0;
  for (std::string& line : lines) {
    if (pos >= bytes.size()) break;
    const std::size_t cr = bytes.find(kCR, pos);
    if (cr == std::string_view::npos) {
      line.assign(bytes.substr(pos));
      pos = bytes.size();
      continue;
    }
    line.assign(bytes.substr(pos, cr - pos));
    pos = cr + 1;
    if (pos < bytes.size() && bytes[pos] == kLF) ++pos;
  }
  return lines;
}

std::optional<std::int32_t> ConvertModelNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return std::nullopt;

  bool negative = false;
  bool hex = false;
  const char c = text[i];
  if (c == '+' || c == '-') {
    negative = c == '-';
    ++i;
  } else if (c == '$' || c == 'x' || c == 'X') {
    hex = true;
    ++i;
  } else if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;

  const long long limit = negative ? 2147483648LL : 2147483647LL;
  const int base = hex ? 16 : 10;
  long long value = 0;
  for (; i < text.size(); ++i) {
    const int d = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (d < 0) return std::nullopt;
    value = value * base + d;
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

TModelValues ParseModel(std::string_view bytes, const std::string& path) {
  const std::array<std::string, 10> lines = SplitModelLines(bytes);
  auto number = [&](int line) {
    const std::string& text = lines[static_cast<std::size_t>(line - 1)];
    const std::optional<std::int32_t> v = ConvertModelNumber(text);
    if (!v)
      throw std::runtime_error(Quoted(Shown(text)) + " is not a valid integer value (line " + std::to_string(line) +
                               " of " + path + ")");
    return TNumberLine{line, *v};
  };
  // All ten lines are converted first, in file order, as the loader reads them.
  const TNumberLine direction = number(2), armor = number(3), fuel = number(4), rockets = number(5),
                    bombs = number(6), width = number(8), height = number(9), speed = number(10);

  // A value wider than its field keeps its low bits (armour 300 is 44).
  TModelValues m;
  m.Direction = static_cast<std::uint8_t>(direction.value);
  m.Armor = static_cast<std::uint8_t>(armor.value);
  m.Fuel = static_cast<std::uint16_t>(fuel.value);
  m.Rockets = static_cast<std::uint8_t>(rockets.value);
  m.Bombs = static_cast<std::uint8_t>(bombs.value);
  m.Width = width.value;
  m.Height = height.value;
  m.Speed = static_cast<std::uint8_t>(speed.value);

  // Values that would run past a pool or a field of the game are refused
  // like a bad number, before the match starts.
  if (m.Fuel == 0) Refuse(path, fuel, "fuel", m.Fuel, "1 to 65535 (with 0 the chopper explodes at once)");
  if (m.Rockets > MaxModelStores) Refuse(path, rockets, "rockets", m.Rockets, "0 to 15 (a pool holds 15)");
  if (m.Bombs > MaxModelStores) Refuse(path, bombs, "bombs", m.Bombs, "0 to 15 (a pool holds 15)");
  if (m.Width < 1 || m.Width > MaxModelFrameWidth) Refuse(path, width, "frame width", m.Width, "1 to 63");
  if (m.Height < 1) Refuse(path, height, "frame height", m.Height, "1 or more");
  return m;
}

TModelValues ReadModelFile(const std::string& path) {
  std::string bytes, refusal;
  if (!ReadInputFile(path, MaxModelFileBytes, bytes, refusal))
    throw std::runtime_error("Cannot open model file " + Quoted(path) + ": " + refusal);
  return ParseModel(bytes, path);
}

std::uint8_t ApplyModel(const TModelValues& model, TSprite& chopper) {
  chopper.Direction = model.Direction;
  chopper.Armor = chopper.MaxArmor = model.Armor;
  chopper.Fuel = chopper.MaxFuel = model.Fuel;
  chopper.Rockets = chopper.MaxRockets = model.Rockets;
  chopper.Bombs = chopper.MaxBombs = model.Bombs;
  chopper.Width = model.Width;
  chopper.Height = model.Height;
  return model.Speed;
}

}  // namespace hk
