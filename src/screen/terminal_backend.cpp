#include <cstdio>

#include "platform/cp437.h"
#include "platform/process.h"
#include "screen/backend.h"
#include "platform/terminal.h"
#include "screen/terminal_input.h"
#include "screen/terminal_output.h"

namespace updater::screen {
namespace {

// The screen in the process's terminal: the grid at the top left, drawn
// with control sequences, and the keys read in raw mode.
class TerminalBackend final : public Backend {
 public:
  TerminalBackend()
      : parser_([this](const Event& event) {
          if (queue_ != nullptr) {
            queue_->Push(event);
            ++added_;
          }
        }) {}

  ~TerminalBackend() override { Close(); }

  bool Open(const ScreenSettings& settings) override {
    depth_ = ColourDepthFromColorTerm(
        platform::GetEnvironment("COLORTERM").value_or(""));
    std::string error;
    if (!device_.Open(
            TerminalOpenSequence(platform::Cp437ToUtf8(settings.title)),
            TerminalResetSequence(), error)) {
      std::fprintf(stderr, "updater: %s\n", error.c_str());
      return false;
    }
    size_ = device_.Size();
    return true;
  }

  void Paint(const Grid& grid, const std::vector<CellPos>& changed) override {
    grid_ = grid;
    if (device_.TakeRedrawRequest()) {
      size_ = device_.Size();
      device_.Write(RedrawAll(grid_, size_, depth_));
      return;
    }
    device_.Write(DrawCells(grid_, changed, size_, depth_));
  }

  void Service(InputQueue& queue, bool wait) override {
    queue_ = &queue;
    added_ = 0;
    for (;;) {
      RedrawIfAsked();
      ReadPending();
      if (!wait || added_ > 0) {
        break;
      }
      if (gone_) {
        // Nobody can press a key any more: end as the cancel key ends.
        queue.Push({EventKind::kCancel, 0});
        break;
      }
      std::string bytes;
      const platform::TerminalDevice::ReadResult result = device_.Read(bytes, -1);
      if (result == platform::TerminalDevice::ReadResult::kData) {
        parser_.Feed(bytes);
      } else if (result == platform::TerminalDevice::ReadResult::kGone) {
        gone_ = true;
      }
    }
    queue_ = nullptr;
  }

  void Close() override { device_.Close(); }

 private:
  // Everything the terminal has sent so far, into the queue. A sequence
  // cut short gets kEscapeTimeoutMs for its rest; after that its ESC is
  // the Esc key.
  void ReadPending() {
    std::string bytes;
    platform::TerminalDevice::ReadResult result;
    while ((result = device_.Read(bytes, 0)) ==
           platform::TerminalDevice::ReadResult::kData) {
    }
    if (result == platform::TerminalDevice::ReadResult::kGone) {
      gone_ = true;
    }
    parser_.Feed(bytes);
    while (parser_.Pending()) {
      bytes.clear();
      result = device_.Read(bytes, gone_ ? 0 : kEscapeTimeoutMs);
      if (result == platform::TerminalDevice::ReadResult::kData) {
        parser_.Feed(bytes);
      } else if (result != platform::TerminalDevice::ReadResult::kInterrupted) {
        gone_ = gone_ || result == platform::TerminalDevice::ReadResult::kGone;
        parser_.Timeout();
      }
    }
  }

  // After a resize or a stop the terminal's content is not to be trusted.
  void RedrawIfAsked() {
    if (device_.TakeRedrawRequest()) {
      size_ = device_.Size();
      device_.Write(RedrawAll(grid_, size_, depth_));
    }
  }

  platform::TerminalDevice device_;
  TerminalInputParser parser_;
  InputQueue* queue_ = nullptr;  // set while Service runs
  std::size_t added_ = 0;
  bool gone_ = false;
  ColourDepth depth_ = ColourDepth::kStandard16;
  TerminalSize size_{kRows, kColumns};
  Grid grid_{};
};

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend() {
  return std::make_unique<TerminalBackend>();
}

}  // namespace updater::screen
