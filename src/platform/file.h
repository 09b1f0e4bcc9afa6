#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/timestamp.h"

// File services. Every path is code page 437 text, as the run holds it; it is
// converted to the file system's own encoding (UTF-8 here) in this layer.
// Results are plain: true for success, false for failure.
namespace updater::platform {

/// True only for an existing regular file. Directories, devices and paths
/// that cannot be examined count as missing; "*" and "?" are plain characters.
[[nodiscard]] bool FileExists(const std::string& path);

/// True only for an existing directory.
[[nodiscard]] bool DirectoryExists(const std::string& path);

/// Deletes a file (never a directory).
bool DeleteFile(const std::string& path);

/// Renames a file. Fails when the destination exists: it is never replaced.
bool RenameFile(const std::string& from, const std::string& to);

/// Copies the content in blocks of 64 KiB, creating or emptying the
/// destination, then gives it the source's permission bits. The modification
/// time is not copied: the copy carries the time of copying.
bool CopyFile(const std::string& from, const std::string& to);

/// The last-write time in local time, to the millisecond; the empty
/// timestamp when it cannot be read.
[[nodiscard]] Timestamp LastWriteTime(const std::string& path);

/// Sets the last-write and last-access times of an existing file to a local
/// date and time, milliseconds included. Day 0 stands for today's date with
/// the given time of day.
bool SetFileTime(const std::string& path, const Timestamp& time);

/// Replaces the whole content of a file: created or emptied, every byte
/// written, closed; the file is held for exclusive use meanwhile. Success only
/// when every byte was written. An empty text gives an empty file.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

/// Creates one directory level. 0 on success, otherwise the system's error
/// code.
[[nodiscard]] int CreateDirectory(const std::string& path);

/// What tells one file from another, unchanged by renames (device and
/// file number here).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// The identity of the existing file at `path`; false when there is none.
[[nodiscard]] bool IdentifyFile(const std::string& path, FileIdentity& identity);

/// A file created (or emptied) for writing, held exclusively until closed.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  /// Writes all `size` bytes; false when fewer were written.
  [[nodiscard]] virtual bool Write(const char* data, std::size_t size) = 0;
  /// Sets the last-write and last-access times as SetFileTime does; the
  /// times stay, since nothing is written after this.
  virtual bool SetTime(const Timestamp& time) = 0;
  /// Closes the file; false when the system reports a failure. Idempotent.
  virtual bool Close() = 0;
};

/// Creates the file or empties it. Fails (nullptr) when the directory is
/// missing, the path is not writable, the file is read-only (no owner write
/// permission) or another process holds it locked; also, leaving it as it
/// is, when it is the file `in_use` (one this process is reading, which
/// the system would not let it open without sharing).
[[nodiscard]] std::unique_ptr<OutputFile> CreateOutputFile(
    const std::string& path, const FileIdentity* in_use = nullptr);

}  // namespace updater::platform
