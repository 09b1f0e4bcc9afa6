#pragma once

struct SDL_Window;

namespace updater::screen::window {

/// What the window library leaves out on X11, done on the X connection of
/// `window` before it is first shown: the close function is withdrawn from
/// the window manager (no close button, no Close item), and a lost
/// connection (the session has ended, the display is gone) ends the program
/// at once with exit status 0, and a failed request no longer ends it.
/// Does nothing on other window systems.
void PrepareNativeWindow(SDL_Window* window);

/// Destroys the window and waits until the window system has answered every
/// request made so far, failed ones ignored. The X connection stays open
/// until the process ends: closing it through the library's shutdown would
/// put back Xlib's own error handler first, and a request to the window
/// that failed late (one is sent while it goes) would then end the process
/// with status 1. On other window systems it only destroys the window.
void DestroyNativeWindow(SDL_Window* window);

}  // namespace updater::screen::window
