#include "screen/backend.h"

namespace updater::screen {

// Not built yet: no terminal can be opened.
std::unique_ptr<Backend> MakeTerminalBackend() {
  return nullptr;
}

}  // namespace updater::screen
