#pragma once

struct SDL_Surface;

namespace updater::screen::window {

/// The program's icon, 32 x 32 pixels with transparency; the caller frees
/// it. Nullptr when no surface can be made (the window then keeps the
/// system's default icon).
[[nodiscard]] SDL_Surface* MakeIcon();

}  // namespace updater::screen::window
