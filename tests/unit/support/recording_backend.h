#pragma once

#include <string>
#include <vector>

#include "platform/cp437.h"

#include "screen/backend.h"

namespace updater::testing {

/// A backend that records what the screen core asks of it and plays back a
/// list of input events.
class RecordingBackend : public screen::Backend {
 public:
  struct Log {
    int opens = 0;
    int closes = 0;
    std::vector<std::vector<screen::CellPos>> paints;
    screen::Grid shown{};                   // the grid as last painted
    std::vector<screen::Grid> at_waits;     // what a wait showed
  };

  RecordingBackend(Log& log, std::vector<screen::Event> input, bool can_open = true)
      : log_(log), input_(std::move(input)), can_open_(can_open) {}

  bool Open(const screen::ScreenSettings&) override {
    ++log_.opens;
    return can_open_;
  }
  void Paint(const screen::Grid& grid,
             const std::vector<screen::CellPos>& changed) override {
    log_.paints.push_back(changed);
    log_.shown = grid;
  }
  void Service(screen::InputQueue& queue, bool wait) override {
    if (!wait) {
      return;
    }
    log_.at_waits.push_back(log_.shown);
    if (next_ < input_.size()) {
      queue.Push(input_[next_++]);
    } else {
      queue.Push({screen::EventKind::kCancel, 0});
    }
  }
  void Close() override { ++log_.closes; }

 private:
  Log& log_;
  std::vector<screen::Event> input_;
  bool can_open_;
  std::size_t next_ = 0;
};

/// The text of one row of a grid as UTF-8.
inline std::string RowText(const screen::Grid& grid, int row) {
  std::string out;
  for (int column = 0; column < screen::kColumns; ++column) {
    platform::AppendUtf8(out, screen::At(grid, row, column).ch);
  }
  return out;
}

/// The attributes of one row, one byte per cell.
inline std::vector<int> RowAttrs(const screen::Grid& grid, int row) {
  std::vector<int> out;
  for (int column = 0; column < screen::kColumns; ++column) {
    out.push_back(screen::At(grid, row, column).attr);
  }
  return out;
}

}  // namespace updater::testing
