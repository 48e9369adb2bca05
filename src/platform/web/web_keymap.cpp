/*
 * Turns the browser's name for a physical key into SDL's scan code: letters, digits and F1 to F10
 * are computed from the name's last characters, and the other keys are looked up in a table. It
 * keeps no state, so a key's press and its release give the same code, which the platform relies
 * on to clear a held key. A name that fits neither way gives SDL_SCANCODE_UNKNOWN, and the key
 * listeners then leave the key to the browser.
 */
#include "platform/web/web_keymap.h"

#include <cstring>
#include <string_view>

namespace hk {

namespace {

struct Entry {
  std::string_view code;
  SDL_Scancode scancode;
};

// Names match whole and case-sensitively. A key missing here and from the computed ranges never
// reaches the game.
constexpr Entry kNamed[] = {
    {"Escape", SDL_SCANCODE_ESCAPE},        {"Minus", SDL_SCANCODE_MINUS},
    {"Equal", SDL_SCANCODE_EQUALS},         {"Backspace", SDL_SCANCODE_BACKSPACE},
    {"Tab", SDL_SCANCODE_TAB},              {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET}, {"Enter", SDL_SCANCODE_RETURN},
    {"ControlLeft", SDL_SCANCODE_LCTRL},    {"ControlRight", SDL_SCANCODE_RCTRL},
    {"Semicolon", SDL_SCANCODE_SEMICOLON},  {"Quote", SDL_SCANCODE_APOSTROPHE},
    {"Backquote", SDL_SCANCODE_GRAVE},      {"ShiftLeft", SDL_SCANCODE_LSHIFT},
    {"ShiftRight", SDL_SCANCODE_RSHIFT},    {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"Comma", SDL_SCANCODE_COMMA},          {"Period", SDL_SCANCODE_PERIOD},
    {"Slash", SDL_SCANCODE_SLASH},          {"AltLeft", SDL_SCANCODE_LALT},
    {"AltRight", SDL_SCANCODE_RALT},        {"Space", SDL_SCANCODE_SPACE},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK},    {"NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
    {"ScrollLock", SDL_SCANCODE_SCROLLLOCK}, {"Pause", SDL_SCANCODE_PAUSE},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY}, {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {"NumpadAdd", SDL_SCANCODE_KP_PLUS},    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
    {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE}, {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"ArrowUp", SDL_SCANCODE_UP},           {"ArrowDown", SDL_SCANCODE_DOWN},
    {"ArrowLeft", SDL_SCANCODE_LEFT},       {"ArrowRight", SDL_SCANCODE_RIGHT},
    {"Home", SDL_SCANCODE_HOME},            {"End", SDL_SCANCODE_END},
    {"PageUp", SDL_SCANCODE_PAGEUP},        {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"Insert", SDL_SCANCODE_INSERT},        {"Delete", SDL_SCANCODE_DELETE},
    {"F11", SDL_SCANCODE_F11},              {"F12", SDL_SCANCODE_F12},
};

}  // namespace

SDL_Scancode ScancodeFromDomCode(const char* code) {
  // Must come before the string_view, which cannot be built from a null pointer.
  if (!code) return SDL_SCANCODE_UNKNOWN;
  // The length tests below keep each index inside the name and let longer names such as
  // "NumpadAdd" go on to the table.
  const std::string_view c(code);
  // "KeyA".."KeyZ", "Digit0".."Digit9", "Numpad0".."Numpad9", "F1".."F10".
  if (c.size() == 4 && c.starts_with("Key") && c[3] >= 'A' && c[3] <= 'Z')
    return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c[3] - 'A'));
  // SDL puts 0 after 9, so 0 needs its own case: "Digit3" gives SDL_SCANCODE_1 + 2, but "Digit0"
  // would give the code before 1, which is Z.
  if (c.size() == 6 && c.starts_with("Digit") && c[5] >= '0' && c[5] <= '9')
    return c[5] == '0' ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c[5] - '1'));
  // The keypad has the same order; without its own case "Numpad0" would come out as the keypad's
  // Enter.
  if (c.size() == 7 && c.starts_with("Numpad") && c[6] >= '0' && c[6] <= '9')
    return c[6] == '0' ? SDL_SCANCODE_KP_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + (c[6] - '1'));
  if (c.size() == 2 && c[0] == 'F' && c[1] >= '1' && c[1] <= '9')
    return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (c[1] - '1'));
  // Three characters long, so the rule above misses it.
  if (c == "F10") return SDL_SCANCODE_F10;
  for (const Entry& e : kNamed)
    if (e.code == c) return e.scancode;
  return SDL_SCANCODE_UNKNOWN;
}

}  // namespace hk
