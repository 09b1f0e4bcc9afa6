#pragma once

#include <memory>
#include <string>
#include <vector>

#include "screen/event.h"
#include "screen/grid.h"

namespace updater::screen {

/// The settings of the screen set-up, recorded before the surface exists.
struct ScreenSettings {
  std::string title = "Valdorinex Updater v1.5";  // code page 437
  std::string font_face = "Lucida Console";
  int cell_width = 15;
  int cell_height = 25;
};

/// A position in the grid.
struct CellPos {
  int row;
  int column;
};

/// A device that shows the grid and delivers input: a desktop window, a
/// terminal, or nothing (headless). The screen core owns the grid and the
/// input queue and calls the backend only from write, clear and keyboard
/// wait, which is when the device is serviced.
class Backend {
 public:
  virtual ~Backend() = default;

  /// Creates the visible surface with the settings in force; called once,
  /// by the first clear. False when it cannot be created.
  [[nodiscard]] virtual bool Open(const ScreenSettings& settings) = 0;

  /// Shows the cells that changed; on the device before it returns.
  virtual void Paint(const Grid& grid, const std::vector<CellPos>& changed) = 0;

  /// Moves pending input into the queue. With `wait`, blocks until at least
  /// one event was added. A backend whose input has run out for good (the
  /// headless script) adds a kCancel event.
  virtual void Service(InputQueue& queue, bool wait) = 0;

  /// Gives the device back as it was found (terminal modes, cursor,
  /// colours). Called at every end of the program; idempotent.
  virtual void Close() {}
};

/// The headless backend: draws nothing; keyboard input comes from the
/// VX_KEYS script (see ParseKeyScript).
[[nodiscard]] std::unique_ptr<Backend> MakeHeadlessBackend(
    std::vector<Event> script);

/// Parses a VX_KEYS script: comma-separated tokens, a decimal key code,
/// "altc", "close" or "mouse". False when a token is malformed.
[[nodiscard]] bool ParseKeyScript(const std::string& text,
                                  std::vector<Event>& events);

/// The terminal backend on the process's controlling terminal.
[[nodiscard]] std::unique_ptr<Backend> MakeTerminalBackend();

/// The desktop window backend; nullptr when it was not built.
[[nodiscard]] std::unique_ptr<Backend> MakeWindowBackend();

/// Whether a desktop display can be reached by the window backend (false
/// when it was not built).
[[nodiscard]] bool WindowDisplayReachable();

}  // namespace updater::screen
