// Kept apart from the rest of the back end: the X headers define names
// (None, Status, Bool ...) that other code uses for itself.
#include "platform/sdl/sdl_window_manager.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace hk {

namespace {

int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The window named by a WINDOW property of w; 0 when it has none.
Window WindowProperty(Display* display, Window w, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  Window found = 0;
  if (XGetWindowProperty(display, w, property, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && items == 1 && data)
    found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return found;
}

}  // namespace

bool WindowManagerRuns(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  // A running manager names its own window on the root window, and that
  // window names itself again; a manager that has quit leaves a name that
  // leads nowhere.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  const Window manager = WindowProperty(display, DefaultRootWindow(display), check);
  if (manager == 0) return false;
  XSync(display, False);
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(IgnoreError);
  const Window named = WindowProperty(display, manager, check);
  XSync(display, False);
  XSetErrorHandler(previous);
  return named == manager;
}

}  // namespace hk
