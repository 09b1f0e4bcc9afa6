#include "app/update_run.h"

#include "app/command_line.h"
#include "app/replace.h"
#include "app/run_log.h"
#include "app/texts.h"
#include "download/fetch.h"
#include "platform/file.h"
#include "platform/path.h"
#include "screen/banner.h"
#include "screen/screen.h"

namespace updater::app {
namespace {

std::string WithEnterMark(std::string text) {
  return text + "  " + std::string(screen::kEnterMark);
}

// The confirmation screen. True for Enter, false for Esc; other keys are
// ignored.
bool Confirm(screen::Screen& screen) {
  const struct {
    int row;
    std::string text;
  } kRows[] = {
      {1, text::kConfirm1},
      {2, text::kConfirm2},
      {4, text::kConfirm4},
      {5, text::kConfirm5},
      {7, text::kConfirm7},
      {8, std::string(text::kConfirm8) + std::string(screen::kEnterMark)},
  };
  for (const auto& line : kRows) {
    screen.Write(line.row, 1, line.text, "+W/N");
  }
  for (;;) {
    const int key = screen.WaitKey();
    if (key == 13) {
      return true;
    }
    if (key == 27) {
      return false;
    }
  }
}

void DeleteIfExists(const std::string& path) {
  if (platform::FileExists(path)) {
    (void)platform::DeleteFile(path);
  }
}

// Saves the archive bytes and, once they are on disk, replaces the program
// files from them.
void SaveAndReplace(RunState& state, screen::Screen& screen,
                    download::ArchiveBuffer archive) {
  screen.Write(4, 1, text::kSaving, "+W/N");
  DeleteIfExists(state.archive_path);
  const bool saved =
      platform::WriteWholeFile(state.archive_path, archive.view());
  // The archive is read back from the file: its memory goes now.
  archive = download::ArchiveBuffer();
  if (!saved) {
    state.success = false;
    state.message = text::kNotSaved;
    return;
  }
  screen.Write(5, 1, text::kSaved, "+W/N");
  ReplaceProgramFiles(state, screen);
}

// The outcome: a banner in interactive mode, the run log in unattended
// mode, nothing for a failure without a message.
void Report(const RunState& state, screen::Screen& screen) {
  if (state.success) {
    if (state.unattended) {
      WriteRunLog(platform::LogTimestamp() + " " + text::kSucceeded);
    } else {
      screen::MELDUNG(screen, WithEnterMark(text::kSucceeded));
    }
    return;
  }
  if (IsBlank(state.message)) {
    return;
  }
  if (state.unattended) {
    WriteRunLog(platform::LogTimestamp() + " " + text::kFailed + "\r" +
                state.message);
  } else {
    screen::MELDUNG(screen,
                    WithEnterMark(std::string(text::kFailed) + "\r" + state.message));
  }
}

}  // namespace

void RunUpdate(RunState& state, screen::Screen& screen,
               const std::string& update_host) {
  if (state.unattended) {
    DeleteIfExists(kRunLogName);
  } else if (!Confirm(screen)) {
    return;
  }

  screen.Clear();
  screen.Write(1, 1, text::kSearching, "+W/N");
  screen.Write(2, 1, text::kPatience, "W/N");
  DeleteIfExists(state.archive_path);

  download::DownloadResult download = download::Download(
      state.archive_path, state.program_directory, update_host, screen);
  state.success = download.success;
  state.message = std::move(download.message);
  if (state.success) {
    SaveAndReplace(state, screen, std::move(download.archive));
  }

  Report(state, screen);
  DeleteIfExists(state.archive_path);
  DeleteIfExists(platform::PathJoin(state.program_directory, "vxout.cmd"));
}

}  // namespace updater::app
