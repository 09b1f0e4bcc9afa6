#pragma once

#include <cstdio>
#include <string>

#include "screen/grid.h"

namespace updater::screen {

/// The screen transcript: one JSON object per line, appended to a file and
/// flushed at once, for every wait, key, cancel, pause and the normal end.
class Transcript {
 public:
  explicit Transcript(const std::string& path);
  ~Transcript();
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  void Wait(const std::string& title, const Grid& grid);
  void Key(int code);
  void Cancel();
  void Sleep(int seconds);
  void Exit(const std::string& title, const Grid& grid);

  /// The rows of a grid as UTF-8 texts and the attributes as hex digits, as
  /// the transcript writes them (for tests).
  [[nodiscard]] static std::string ScreenJson(const std::string& title,
                                              const Grid& grid);

 private:
  void Line(const std::string& json);
  std::FILE* file_ = nullptr;
};

}  // namespace updater::screen
