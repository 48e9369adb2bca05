// SDL's physical key codes turned into the game's scan codes (the keyboard
// state's index) and virtual-key codes (key-down events).
#pragma once
#include <SDL.h>

#include <cstdint>

namespace hk {

// 0 for keys the game's keyboard state has no byte for.
std::uint8_t ScanCodeFromSdl(SDL_Scancode code);
// 0 for keys that have no virtual-key code the game knows.
std::uint16_t VirtualKeyFromSdl(SDL_Scancode code);

}  // namespace hk
