// Keyboard codes: scan codes index the 256-byte keyboard state (they name
// physical key positions); virtual-key codes come with key-down events.
#pragma once
#include <cstdint>

namespace hk {

// Scan codes.
inline constexpr std::uint8_t DIK_ESCAPE = 0x01;
// Digit n from 1 to 9 is DIK_1 + n - 1, so 5 is 0x06. Zero comes after nine, as on the key row,
// and not before one.
inline constexpr std::uint8_t DIK_1 = 0x02;  // 1..9 follow in order
inline constexpr std::uint8_t DIK_0 = 0x0B;
inline constexpr std::uint8_t DIK_MINUS = 0x0C;
inline constexpr std::uint8_t DIK_EQUALS = 0x0D;
inline constexpr std::uint8_t DIK_BACK = 0x0E;
inline constexpr std::uint8_t DIK_TAB = 0x0F;
// Letters run along the keyboard rows and not through the alphabet: this row is 0x10 to 0x19. A
// letter's code therefore cannot be computed from its character.
inline constexpr std::uint8_t DIK_Q = 0x10;
inline constexpr std::uint8_t DIK_W = 0x11;
inline constexpr std::uint8_t DIK_E = 0x12;
inline constexpr std::uint8_t DIK_R = 0x13;
inline constexpr std::uint8_t DIK_T = 0x14;
inline constexpr std::uint8_t DIK_Y = 0x15;
inline constexpr std::uint8_t DIK_U = 0x16;
inline constexpr std::uint8_t DIK_I = 0x17;
inline constexpr std::uint8_t DIK_O = 0x18;
inline constexpr std::uint8_t DIK_P = 0x19;
inline constexpr std::uint8_t DIK_LBRACKET = 0x1A;
inline constexpr std::uint8_t DIK_RBRACKET = 0x1B;
inline constexpr std::uint8_t DIK_RETURN = 0x1C;
inline constexpr std::uint8_t DIK_LCONTROL = 0x1D;
// The second letter row starts here, after Enter and left Ctrl have taken 0x1C and 0x1D.
inline constexpr std::uint8_t DIK_A = 0x1E;
inline constexpr std::uint8_t DIK_S = 0x1F;
inline constexpr std::uint8_t DIK_D = 0x20;
inline constexpr std::uint8_t DIK_F = 0x21;
inline constexpr std::uint8_t DIK_G = 0x22;
inline constexpr std::uint8_t DIK_H = 0x23;
inline constexpr std::uint8_t DIK_J = 0x24;
inline constexpr std::uint8_t DIK_K = 0x25;
inline constexpr std::uint8_t DIK_L = 0x26;
inline constexpr std::uint8_t DIK_SEMICOLON = 0x27;
inline constexpr std::uint8_t DIK_APOSTROPHE = 0x28;
inline constexpr std::uint8_t DIK_GRAVE = 0x29;
inline constexpr std::uint8_t DIK_LSHIFT = 0x2A;
inline constexpr std::uint8_t DIK_BACKSLASH = 0x2B;
// The bottom letter row, 0x2C to 0x32, with the punctuation keys directly after it.
inline constexpr std::uint8_t DIK_Z = 0x2C;
inline constexpr std::uint8_t DIK_X = 0x2D;
inline constexpr std::uint8_t DIK_C = 0x2E;
inline constexpr std::uint8_t DIK_V = 0x2F;
inline constexpr std::uint8_t DIK_B = 0x30;
inline constexpr std::uint8_t DIK_N = 0x31;
inline constexpr std::uint8_t DIK_M = 0x32;
inline constexpr std::uint8_t DIK_COMMA = 0x33;
inline constexpr std::uint8_t DIK_PERIOD = 0x34;
inline constexpr std::uint8_t DIK_SLASH = 0x35;
inline constexpr std::uint8_t DIK_RSHIFT = 0x36;
inline constexpr std::uint8_t DIK_MULTIPLY = 0x37;
inline constexpr std::uint8_t DIK_LMENU = 0x38;
inline constexpr std::uint8_t DIK_SPACE = 0x39;
inline constexpr std::uint8_t DIK_CAPITAL = 0x3A;
// F10 is thus 0x44. The run ends there, because the next value, 0x45, is Num Lock; F11 and F12
// need their own constants.
inline constexpr std::uint8_t DIK_F1 = 0x3B;  // F1..F10 follow in order
inline constexpr std::uint8_t DIK_NUMLOCK = 0x45;
inline constexpr std::uint8_t DIK_SCROLL = 0x46;
// The numpad is numbered by rows from the top, with minus and plus closing the first two, so a
// digit cannot be added to DIK_NUMPAD0: 0x52 + 1 is DIK_DECIMAL, not 1.
inline constexpr std::uint8_t DIK_NUMPAD7 = 0x47;
inline constexpr std::uint8_t DIK_NUMPAD8 = 0x48;
inline constexpr std::uint8_t DIK_NUMPAD9 = 0x49;
inline constexpr std::uint8_t DIK_SUBTRACT = 0x4A;
inline constexpr std::uint8_t DIK_NUMPAD4 = 0x4B;
inline constexpr std::uint8_t DIK_NUMPAD5 = 0x4C;
inline constexpr std::uint8_t DIK_NUMPAD6 = 0x4D;
inline constexpr std::uint8_t DIK_ADD = 0x4E;
inline constexpr std::uint8_t DIK_NUMPAD1 = 0x4F;
inline constexpr std::uint8_t DIK_NUMPAD2 = 0x50;
inline constexpr std::uint8_t DIK_NUMPAD3 = 0x51;
inline constexpr std::uint8_t DIK_NUMPAD0 = 0x52;
inline constexpr std::uint8_t DIK_DECIMAL = 0x53;
inline constexpr std::uint8_t DIK_F11 = 0x57;
inline constexpr std::uint8_t DIK_F12 = 0x58;
// From here on the codes are those of a related key with 0x80 added: numpad Enter is 0x1C + 0x80,
// right Ctrl 0x1D + 0x80. An index into the key state must stay unsigned to reach them.
inline constexpr std::uint8_t DIK_NUMPADENTER = 0x9C;
inline constexpr std::uint8_t DIK_RCONTROL = 0x9D;
inline constexpr std::uint8_t DIK_DIVIDE = 0xB5;
inline constexpr std::uint8_t DIK_RMENU = 0xB8;
// The navigation keys pair with the numpad in the same way: Home is numpad 7 (0x47) plus 0x80, and
// Up is numpad 8 plus 0x80. Both sets can therefore be bound separately, as the classic keys of
// player 2 do.
inline constexpr std::uint8_t DIK_HOME = 0xC7;
inline constexpr std::uint8_t DIK_UP = 0xC8;
inline constexpr std::uint8_t DIK_PRIOR = 0xC9;
inline constexpr std::uint8_t DIK_LEFT = 0xCB;
inline constexpr std::uint8_t DIK_RIGHT = 0xCD;
inline constexpr std::uint8_t DIK_END = 0xCF;
inline constexpr std::uint8_t DIK_DOWN = 0xD0;
inline constexpr std::uint8_t DIK_NEXT = 0xD1;
inline constexpr std::uint8_t DIK_INSERT = 0xD2;
inline constexpr std::uint8_t DIK_DELETE = 0xD3;

// The byte of a held key.
inline constexpr std::uint8_t kKeyDown = 0x80;

// Virtual-key codes.
inline constexpr std::uint16_t VK_BACK = 0x08;
inline constexpr std::uint16_t VK_TAB = 0x09;
// The two kinds of code overlap in value and must not be mixed: 0x1C is Enter as a scan code,
// while here Enter is 0x0D.
inline constexpr std::uint16_t VK_RETURN = 0x0D;
inline constexpr std::uint16_t VK_SHIFT = 0x10;
inline constexpr std::uint16_t VK_CONTROL = 0x11;
inline constexpr std::uint16_t VK_MENU = 0x12;
inline constexpr std::uint16_t VK_PAUSE = 0x13;
// The same number as a scan code is DIK_RBRACKET.
inline constexpr std::uint16_t VK_ESCAPE = 0x1B;
inline constexpr std::uint16_t VK_SPACE = 0x20;
inline constexpr std::uint16_t VK_PRIOR = 0x21;
inline constexpr std::uint16_t VK_NEXT = 0x22;
inline constexpr std::uint16_t VK_END = 0x23;
inline constexpr std::uint16_t VK_HOME = 0x24;
// The arrows go left, up, right, down, which differs from the right, down, up, left order of a
// player's controls.
inline constexpr std::uint16_t VK_LEFT = 0x25;
inline constexpr std::uint16_t VK_UP = 0x26;
inline constexpr std::uint16_t VK_RIGHT = 0x27;
inline constexpr std::uint16_t VK_DOWN = 0x28;
inline constexpr std::uint16_t VK_DELETE = 0x2E;
// Unlike the scan codes, these allow arithmetic: numpad 7 is 0x60 + 7 = 0x67.
inline constexpr std::uint16_t VK_NUMPAD0 = 0x60;  // NUMPAD0..9 follow in order
// Fn is VK_F1 + n - 1 for the whole run, so F12 is 0x70 + 11 = 0x7B, with no gap after F10.
inline constexpr std::uint16_t VK_F1 = 0x70;       // F1..F12 follow in order
inline constexpr std::uint16_t VK_F3 = 0x72;
inline constexpr std::uint16_t VK_F9 = 0x78;
inline constexpr std::uint16_t VK_F10 = 0x79;
inline constexpr std::uint16_t VK_F11 = 0x7A;
inline constexpr std::uint16_t VK_F12 = 0x7B;
// Typed into text fields (an address): the numpad's point and minus, and the
// main keyboard's semicolon (a colon with Shift), minus and point.
inline constexpr std::uint16_t VK_SUBTRACT = 0x6D;
// A different code from VK_OEM_PERIOD, so code that accepts a typed point has to test for both.
inline constexpr std::uint16_t VK_DECIMAL = 0x6E;
inline constexpr std::uint16_t VK_OEM_1 = 0xBA;
inline constexpr std::uint16_t VK_OEM_COMMA = 0xBC;  // a replay's frame back
inline constexpr std::uint16_t VK_OEM_MINUS = 0xBD;
inline constexpr std::uint16_t VK_OEM_PERIOD = 0xBE;

// The modifier keys held at the moment of a key press.
struct TShiftState {
  // The flags are independent, so Ctrl with Shift sets two of them, and a default-constructed
  // state means no modifier. Left and right keys are not told apart here, though the scan codes
  // separate them.
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
};

}  // namespace hk
