#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace updater::testing {

/// A fresh temporary directory per test, removed when the test passes and
/// kept (its path printed) when it fails.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vxtest-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }

  void TearDown() override {
    if (HasFailure()) {
      std::cerr << "kept test directory: " << dir_ << "\n";
    } else {
      std::filesystem::remove_all(dir_);
    }
  }

  /// The directory with a trailing separator, as the run holds directories.
  [[nodiscard]] std::string Dir() const { return dir_.string() + "/"; }
  [[nodiscard]] std::string PathOf(const std::string& name) const {
    return (dir_ / name).string();
  }

  void WriteFile(const std::string& name, const std::string& content) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out << content;
  }

  [[nodiscard]] std::string ReadFile(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
};

}  // namespace updater::testing
