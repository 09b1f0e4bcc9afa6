/*
 * Fills Settings from environment variables and stops at the first malformed one with a one-line
 * error, which main reports before any screen is opened.
 */
#include "app/settings.h"

#include "platform/failpoints.h"
#include "platform/process.h"
#include "screen/backend.h"

#ifndef VX_DEFAULT_UPDATE_HOST
// Used when VX_UPDATE_HOST is unset; a build can define the macro to change it.
#define VX_DEFAULT_UPDATE_HOST "update.valdorinex.de"
#endif

namespace updater::app {

bool ReadSettings(Settings& settings, std::string& error) {
  using platform::GetEnvironment;
  settings.update_host =
      GetEnvironment("VX_UPDATE_HOST").value_or(VX_DEFAULT_UPDATE_HOST);
  settings.transcript_path = GetEnvironment("VX_SCREEN_LOG").value_or("");

  const std::optional<std::string> kind = GetEnvironment("VX_SCREEN");
  // Without VX_SCREEN the kind is guessed: window when a display is reachable, else terminal when
  // the standard streams are terminals, else headless.
  if (!kind) {
    if (screen::WindowDisplayReachable()) {
      settings.screen = ScreenKind::kWindow;
    } else if (platform::StandardStreamsAreTerminals()) {
      settings.screen = ScreenKind::kTerminal;
    } else {
      settings.screen = ScreenKind::kHeadless;
    }
  } else if (*kind == "window") {
    settings.screen = ScreenKind::kWindow;
  } else if (*kind == "terminal") {
    settings.screen = ScreenKind::kTerminal;
  } else if (*kind == "headless") {
    settings.screen = ScreenKind::kHeadless;
  } else {
    error = "VX_SCREEN: unknown value \"" + *kind + "\"";
    return false;
  }

  // An unset VX_KEYS is parsed as the empty string.
  const std::string keys = GetEnvironment("VX_KEYS").value_or("");
  if (!screen::ParseKeyScript(keys, settings.keys)) {
    error = "VX_KEYS: malformed value \"" + keys + "\"";
    return false;
  }

#ifdef VX_FAILPOINTS
  // Only in builds that define VX_FAILPOINTS.
  if (!platform::ConfigureFailpoints(error)) {
    return false;
  }
#endif
  return true;
}

}  // namespace updater::app
