// The game's own message box, drawn in the game window over its last page:
// it takes its keys from the game window whatever the window manager does
// with the focus, and its lines are wrapped to the screen.
#pragma once
#include <SDL.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/video/surface.h"

namespace hk {

// The lines of `message` as they fit `width` pixels: each line of the
// message made printable, with quotes and dashes the font lacks as their
// ASCII kin, and broken between words (within a word that does not fit,
// between characters); at most `maxLines`, the last of them ending in "..."
// when more was cut.
std::vector<std::string> WrapMessage(std::string_view message, int width, std::size_t maxLines);

// Draws the box (title, wrapped message, the hint how to close it) over the
// page, centred, never larger than the page.
void DrawMessageBox(TPixelCanvas& page, std::string_view title, std::string_view message, std::string_view hint);

// Whether an event closes a box shown at `shownAt` (SDL ticks): a fresh
// press of Return, Enter, Escape or Space, or a mouse click, made after the
// box appeared. Keys pressed before it (still queued from the action that
// failed) and held keys repeating do not.
bool ClosesMessageBox(const SDL_Event& e, Uint32 shownAt);

// Throws away the key presses, typed text and clicks queued so far: what the
// player pressed while a box was up must not run again afterwards.
void DropQueuedInput();

}  // namespace hk
