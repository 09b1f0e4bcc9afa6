/*
 * Starts one run: derives the program directory from the executable path, picks the target program
 * and archive path from the first argument, reads the AUTO switch, then either reports a missing
 * target or hands over to RunUpdate. DetectTarget touches the file system only for its one
 * existence check.
 */
#include "app/start_up.h"

#include "app/command_line.h"
#include "app/run_log.h"
#include "app/update_run.h"
#include "platform/file.h"
#include "platform/path.h"
#include "screen/banner.h"
#include "screen/screen.h"

namespace updater::app {

Target DetectTarget(const std::string& program_directory,
                    const std::string& first_argument) {
  Target target;
  const std::string lower = LowerAscii(first_argument);
  bool archive_set = false;
  // An existing file named by the argument becomes the target. Its archive is the relative
  // "VXMain64.zip" unless the argument is vxmain64.exe in any case, which falls to the derived
  // path below.
  if (platform::FileExists(program_directory + first_argument)) {
    target.target_file_name = first_argument;
    if (lower != "vxmain64.exe") {
      target.archive_path = "VXMain64.zip";
      archive_set = true;
    }
  } else if (lower.find("client") != std::string::npos) {
    target.target_file_name = "VXClient64.exe";
  } else if (lower.find("server") != std::string::npos) {
    target.target_file_name = "VXServer64.exe";
  } else {
    target.target_file_name = "VXMain.exe";
  }
  if (!archive_set) {
    // Example: directory "C:\VX\" and target "VXMain.exe" give the program path with its extension
    // replaced by zip, in the same directory.
    target.archive_path = platform::ReplaceExtension(
        platform::PathJoin(program_directory, target.target_file_name), "zip");
  }
  return target;
}

std::string ProgramDirectory(const std::string& executable_path) {
  std::string directory = platform::SplitPath(executable_path).directory;
  // An empty directory also gets a separator, and one that already ends with one is not doubled.
  if (directory.empty() || !platform::IsNameSeparator(directory.back())) {
    directory += platform::kPathSeparator;
  }
  return directory;
}

namespace {

// The target program is not there: say so in the run's own words, not
// through the outcome message.
void ReportNotInstalled(screen::Screen& screen, const RunState& state) {
  // Unattended runs write the notice with a timestamp to the run log instead of waiting at a
  // banner; CR separates the lines.
  if (state.unattended) {
    WriteRunLog(platform::LogTimestamp() + " Im aktuellen Verzeichnis\r" +
                state.program_directory + "\rist kein Valdorinex installiert");
    return;
  }
  std::string text = "Im aktuellen Verzeichnis\r" + state.program_directory +
                     "\rist kein Valdorinex installiert  ";
  text += screen::kEnterMark;
  screen::MELDUNG(screen, text);
}

}  // namespace

void MAIN(const StartContext& context,
          const std::optional<std::string>& first_argument) {
  RunState state;
  state.success = false;
  state.message.clear();
  state.first_argument = first_argument;

  context.screen.SetUp();

  state.program_directory = ProgramDirectory(context.executable_path);
  const Target target =
      DetectTarget(state.program_directory, first_argument.value_or(""));
  state.target_file_name = target.target_file_name;
  state.target_program_path =
      platform::PathJoin(state.program_directory, target.target_file_name);
  state.archive_path = target.archive_path;
  // Must be set before the existence check below, since ReportNotInstalled reads it.
  state.unattended = HasAutoSwitch(context.switches);

  if (!platform::FileExists(state.target_program_path)) {
    ReportNotInstalled(context.screen, state);
    return;
  }
  // Reached only when the target program file exists.
  RunUpdate(state, context.screen, context.update_host);
}

}  // namespace updater::app
