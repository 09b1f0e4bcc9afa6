#include "screen/window_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>

namespace updater::screen::window {
namespace {

// The Motif window manager hints, still the one way to ask the window
// managers of X11 to withhold single functions from a window.
struct MotifHints {
  unsigned long flags;
  unsigned long functions;
  unsigned long decorations;
  long input_mode;
  unsigned long status;
};
constexpr unsigned long kHintFunctions = 1UL << 0;
constexpr unsigned long kHintDecorations = 1UL << 1;
// The functions left to the user: all but closing.
constexpr unsigned long kFunctionResize = 1UL << 1;
constexpr unsigned long kFunctionMove = 1UL << 2;
constexpr unsigned long kFunctionMinimize = 1UL << 3;
constexpr unsigned long kFunctionMaximize = 1UL << 4;
constexpr unsigned long kDecorationAll = 1UL << 0;

// Called by Xlib when the connection to the display is lost. It must not
// return (Xlib would end the process with status 1), and nothing may touch
// the display any more, so the process ends here without running exit
// handlers that would.
int DisplayLost(Display*) {
  std::_Exit(0);
}

// Called by Xlib for a failed request. The default ends the process with
// status 1; the window can lose a request without harm (the library sends
// some to a window that is already gone while it shuts down).
int IgnoreRequestError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

void PrepareNativeWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return;
  }
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;

  MotifHints hints{kHintFunctions | kHintDecorations,
                   kFunctionResize | kFunctionMove | kFunctionMinimize |
                       kFunctionMaximize,
                   kDecorationAll, 0, 0};
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, xwindow, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&hints), 5);
  XFlush(display);

  XSetIOErrorHandler(DisplayLost);
  XSetErrorHandler(IgnoreRequestError);
}

void DestroyNativeWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  Display* display = nullptr;
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
      info.subsystem == SDL_SYSWM_X11) {
    display = info.info.x11.display;
  }
  SDL_DestroyWindow(window);
  if (display != nullptr) {
    XSetErrorHandler(IgnoreRequestError);
    XSync(display, False);
  }
}

}  // namespace updater::screen::window
