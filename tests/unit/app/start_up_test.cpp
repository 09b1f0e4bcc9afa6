#include "app/start_up.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace updater::app {
namespace {

class TargetDetectionTest : public testing::TempDirTest {};

TEST_F(TargetDetectionTest, EveryRowOfTheTable) {
  for (const char* name : {"VXMain.exe", "VXMain64.exe", "vxmain64.exe",
                           "VXClient64.exe", "VXServer64.exe",
                           "myserver.client.cfg", "Tool.exe"}) {
    WriteFile(name, "x");
  }
  std::filesystem::create_directory(dir_ / "clientdir");
  const std::string d = Dir();
  const struct {
    std::string argument;
    std::string target;
    std::string archive;
  } kCases[] = {
      // An existing file that is not vxmain64.exe: the bare archive name.
      {"VXClient64.exe", "VXClient64.exe", "VXMain64.zip"},
      {"Tool.exe", "Tool.exe", "VXMain64.zip"},
      {"VXServer64.exe", "VXServer64.exe", "VXMain64.zip"},
      // The existing file wins over the words in it.
      {"myserver.client.cfg", "myserver.client.cfg", "VXMain64.zip"},
      // vxmain64.exe in any case: the archive beside it, in its case.
      {"VXMain64.exe", "VXMain64.exe", d + "VXMain64.zip"},
      {"vxmain64.exe", "vxmain64.exe", d + "vxmain64.zip"},
      // Words.
      {"Client", "VXClient64.exe", d + "VXClient64.zip"},
      {"myclient.cfg", "VXClient64.exe", d + "VXClient64.zip"},
      {"serverclient", "VXClient64.exe", d + "VXClient64.zip"},
      {"SERVER", "VXServer64.exe", d + "VXServer64.zip"},
      {"clientdir", "VXClient64.exe", d + "VXClient64.zip"},  // a directory
      // Anything else.
      {"", "VXMain.exe", d + "VXMain.zip"},
      {"other.exe", "VXMain.exe", d + "VXMain.zip"},
      {"AUTO", "VXMain.exe", d + "VXMain.zip"},
      {"VXMAIN64.EXE.bak", "VXMain.exe", d + "VXMain.zip"},
  };
  for (const auto& c : kCases) {
    const Target target = DetectTarget(d, c.argument);
    EXPECT_EQ(target.target_file_name, c.target) << "[" << c.argument << "]";
    EXPECT_EQ(target.archive_path, c.archive) << "[" << c.argument << "]";
  }
}

TEST_F(TargetDetectionTest, MissingVxmain64FallsBackToTheWords) {
  // vxmain64.exe not installed: no word matches, so the default target.
  const Target target = DetectTarget(Dir(), "VXMain64.exe");
  EXPECT_EQ(target.target_file_name, "VXMain.exe");
  EXPECT_EQ(target.archive_path, Dir() + "VXMain.zip");
}

TEST(ProgramDirectory, EndsWithASeparator) {
  EXPECT_EQ(ProgramDirectory("/opt/vx/updater"), "/opt/vx/");
  EXPECT_EQ(ProgramDirectory("/updater"), "/");
  EXPECT_EQ(ProgramDirectory("updater"), "/");
}

}  // namespace
}  // namespace updater::app
