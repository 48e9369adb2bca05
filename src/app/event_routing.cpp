#include "app/event_routing.h"

#include <algorithm>

#include "app/application.h"
#include "app/tfrmdd.h"
#include "runtime/video/geometry.h"

namespace hk {

void EventRouter::KeyDown(std::uint16_t key, TShiftState shift, bool repeat) {
  if (repeat && form_.presentation.modern && form_.comforts.DropsRepeat(key)) return;
  RunHandler(form_, [&] { form_.FormKeyDown(key, shift); });
}

void EventRouter::PadButtonDown(PadButton button) {
  // Start is no player key: it pauses a match as the Pause key does, and
  // the classic game has no pause on a pad.
  if (button == PadButton::Start) {
    if (form_.presentation.modern) RunHandler(form_, [&] { form_.FormKeyDown(VK_PAUSE, TShiftState{}); });
    return;
  }
  RunHandler(form_, [&] { form_.PadButtonDown(button); });
}

void EventRouter::PointAt(int x, int y) {
  // Where the finger is, the pointer's tip is; the pointer stays on the
  // screen whole (14 x 13).
  form_.MenuCursor.X = std::min(x, static_cast<int>(kScreenWidth) - 15);
  form_.MenuCursor.Y = std::min(y, static_cast<int>(kScreenHeight) - 15);
  form_.modernMenu.pointerHidden = false;
}

void EventRouter::FocusLost() {
  RunHandler(form_, [&] { form_.ApplicationEvents1Deactivate(); });
}

void EventRouter::FocusGained(bool resume) {
  Activated();
  if (resume) Restored();
}

void EventRouter::Activated() { form_.FormActivate(); }

void EventRouter::Restored() {
  RunHandler(form_, [&] { form_.ApplicationEvents1Restore(); });
}

}  // namespace hk
