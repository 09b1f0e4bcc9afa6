#include "screen/backend.h"

namespace updater::screen {

// This build has no desktop window.
std::unique_ptr<Backend> MakeWindowBackend() {
  return nullptr;
}

bool WindowDisplayReachable() {
  return false;
}

}  // namespace updater::screen
