#include <charconv>

#include "screen/backend.h"

namespace updater::screen {
namespace {

// Draws nothing. Its input is the key script, all of it queued before the
// first wait, as if typed while the program was busy.
class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(std::vector<Event> script)
      : script_(std::move(script)) {}

  bool Open(const ScreenSettings&) override { return true; }
  void Paint(const Grid&, const std::vector<CellPos>&) override {}

  void Service(InputQueue& queue, bool wait) override {
    while (next_ < script_.size() && queue.size() < InputQueue::kCapacity) {
      queue.Push(script_[next_++]);
    }
    if (wait && queue.empty()) {
      // The script is used up: the run ends as the cancel key ends it.
      queue.Push({EventKind::kCancel, 0});
    }
  }

 private:
  std::vector<Event> script_;
  std::size_t next_ = 0;
};

}  // namespace

bool ParseKeyScript(const std::string& text, std::vector<Event>& events) {
  events.clear();
  if (text.empty()) {
    return true;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string token = text.substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    if (token == "altc") {
      events.push_back({EventKind::kCancel, 0});
    } else if (token == "close") {
      events.push_back({EventKind::kClose, 0});
    } else if (token == "mouse") {
      events.push_back({EventKind::kMouse, 0});
    } else {
      int code = 0;
      const char* first = token.data();
      const char* last = first + token.size();
      const auto [end, error] = std::from_chars(first, last, code);
      if (token.empty() || error != std::errc{} || end != last || code < 0) {
        return false;
      }
      events.push_back({EventKind::kKey, code});
    }
    if (comma == std::string::npos) {
      return true;
    }
    start = comma + 1;
  }
}

std::unique_ptr<Backend> MakeHeadlessBackend(std::vector<Event> script) {
  return std::make_unique<HeadlessBackend>(std::move(script));
}

}  // namespace updater::screen
