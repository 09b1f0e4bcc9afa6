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

}  // namespace updater::screen::window
