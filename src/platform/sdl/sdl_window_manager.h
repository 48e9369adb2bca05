// Whether anything would act on a full-screen request for a window.
#pragma once
#include <SDL.h>

namespace hk {

// False only on an X display where no window manager runs (a bare X server):
// there SDL's full-screen request goes unanswered and SDL waits a tenth of a
// second for the change. On any other video system, true.
bool WindowManagerRuns(SDL_Window* window);

}  // namespace hk
