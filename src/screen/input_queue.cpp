/*
 * A first-in, first-out queue of input events on a deque that holds at most kCapacity events. Push
 * refuses events once it is full, and Pop takes the oldest event.
 */
#include "screen/event.h"

namespace updater::screen {

bool InputQueue::Push(const Event& event) {
  // A movement directly after a queued movement is dropped but reported as accepted, even when the
  // queue is full.
  if (event.kind == EventKind::kMouseMove && !events_.empty() &&
      events_.back().kind == EventKind::kMouseMove) {
    return true;  // merged into the movement already queued
  }
  if (events_.size() >= kCapacity) {
    return false;
  }
  events_.push_back(event);
  return true;
}

std::optional<Event> InputQueue::Pop() {
  if (events_.empty()) {
    return std::nullopt;
  }
  Event event = events_.front();
  events_.pop_front();
  return event;
}

}  // namespace updater::screen
