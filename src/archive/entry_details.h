#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/zip_reader.h"
#include "platform/timestamp.h"

// The details of a central-directory record in the form the listing and the
// extraction hand them on. Pure functions, kept apart from the minizip calls
// so that every rule can be checked without an archive.
namespace updater::archive {

/// The longest entry name kept; a longer stored name is cut to this length.
inline constexpr std::size_t kMaxEntryNameLength = 791;

/// Bit 11 of the general-purpose flag: name and comment are UTF-8.
inline constexpr std::uint32_t kUtf8Flag = 1u << 11;

/// The archive path with ".zip" appended when its last name component has no
/// extension (a "." at any position but the first).
[[nodiscard]] std::string WithDefaultExtension(const std::string& path);

/// Stored name or comment bytes as code page 437 text: converted from UTF-8
/// when the record's flag says so, otherwise taken byte for byte.
[[nodiscard]] std::string StoredTextToCp437(std::string_view stored,
                                            std::uint32_t flag);

/// The MS-DOS date (high 16 bits) and time (low 16 bits) as a local
/// timestamp: day 0 for an invalid date, time of day 0 for an invalid time.
[[nodiscard]] platform::Timestamp DosDateTimeToTimestamp(
    std::uint32_t dos_date_time);

/// "hh:mm:ss" of the stored time fields as they are, also when out of range.
[[nodiscard]] std::string DosTimeText(std::uint32_t dos_date_time);

/// The space saving in percent; the integer 0 when nothing was saved or the
/// entry is empty.
[[nodiscard]] Ratio CompressionRatio(std::uint32_t uncompressed_size,
                                     std::uint32_t compressed_size);

/// The CRC-32 as 8 upper-case hexadecimal digits.
[[nodiscard]] std::string CrcText(std::uint32_t crc);

/// A size as the 32-bit field of the record holds it: a ZIP64 size that does
/// not fit shows as 0xFFFFFFFF, the marker the record itself carries.
[[nodiscard]] std::uint32_t RecordSize(std::uint64_t size);

}  // namespace updater::archive
