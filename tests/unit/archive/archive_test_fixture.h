#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "zip_builder.h"

#ifdef VX_FAILPOINTS
#include "platform/failpoints.h"
#endif

namespace updater::testing {

/// A temporary directory per test with helpers to place archives in it.
class ArchiveTest : public TempDirTest {
 protected:
  void TearDown() override {
#ifdef VX_FAILPOINTS
    (void)platform::SetFailpoints("");
#endif
    TempDirTest::TearDown();
  }

  /// Writes the archive bytes under `name` and returns its path.
  std::string PutArchive(const std::string& name, const std::string& bytes) {
    WriteFile(name, bytes);
    return PathOf(name);
  }
  std::string PutArchive(const std::string& name,
                         const std::vector<ZipEntry>& entries) {
    return PutArchive(name, BuildZip(entries).bytes);
  }

  /// Makes a subdirectory and returns it with a trailing "/".
  std::string MakeDir(const std::string& name) {
    std::filesystem::create_directories(dir_ / name);
    return (dir_ / name).string() + "/";
  }

  /// Every regular file below `root`, by relative path, with its content.
  static std::map<std::string, std::string> Snapshot(
      const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& item :
         std::filesystem::recursive_directory_iterator(root)) {
      if (item.is_regular_file()) {
        std::ifstream in(item.path(), std::ios::binary);
        files[std::filesystem::relative(item.path(), root).string()] = {
            std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>()};
      }
    }
    return files;
  }
};

}  // namespace updater::testing
