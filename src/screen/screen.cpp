/*
 * Keeps the grid, the input queue, the settings and an optional transcript, and passes each change
 * to the backend. The surface opens on the first Clear, which SetUp calls; until then Write
 * changes only the grid. Write and Clear paint the changed cells and then poll input without
 * blocking. WaitKey blocks in Service until an event arrives. Finish, Release and Cancel give the
 * device back through Backend::Close.
 */
#include "screen/screen.h"

#include <cstdlib>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "screen/colour.h"
#include "screen/transcript.h"

namespace updater::screen {

Screen::Screen(std::unique_ptr<Backend> backend,
               const std::string& transcript_path)
    : backend_(std::move(backend)) {
  // With an empty path, every transcript call below is skipped.
  if (!transcript_path.empty()) {
    transcript_ = std::make_unique<Transcript>(transcript_path);
  }
}

Screen::~Screen() {
  Release();
}

void Screen::SetUp() {
  settings_ = ScreenSettings{};
  Clear();
}

void Screen::Write(int row, int column, std::string_view text,
                   std::string_view colour) {
  // A start outside the grid drops the whole text; text running past the last column is cut there.
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) {
    return;
  }
  const std::uint8_t attr = ParseColour(colour);
  std::vector<CellPos> changed;
  for (const char byte : text) {
    if (column >= kColumns) {
      break;
    }
    Cell& cell = grid_[static_cast<std::size_t>(row * kColumns + column)];
    const Cell next{platform::Cp437Glyph(static_cast<unsigned char>(byte)),
                    attr};
    // Only cells whose character or colour change are painted, so writing the same text twice
    // paints nothing the second time.
    if (cell != next) {
      cell = next;
      changed.push_back({row, column});
    }
    ++column;
  }
  // Before the first Clear, nothing is painted or polled.
  if (shown_) {
    if (!changed.empty()) {
      backend_->Paint(grid_, changed);
    }
    backend_->Service(queue_, false);
  }
}

void Screen::Clear() {
  std::vector<CellPos> changed;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      Cell& cell = grid_[static_cast<std::size_t>(row * kColumns + column)];
      if (cell != Cell{}) {
        cell = Cell{};
        changed.push_back({row, column});
      }
    }
  }
  if (!shown_) {
    // Failing to open closes the device and ends the program with status 1.
    if (!backend_->Open(settings_)) {
      backend_->Close();
      std::exit(1);
    }
    shown_ = true;
    // The new surface shows none of the grid yet, so every cell is painted, not just the changed
    // ones.
    changed.clear();
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        changed.push_back({row, column});
      }
    }
  }
  backend_->Paint(grid_, changed);
  backend_->Service(queue_, false);
}

int Screen::WaitKey() {
  if (transcript_) {
    // The transcript records the screen before each wait.
    transcript_->Wait(settings_.title, grid_);
  }
  for (;;) {
    std::optional<Event> event = queue_.Pop();
    if (!event) {
      // With the queue empty, Service blocks until at least one event is added; the loop then pops
      // again.
      backend_->Service(queue_, true);
      continue;
    }
    if (event->kind == EventKind::kCancel) {
      // Cancel does not return.
      Cancel();
    }
    if (event->kind == EventKind::kKey) {
      if (transcript_) {
        transcript_->Key(event->code);
      }
      return event->code;
    }
    // Mouse, focus and close events end no wait.
  }
}

void Screen::Pause(int seconds) {
  if (transcript_) {
    transcript_->Sleep(seconds);
  }
  platform::SleepSeconds(seconds);
}

void Screen::Finish() {
  if (transcript_) {
    transcript_->Exit(settings_.title, grid_);
  }
  Release();
}

void Screen::Release() {
  // Finish followed by the destructor calls Close twice, which relies on Close being idempotent.
  if (backend_) {
    backend_->Close();
  }
}

void Screen::Cancel() {
  if (transcript_) {
    transcript_->Cancel();
  }
  Release();
  // The cancel key ends the run with status 0, after recording the cancel and releasing the
  // device.
  std::exit(0);
}

}  // namespace updater::screen
