// The page's physical key names (KeyboardEvent.code) as SDL's scan codes, so
// the browser build shares the desktop's tables of game keys.
#pragma once
#include <SDL_scancode.h>

namespace hk {

// SDL_SCANCODE_UNKNOWN for keys the game has no use for.
SDL_Scancode ScancodeFromDomCode(const char* code);

}  // namespace hk
