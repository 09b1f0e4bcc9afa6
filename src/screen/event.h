#pragma once

#include <cstddef>
#include <deque>
#include <optional>

namespace updater::screen {

/// What a backend reports from its input.
enum class EventKind {
  kKey,     // a key press with a key code
  kCancel,  // the cancel key Alt+C (with or without Shift)
  kMouse,   // mouse movement, click or wheel
  kMouseMove,  // mouse movement: consecutive ones merge into one event
  kFocus,   // focus gained or lost
  kClose,   // a close request from outside
};

struct Event {
  EventKind kind = EventKind::kKey;
  int code = 0;  // the key code of kKey
};

/// Pending input in arrival order, at most 127 events; an event that
/// arrives while it is full is lost.
class InputQueue {
 public:
  static constexpr std::size_t kCapacity = 127;

  /// Adds an event; false when the queue was full and it was dropped.
  bool Push(const Event& event);
  [[nodiscard]] std::optional<Event> Pop();
  [[nodiscard]] std::size_t size() const { return events_.size(); }
  [[nodiscard]] bool empty() const { return events_.empty(); }

 private:
  std::deque<Event> events_;
};

}  // namespace updater::screen
