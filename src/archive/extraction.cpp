#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "archive/entry_details.h"
#include "archive/entry_writer.h"
#include "archive/zip_file.h"
#include "archive/zip_reader.h"
#include "platform/file.h"

namespace updater::archive {
namespace {

// Numbers are tested before patterns: a number is the cheaper test.
bool IsSelected(const std::vector<SelectionItem>& selection,
                std::int64_t number,
                const std::string& name) {
  if (selection.empty()) {
    return true;
  }
  for (const SelectionItem& item : selection) {
    const auto* wanted = std::get_if<std::int64_t>(&item);
    if (wanted != nullptr && *wanted == number) {
      return true;
    }
  }
  for (const SelectionItem& item : selection) {
    const auto* pattern = std::get_if<std::string>(&item);
    if (pattern != nullptr && MatchesPattern(name, *pattern)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ExtractEntries(const ExtractRequest& request) {
  bool result = true;
  std::vector<char> chunk(kReadChunkSize);

  // A blank name is no directory that could be created: the creation
  // fails without being tried (it would make a folder of blanks here).
  if (request.with_path && !platform::DirectoryExists(request.target_directory) &&
      (IsBlank(request.target_directory) ||
       platform::CreateDirectory(request.target_directory) != 0)) {
    result = false;
  }
  const char* password =
      IsBlank(request.password) ? nullptr : request.password.c_str();
  const std::string archive_path = WithDefaultExtension(request.archive_path);
  std::unique_ptr<ZipFile> zip = ZipFile::Open(archive_path);
  if (zip == nullptr) {
    return false;
  }
  const std::string target =
      ResolveTargetDirectory(request.target_directory, archive_path);
  platform::FileIdentity archive;
  (void)platform::IdentifyFile(archive_path, archive);

  std::int64_t number = 0;
  for (bool more = zip->GoToFirst(); more; more = zip->GoToNext()) {
    ++number;
    RecordInfo info;
    if (!zip->ReadInfo(info)) {
      continue;
    }
    const EntryToWrite entry = EntryOf(info);
    if (!IsSelected(request.selection, number, entry.name)) {
      continue;
    }
    const EntryOutcome outcome = WriteCurrentEntry(
        *zip, entry, target, password, chunk, request.progress, archive);
    if (outcome == EntryOutcome::kFailed) {
      // The entry's file stays as it is; the caller puts things back.
      return false;
    }
    if (outcome == EntryOutcome::kWritten && request.per_entry) {
      request.per_entry(entry.name, number);
    }
  }
  return result;
}

}  // namespace updater::archive
