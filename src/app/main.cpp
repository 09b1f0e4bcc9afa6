/*
 * Process entry: reads the settings, opens the screen backend they select, then hands the split
 * command line, executable path and update host to MAIN and finishes the screen. Exit code 2 for a
 * malformed setting, 1 when no backend opens, otherwise 0 whatever the update's outcome.
 */
#include <cstdio>
#include <memory>

#include "app/command_line.h"
#include "app/settings.h"
#include "app/start_up.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "screen/backend.h"
#include "screen/screen.h"

namespace {

std::unique_ptr<updater::screen::Backend> MakeBackend(
    const updater::app::Settings& settings) {
  using updater::app::ScreenKind;
  // Headless, and any value outside the three cases, falls through to the headless backend driven
  // by the key script.
  switch (settings.screen) {
    case ScreenKind::kWindow:
      return updater::screen::MakeWindowBackend();
    case ScreenKind::kTerminal:
      return updater::screen::MakeTerminalBackend();
    case ScreenKind::kHeadless:
      break;
  }
  return updater::screen::MakeHeadlessBackend(settings.keys);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace updater;
  platform::SettleTimeZone();
  app::Settings settings;
  std::string error;
  if (!app::ReadSettings(settings, error)) {
    std::fprintf(stderr, "updater: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<screen::Backend> backend = MakeBackend(settings);
  // A null backend from a factory ends the run before any screen output.
  if (!backend) {
    std::fprintf(stderr, "updater: no screen can be opened\n");
    return 1;
  }
  // The screen takes ownership of the backend; an empty transcript path means no transcript.
  screen::Screen screen(std::move(backend), settings.transcript_path);
  const app::CommandLine line =
      app::SplitCommandLine(platform::Arguments(argc, argv));
  const app::StartContext context{screen, line.switches,
                                  platform::ExecutablePath(),
                                  settings.update_host};
  app::MAIN(context, line.first_argument);
  screen.Finish();
  return 0;
}
