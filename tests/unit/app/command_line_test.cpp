/*
 * Checks, through a table of argument lists, how SplitCommandLine takes the first plain argument
 * and how HasAutoSwitch decides on unattended mode, and that LowerAscii changes only ASCII
 * letters.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace updater::app {
namespace {

TEST(CommandLine, SwitchesAndTheFirstArgument) {
  // From the table: only a "//" prefix makes a switch. "AUTO" matches in any case and as a prefix
  // ("//AUTOMATIC" counts, "//AUT" does not). Switches may come before or after the first
  // argument, and an empty string still counts as that argument.
  const struct {
    std::vector<std::string> arguments;
    std::optional<std::string> first;
    bool unattended;
  } kCases[] = {
      {{}, std::nullopt, false},
      {{"//AUTO"}, std::nullopt, true},
      {{"//auto"}, std::nullopt, true},
      {{"//Auto"}, std::nullopt, true},
      {{"//AUTOMATIC"}, std::nullopt, true},
      {{"//AUT"}, std::nullopt, false},
      {{"//XAUTO"}, std::nullopt, false},
      {{"/AUTO"}, "/AUTO", false},
      {{"AUTO"}, "AUTO", false},
      {{"AUTO", "//AUTO"}, "AUTO", true},
      {{"//AUTO", "VXClient64.exe", "second"}, "VXClient64.exe", true},
      {{"VXServer64.exe", "//x", "//auto"}, "VXServer64.exe", true},
      {{"", "x"}, "", false},
  };
  for (const auto& c : kCases) {
    const CommandLine line = SplitCommandLine(c.arguments);
    std::string shown;
    // The brackets keep empty arguments visible in the failure message.
    for (const auto& a : c.arguments) {
      shown += "[" + a + "]";
    }
    EXPECT_EQ(line.first_argument, c.first) << shown;
    EXPECT_EQ(HasAutoSwitch(line.switches), c.unattended) << shown;
  }
}

TEST(CommandLine, LowerCasingTouchesOnlyAToZ) {
  EXPECT_EQ(LowerAscii("VXMain64.EXE"), "vxmain64.exe");
  // Bytes above 0x7F and the characters next to the letter ranges ('@', '[', '`', '{') stay as
  // they are.
  EXPECT_EQ(LowerAscii("\x8E\x99\x9A@[`{"), "\x8E\x99\x9A@[`{");
}

}  // namespace
}  // namespace updater::app
