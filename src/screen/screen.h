#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "screen/backend.h"
#include "screen/grid.h"

namespace updater::screen {

class Transcript;

/// The text screen: 25 x 48 cells with their colours, written at positions,
/// cleared, and read from by keyboard waits. Every operation reaches the
/// backend (the device) before it returns, and every screen records the same
/// transcript when one is asked for.
class Screen {
 public:
  /// `transcript_path` empty: no transcript.
  Screen(std::unique_ptr<Backend> backend, const std::string& transcript_path);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  /// The screen set-up: records the settings, then clears the screen, which
  /// creates the surface. When the surface cannot be created the program
  /// ends at once with exit status 1.
  void SetUp();

  [[nodiscard]] int LastRow() const { return kRows - 1; }
  [[nodiscard]] int LastColumn() const { return kColumns - 1; }

  /// Writes code page 437 text from (row, column) rightwards in the colour
  /// of a colour string. What falls outside the grid is dropped.
  void Write(int row, int column, std::string_view text,
             std::string_view colour);

  /// Every cell becomes a blank in the standard colour; cursor to 0,0.
  void Clear();

  /// Waits for the next key press and returns its key code. Other events
  /// are discarded. The cancel key ends the program at once (exit status 0).
  [[nodiscard]] int WaitKey();

  /// A timed pause of whole seconds; the device is not serviced meanwhile.
  void Pause(int seconds);

  /// The normal end of the run: records the final screen and gives the
  /// device back.
  void Finish();

  /// Gives the device back without recording anything (for ends that are
  /// not the run's own, such as a fatal signal).
  void Release();

  [[nodiscard]] const Grid& grid() const { return grid_; }
  [[nodiscard]] const ScreenSettings& settings() const { return settings_; }

 private:
  [[noreturn]] void Cancel();

  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Transcript> transcript_;
  ScreenSettings settings_;
  Grid grid_{};
  InputQueue queue_;
  bool shown_ = false;
};

}  // namespace updater::screen
