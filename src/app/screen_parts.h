// What the modern screens below the menu share: their colours, the plates
// their buttons are drawn as, the pointer moved by the mouse, and the end of
// a screen's frame (the line of help, the pointer, the flip).
#pragma once
#include <string_view>

#include "runtime/video/geometry.h"
#include "runtime/video/surface.h"

namespace hk {

class TfrmDD;

namespace screen {

inline constexpr Pixel kBlack = PixelFromRgb(0, 0, 0);
inline constexpr Pixel kLabel = PixelFromRgb(150, 170, 210);
inline constexpr Pixel kValue = PixelFromRgb(230, 230, 240);
// What is not in use now: dimmer than the values, yet 5:1 on black.
inline constexpr Pixel kDim = PixelFromRgb(120, 126, 150);
inline constexpr Pixel kLit = PixelFromRgb(255, 236, 150);
inline constexpr Pixel kLitFill = PixelFromRgb(36, 62, 124);
inline constexpr Pixel kRim = PixelFromRgb(255, 210, 60);
inline constexpr Pixel kSteel = PixelFromRgb(110, 120, 150);
inline constexpr Pixel kNavy = PixelFromRgb(24, 30, 64);
inline constexpr Pixel kWarn = PixelFromRgb(255, 90, 60);
// Player 1's green and player 2's red, as their choppers.
inline constexpr Pixel kPlayerInk[2] = {PixelFromRgb(80, 200, 90), PixelFromRgb(230, 80, 70)};

// Fills a rectangle, clipped to the canvas.
void FillArea(TPixelCanvas& canvas, int x, int y, int w, int h, Pixel p);
// A one-pixel frame just inside the rectangle.
void Outline(TPixelCanvas& canvas, int x, int y, int w, int h, Pixel p);
void Outline(TPixelCanvas& canvas, const TRect& r, Pixel p);
// A button: a navy plate with a steel rim and its label centred, or, lit,
// the blue plate with a gold rim and yellow lettering.
void Plate(TPixelCanvas& canvas, const TRect& r, std::string_view label, bool lit);

// What the mouse did since the last pass; the menu's pointer follows it.
struct PointerPass {
  bool clicked = false;      // the left button went down
  bool backClicked = false;  // the right button went down
  bool moved = false;
};
// `leftWasDown`/`rightWasDown` are the screen's own memory of its buttons.
// `wheel`, when given, gets the wheel's turn: 120 a notch, away from the
// player positive.
PointerPass MovePointer(TfrmDD& form, bool& leftWasDown, bool& rightWasDown, int* wheel = nullptr);

// The line of help at the foot of the page, the pointer over everything, and
// the page shown.
HResult FinishFrame(TfrmDD& form, TSurface& page, std::string_view help);

}  // namespace screen
}  // namespace hk
