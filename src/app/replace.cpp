#include "app/replace.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "app/texts.h"
#include "archive/zip_reader.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path.h"
#include "screen/banner.h"
#include "screen/screen.h"

namespace updater::app {
namespace {

using platform::DeleteFile;
using platform::FileExists;
using platform::RenameFile;

// The path of an entry's file, or nothing for a name that the extraction
// refuses: such a name never reaches a file operation and counts as missing.
using EntryPath = std::optional<std::string>;

EntryPath PathOfEntry(const RunState& state, const std::string& name) {
  if (archive::IsRefusedEntryName(name)) {
    return std::nullopt;
  }
  return platform::PathJoin(state.program_directory, name);
}

bool EntryFileExists(const EntryPath& path) {
  return path && FileExists(*path);
}

void Fail(RunState& state, std::string message) {
  state.success = false;
  state.message = std::move(message);
}

// Renames the target program to its backup name, up to six attempts with a
// wait after each failed one. Returns the backup path of the last attempt
// (empty when the target was gone before the first).
std::string MoveTargetToBackup(const RunState& state, screen::Screen& screen,
                               const platform::Timestamp& target_time) {
  std::string backup;
  for (int attempt = 0;;) {
    if (!FileExists(state.target_program_path)) {
      break;
    }
    if (!target_time.Empty()) {
      backup = BackupPath(state.program_directory, state.target_file_name,
                          platform::ToLocalDateTime(target_time), attempt);
    } else {
      backup = BackupPath(state.program_directory, state.target_file_name,
                          platform::LocalNow(), 0);
    }
    if (FileExists(backup)) {
      (void)DeleteFile(backup);
    }
    (void)RenameFile(state.target_program_path, backup);
    if (!FileExists(state.target_program_path)) {
      break;
    }
    if (state.unattended) {
      screen.Pause(3);
    } else {
      screen::MELDUNG(screen, std::string(text::kStillRunning) + "  " +
                                  std::string(screen::kEnterMark));
    }
    if (++attempt > 5) {
      break;
    }
  }
  return backup;
}

// Puts the backup back at the target program path. When it is not there
// afterwards, the message says where the previous version lies.
void MoveBackupBack(RunState& state, const std::string& backup) {
  if (backup.empty()) {
    return;
  }
  (void)RenameFile(backup, state.target_program_path);
  // Back in place means: the backup is gone and the target is there. A
  // target that could not be deleted before blocks the rename.
  if (FileExists(backup) || !FileExists(state.target_program_path)) {
    const platform::FileNameParts parts = platform::SplitPath(backup);
    state.message = std::string(text::kNotRestored) + parts.name + parts.extension;
  }
}

// The three in-use checks. True when one applied (state then carries its
// message and the backup is back in place where possible).
bool InUse(RunState& state, const std::string& backup,
           const std::string& last_name, const EntryPath& main_entry) {
  if (FileExists(state.target_program_path)) {
    Fail(state, std::string(text::kInUse) +
                    platform::SplitPath(state.target_program_path).extension +
                    " noch in Benutzung ist (1).");
    return true;
  }
  const std::string argument = state.first_argument.value_or("");
  if (!IsBlank(argument)) {
    const std::string named = state.program_directory + argument;
    if (FileExists(named) && !DeleteFile(named)) {
      Fail(state, std::string(text::kInUse) + argument +
                      " noch in Benutzung ist (2).");
      MoveBackupBack(state, backup);
      return true;
    }
  }
  if (EntryFileExists(main_entry) && !DeleteFile(*main_entry)) {
    Fail(state, std::string(text::kInUse) + last_name +
                    " noch in Benutzung ist (3).");
    MoveBackupBack(state, backup);
    return true;
  }
  return false;
}

// Extracts every entry in archive order, an existing file of the same name
// first becoming its ".old" copy. Returns the path of the entry handled last.
EntryPath ExtractAll(RunState& state,
                     const std::vector<archive::EntryRecord>& listing) {
  std::unique_ptr<archive::ArchiveSession> session =
      archive::OpenArchiveSession(state.archive_path);
  EntryPath main_entry;
  for (const archive::EntryRecord& entry : listing) {
    if (!state.success) {
      break;
    }
    main_entry = PathOfEntry(state, entry.name);
    if (!main_entry) {
      continue;  // never written; counts as missing
    }
    if (FileExists(*main_entry)) {
      const std::string old_copy = *main_entry + ".old";
      if (FileExists(old_copy)) {
        (void)DeleteFile(old_copy);
      }
      (void)RenameFile(*main_entry, old_copy);
    }
    state.success =
        session && session->ExtractByName(entry.name, state.program_directory);
  }
  return main_entry;
}

// With more than one entry, the main program is the last entry when its
// name is one of the main program names, else the first vxmain64.exe, else
// the first vxmain.exe.
EntryPath ChooseMainEntry(const RunState& state,
                          const std::vector<archive::EntryRecord>& listing,
                          EntryPath main_entry) {
  if (listing.size() <= 1) {
    return main_entry;
  }
  static const std::string kMainNames = "vxmain.exe,vxmain64.exe";
  if (kMainNames.find(LowerAscii(listing.back().name)) != std::string::npos) {
    return main_entry;
  }
  for (const char* wanted : {"vxmain64.exe", "vxmain.exe"}) {
    for (const archive::EntryRecord& entry : listing) {
      if (LowerAscii(entry.name) == wanted) {
        return PathOfEntry(state, entry.name);
      }
    }
  }
  return main_entry;
}

void Restore(RunState& state, screen::Screen& screen,
             const EntryPath& main_entry, const std::string& backup) {
  state.success = false;
  screen.Write(7, 1, text::kNotUnpacked, "+R/N");
  screen.Write(8, 1, text::kRemoving, "+W/N");
  if (EntryFileExists(main_entry)) {
    (void)DeleteFile(*main_entry);
  }
  if (FileExists(state.target_program_path)) {
    (void)DeleteFile(state.target_program_path);
  }
  screen.Write(9, 1, text::kRemoved, "+W/N");
  if (!backup.empty()) {
    state.message = text::kRestored;
    MoveBackupBack(state, backup);
  }
}

}  // namespace

std::string BackupPath(const std::string& program_directory,
                       const std::string& target_file_name,
                       const platform::LocalDateTime& time, int attempt) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d_%02d%02d%02d", time.year,
                time.month, time.day, time.hour, time.minute, time.second);
  std::string path = program_directory +
                     platform::SplitPath(target_file_name).name + stamp;
  if (attempt > 0) {
    path += "_(" + std::to_string(attempt) + ")";
  }
  return path + ".exe";
}

void ReplaceProgramFiles(RunState& state, screen::Screen& screen) {
  screen.Write(6, 1, text::kUnpacking, "+W/N");
  const std::vector<archive::EntryRecord> listing =
      archive::ListDetailed(state.archive_path);
  const platform::Timestamp target_time =
      platform::LastWriteTime(state.target_program_path);

  if (listing.empty()) {
    Fail(state, text::kCorrupt);
    return;
  }
  if (!target_time.Empty() && listing.front().time <= target_time) {
    Fail(state, text::kNotNewer);
    return;
  }

  const std::string backup = MoveTargetToBackup(state, screen, target_time);
  EntryPath main_entry = PathOfEntry(state, listing.back().name);
  if (InUse(state, backup, listing.back().name, main_entry)) {
    return;
  }

  main_entry = ExtractAll(state, listing);
  if (state.success) {
    main_entry = ChooseMainEntry(state, listing, main_entry);
  }

  if (state.success && EntryFileExists(main_entry)) {
    screen.Write(7, 1, text::kUnpacked, "+W/N");
    // A copy that failed, even half way, would leave the installation
    // without a whole program: it fails the update like the extraction.
    const bool in_place =
        FileExists(state.target_program_path) ||
        (platform::CopyFile(*main_entry, state.target_program_path) &&
         FileExists(state.target_program_path));
    if (in_place) {
      screen.Write(8, 1, text::kApplying, "+W/N");
      return;
    }
  }
  Restore(state, screen, main_entry, backup);
}

}  // namespace updater::app
