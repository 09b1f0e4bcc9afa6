#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/zip_file.h"
#include "archive/zip_reader.h"
#include "platform/file.h"
#include "platform/text.h"

// The steps the whole-archive extraction and the session share, so that both
// write an entry in exactly the same way.
namespace updater::archive {

/// The size of the one read buffer an extraction reuses for every entry.
inline constexpr std::size_t kReadChunkSize = 32768;

/// The read buffer of a session, which has no progress callback to serve
/// chunk by chunk: inflating into large blocks is a fifth faster.
inline constexpr std::size_t kSessionChunkSize = 262144;

using platform::IsBlank;

/// The directory entries are written to: the argument, or the archive's own
/// directory when it is blank; a "/" is appended unless it ends in one.
/// `archive_path` is the path after the default-extension rule.
[[nodiscard]] std::string ResolveTargetDirectory(
    const std::string& target_directory,
    const std::string& archive_path);

/// The current entry of an extraction: its record, and its name as the
/// extraction uses it (code page 437).
struct EntryToWrite {
  std::string name;
  RecordInfo record;
};

/// The entry to write for a central-directory record.
[[nodiscard]] EntryToWrite EntryOf(const RecordInfo& info);

/// How an entry's data is read: through minizip chunk by chunk, or in large
/// blocks (unencrypted entries; others fall back to minizip).
enum class DataReading { kMinizip, kBlocks };

enum class EntryOutcome {
  kWritten,  // written, closed and dated
  kSkipped,  // refused name, or the file could not be created
  kFailed,   // data not opened, read, verified or written: end the walk
};

/// Writes the current entry of `zip` to target directory + entry name and
/// gives the file the entry's stored time. An entry whose file would be the
/// archive being read is skipped, as a file held open is. The password (null: none) is used
/// only for an entry flagged as encrypted. A failed entry's file is closed
/// and left as it is for the caller to clean up.
[[nodiscard]] EntryOutcome WriteCurrentEntry(
    ZipFile& zip,
    const EntryToWrite& entry,
    const std::string& target_directory,
    const char* password,
    std::vector<char>& chunk,
    const ProgressCallback& progress,
    const platform::FileIdentity& archive,
    DataReading reading = DataReading::kMinizip);

}  // namespace updater::archive
