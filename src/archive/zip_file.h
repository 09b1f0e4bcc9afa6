#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A thin owner of one minizip archive handle, so that only zip_file.cpp sees
// unzip.h. Every call maps to one minizip call and reports plain success.
namespace updater::archive {

/// The details of the current central-directory record.
struct RecordInfo {
  std::string name;  // stored bytes up to the first NUL, at most 791
  std::uint32_t flag = 0;
  int method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint32_t comment_length = 0;
  std::uint16_t internal_attributes = 0;
  std::uint32_t dos_date_time = 0;  // date in the high 16 bits
};

/// Where a record stands in the central directory, for coming back to it.
struct RecordPosition {
  std::uint64_t offset = 0;
  std::uint64_t number = 0;
};

class ZipFile {
 public:
  /// Opens the archive at a code page 437 path (taken as it is: the
  /// default-extension rule is the caller's); nullptr when it cannot be
  /// opened.
  [[nodiscard]] static std::unique_ptr<ZipFile> Open(
      const std::string& archive_path);

  ~ZipFile();
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;

  /// Positions on the first record; false for an empty or damaged directory.
  [[nodiscard]] bool GoToFirst();
  /// Positions on the next record; false after the last or on damage.
  [[nodiscard]] bool GoToNext();
  /// Reads the current record's details and name.
  [[nodiscard]] bool ReadInfo(RecordInfo& info);
  /// Reads the current record's comment of `length` bytes; false when it
  /// cannot be read.
  [[nodiscard]] bool ReadComment(std::uint32_t length, std::string& comment);

  [[nodiscard]] bool GetPosition(RecordPosition& position);
  [[nodiscard]] bool GoTo(const RecordPosition& position);

  /// Opens the current entry's data, decrypting with `password` unless it is
  /// null.
  [[nodiscard]] bool OpenData(const char* password);

  /// Opens the current unencrypted entry's data as OpenData does, but reads
  /// it here in large blocks straight from the archive and inflates it with
  /// large buffers, which minizip's 16 KiB input steps make a fifth slower.
  /// The data read is the same: at most `info.uncompressed_size` bytes, a
  /// damaged stream an error, the CRC checked when the data is closed.
  [[nodiscard]] bool OpenDataInBlocks(const RecordInfo& info);
  /// Decompressed bytes into `buffer`: their count, 0 at the end of the
  /// data, negative on an error.
  [[nodiscard]] int ReadData(char* buffer, unsigned size);
  /// Closes the entry's data; false when its CRC does not match (for data
  /// opened by OpenData reported only once it was read to its end).
  bool CloseData();

 private:
  struct Impl;
  explicit ZipFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace updater::archive
