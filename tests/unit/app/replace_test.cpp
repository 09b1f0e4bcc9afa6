/*
 * Checks that BackupPath builds the directory, the target name without its extension,
 * "_YYYYMMDD_HHMMSS", then "_(n)" when the attempt is not zero, and ends every name in ".exe".
 */
#include "app/replace.h"

#include <gtest/gtest.h>

namespace updater::app {
namespace {

TEST(BackupPath, NamePartDateTimeAndAttempt) {
  // The 250 milliseconds do not show in the name.
  const platform::LocalDateTime when{2024, 1, 5, 13, 45, 7, 250};
  const struct {
    const char* target;
    int attempt;
    const char* backup;
  } kCases[] = {
      {"VXMain.exe", 0, "/opt/vx/VXMain_20240105_134507.exe"},
      {"VXMain.exe", 1, "/opt/vx/VXMain_20240105_134507_(1).exe"},
      {"VXMain.exe", 5, "/opt/vx/VXMain_20240105_134507_(5).exe"},
      {"VXClient64.exe", 0, "/opt/vx/VXClient64_20240105_134507.exe"},
      {"tool.bin", 0, "/opt/vx/tool_20240105_134507.exe"},  // always .exe
      {":VXTool.exe", 2, "/opt/vx/VXTool_20240105_134507_(2).exe"},
      {"noext", 0, "/opt/vx/noext_20240105_134507.exe"},
  };
  // A leading ":" is dropped from the name, and a name without an extension still gets ".exe".
  for (const auto& c : kCases) {
    EXPECT_EQ(BackupPath("/opt/vx/", c.target, when, c.attempt), c.backup)
        << c.target << " attempt " << c.attempt;
  }
  // Single-digit fields are zero-padded: 2009-11-02 00:03:09 gives "20091102_000309".
  const platform::LocalDateTime early{2009, 11, 2, 0, 3, 9, 0};
  EXPECT_EQ(BackupPath("/d/", "VXMain.exe", early, 0), "/d/VXMain_20091102_000309.exe");
}

}  // namespace
}  // namespace updater::app
