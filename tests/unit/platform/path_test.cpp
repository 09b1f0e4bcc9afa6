/*
 * Table-driven checks of the path helpers: PathJoin glues a directory and a name, SplitPath breaks
 * a path into directory, base name and extension, and ReplaceExtension swaps the extension whether
 * or not the new one starts with a dot.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

namespace updater::platform {
namespace {

// By this table, PathJoin adds a slash only after a directory that is non-empty and ends in
// neither slash nor colon, and it drops a single leading slash, backslash or colon from the name.
TEST(Path, Join) {
  const struct {
    const char* dir;
    const char* name;
    const char* joined;
  } kCases[] = {
      {"/opt/vx/", "VXMain.exe", "/opt/vx/VXMain.exe"},
      {"/opt/vx", "VXMain.exe", "/opt/vx/VXMain.exe"},
      {"/opt/vx/", "/x.exe", "/opt/vx/x.exe"},
      {"/opt/vx/", "\\x.exe", "/opt/vx/x.exe"},
      {"/opt/vx/", ":x.exe", "/opt/vx/x.exe"},
      {"/opt/vx/", "//x.exe", "/opt/vx//x.exe"},  // only one is dropped
      {"C:", "x.exe", "C:x.exe"},
      {"", "x.exe", "x.exe"},
      {"/opt/vx/", "bin/tool.dll", "/opt/vx/bin/tool.dll"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(PathJoin(c.dir, c.name), c.joined) << c.dir << " + " << c.name;
  }
}

TEST(Path, SplitAndReplaceExtension) {
  const struct {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
    const char* zip;
  } kCases[] = {
      {"/opt/vx/VXMain.exe", "/opt/vx/", "VXMain", ".exe", "/opt/vx/VXMain.zip"},
      {"/opt/v.x/archive", "/opt/v.x/", "archive", "", "/opt/v.x/archive.zip"},
      {"/opt/.zip", "/opt/", ".zip", "", "/opt/.zip.zip"},
      {"a.b.c", "", "a.b", ".c", "a.b.zip"},
      {"C:x.tar", "C:", "x", ".tar", "C:x.zip"},
  };
  // The extension starts at the last dot of the name part only: a dot in the directory, or one
  // that starts the name, does not count.
  for (const auto& c : kCases) {
    const FileNameParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
    EXPECT_EQ(ReplaceExtension(c.path, "zip"), c.zip) << c.path;
    EXPECT_EQ(ReplaceExtension(c.path, ".zip"), c.zip) << c.path;
  }
}

}  // namespace
}  // namespace updater::platform
