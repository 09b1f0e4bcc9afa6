#pragma once

#include <string>
#include <string_view>


namespace updater::platform {

/// The size of the terminal in character cells.
struct TerminalSize {
  int rows;
  int columns;
};

/// The process's terminal, taken over for the screen: raw input (no echo,
/// no line editing, no signal keys, no flow control), and given back as it
/// was found at every end of the process: by Close, at exit, on a fatal
/// signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT and the faults) before
/// the signal takes its course, and on std::terminate. A stop (SIGTSTP)
/// gives it back for the time of the stop. Only one device is open at a
/// time in a process.
class TerminalDevice {
 public:
  TerminalDevice() = default;
  ~TerminalDevice();
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  /// Takes over standard input and output when both are terminals, else
  /// /dev/tty, and sends `open_sequence`; `reset_sequence` is what gives
  /// the screen back. False with `error` when there is no terminal.
  [[nodiscard]] bool Open(std::string_view open_sequence,
                          std::string_view reset_sequence,
                          std::string& error);

  /// Writes all of `bytes` before it returns. Errors are dropped: a
  /// terminal that is gone shows nothing.
  void Write(std::string_view bytes);

  enum class ReadResult {
    kData,         // bytes were appended
    kTimeout,      // nothing came in time
    kInterrupted,  // a signal came (the size may have changed)
    kGone,         // the terminal hung up or cannot be read
  };

  /// Waits up to `timeout_ms` (-1: without limit) for input and appends
  /// what is there to `out`.
  [[nodiscard]] ReadResult Read(std::string& out, int timeout_ms);

  /// The terminal's size; when it cannot be asked, LINES and COLUMNS, else
  /// the VT100's 24 x 80 that most terminals still start with.
  [[nodiscard]] TerminalSize Size() const;

  /// True once after the terminal changed its size or the program came
  /// back from a stop: the screen must be drawn anew.
  [[nodiscard]] bool TakeRedrawRequest();

  /// Gives the terminal back and removes the handlers; idempotent.
  void Close();

 private:
  bool open_ = false;
};

}  // namespace updater::platform
