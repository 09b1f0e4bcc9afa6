#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/timestamp.h"

// Reading ZIP archives: the listing of the central directory and the
// extraction of selected entries into a directory.
namespace updater::archive {

/// The space saving of an entry in percent: a floating-point value, or the
/// integer 0 (for an empty entry, or when the entry grew).
using Ratio = std::variant<std::int64_t, double>;

/// One entry of the detailed listing. Callers address the fields by their
/// position; the order of the members is that order.
struct EntryRecord {
  std::string name;                  // 1: code page 437, at most 791 bytes
  std::uint32_t uncompressed_size;   // 2
  int method;                        // 3
  std::uint32_t compressed_size;     // 4
  Ratio ratio;                       // 5
  platform::Timestamp time;          // 6: local, whole seconds
  std::string time_text;             // 7: "hh:mm:ss"
  std::string crc_text;              // 8: 8 upper-case hex digits
  std::uint16_t internal_attributes; // 9
  bool encrypted;                    // 10
  std::string comment;               // 11: code page 437
};

/// The entry names in central-directory order; empty on every failure.
[[nodiscard]] std::vector<std::string> ListNames(const std::string& archive_path);

/// The entry records in central-directory order; empty on every failure.
[[nodiscard]] std::vector<EntryRecord> ListDetailed(
    const std::string& archive_path);

/// One item of a selection: an entry number (from 1, in archive order) or
/// a file-name pattern.
using SelectionItem = std::variant<std::int64_t, std::string>;

/// Called after an entry's file is written, closed and dated.
using EntryCallback =
    std::function<void(const std::string& name, std::int64_t number)>;
/// Called for every chunk read: bytes of the entry so far, its size.
using ProgressCallback =
    std::function<void(std::uint64_t so_far, std::uint64_t size)>;

struct ExtractRequest {
  std::string archive_path;
  EntryCallback per_entry;           // optional
  bool with_path = false;
  std::string password;              // empty or blank-only: none
  std::string target_directory;      // empty or blank-only: the archive's
  std::vector<SelectionItem> selection;  // empty: every entry
  ProgressCallback progress;         // optional
};

/// Extracts the selected entries; true unless the target directory could not
/// be created, the archive could not be opened, or an entry's data could not
/// be opened, read, verified (CRC, recorded size) or written completely. Such
/// an entry ends the walk; its file is closed and left for the caller. The
/// password is used for encrypted entries only.
[[nodiscard]] bool ExtractEntries(const ExtractRequest& request);

/// Whether an entry name would lead outside the target directory: it begins
/// with "\" or "/", contains ":", or has ".." as a component. Such names are
/// never written.
[[nodiscard]] bool IsRefusedEntryName(const std::string& name);

/// Whether an entry name matches a file-name pattern ("*", "?", letters
/// a-z without regard to case, a trailing "." or ".*" also matching the name
/// without it).
[[nodiscard]] bool MatchesPattern(const std::string& name,
                                  const std::string& pattern);

/// An archive opened once for many extractions by name. Extracting by one
/// entry's name writes exactly what ExtractEntries would write with that
/// name as the only selection (no callbacks, with-path false, no password),
/// in the same order, but without walking the whole archive each time.
class ArchiveSession {
 public:
  virtual ~ArchiveSession() = default;
  /// ExtractEntries(archive, -, false, "", target_directory, {name}, -).
  [[nodiscard]] virtual bool ExtractByName(const std::string& name,
                                           const std::string& target_directory) = 0;
};

/// Opens an archive for ExtractByName; nullptr when it cannot be opened.
[[nodiscard]] std::unique_ptr<ArchiveSession> OpenArchiveSession(
    const std::string& archive_path);

}  // namespace updater::archive
