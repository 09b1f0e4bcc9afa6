/*
 * Converts central-directory record fields for the listing and extraction: the archive path's
 * default extension, stored name text, DOS date and time, compression ratio, CRC text and clamped
 * sizes.
 */
#include "archive/entry_details.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/path.h"

namespace updater::archive {

std::string WithDefaultExtension(const std::string& path) {
  // The whole path is kept: cutting it to a fixed length, as a Windows
  // MAX_PATH buffer would, opens a different file on a system with longer
  // paths.
  const platform::FileNameParts parts = platform::SplitPath(path);
  // A path that already has an extension is returned unchanged.
  if (!parts.extension.empty()) {
    return path;
  }
  return parts.directory + parts.name + ".zip";
}

std::string StoredTextToCp437(std::string_view stored, std::uint32_t flag) {
  if ((flag & kUtf8Flag) != 0) {
    return platform::Utf8ToCp437(stored);
  }
  return std::string(stored);
}

platform::Timestamp DosDateTimeToTimestamp(std::uint32_t dos_date_time) {
  // Date bits: year since 1980 in 9-15, month in 5-8, day in 0-4; time bits: hour in 11-15, minute
  // in 5-10, seconds halved in 0-4. Example time 0x6B2E gives 13:25:28.
  const std::uint32_t date = dos_date_time >> 16;
  const std::uint32_t time = dos_date_time & 0xFFFF;
  const int year = 1980 + static_cast<int>(date >> 9);
  const int month = static_cast<int>((date >> 5) & 0x0F);
  const int day = static_cast<int>(date & 0x1F);
  const int hour = static_cast<int>(time >> 11);
  const int minute = static_cast<int>((time >> 5) & 0x3F);
  const int second = 2 * static_cast<int>(time & 0x1F);

  platform::Timestamp stamp;
  // Month 0 or 13-15 and day 0 fail here and leave day at 0.
  if (platform::IsValidDate(year, month, day)) {
    stamp.day = platform::JulianDayNumber(year, month, day);
  }
  // The fields can hold hour 31, minute 63 and second 62, so each is range-checked; a failure
  // leaves ms at 0.
  if (hour <= 23 && minute <= 59 && second <= 59) {
    stamp.ms = hour * 3600000LL + minute * 60000LL + second * 1000LL;
  }
  return stamp;
}

std::string DosTimeText(std::uint32_t dos_date_time) {
  const unsigned time = dos_date_time & 0xFFFF;
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", time >> 11,
                (time >> 5) & 0x3F, 2 * (time & 0x1F));
  return text;
}

Ratio CompressionRatio(std::uint32_t uncompressed_size,
                       std::uint32_t compressed_size) {
  if (uncompressed_size == 0) {
    // An empty entry yields the integer 0, not a double.
    return std::int64_t{0};
  }
  // The product is exact in 64 bits; only the quotient is a double.
  const std::uint64_t product = std::uint64_t{compressed_size} * 100;
  // Example: uncompressed 200, compressed 50 gives 100 - 5000/200 = 75.0.
  const double ratio = 100.0 - static_cast<double>(product) /
                                   static_cast<double>(uncompressed_size);
  // An entry that grew in compression gives a negative saving, reported as the integer 0.
  if (ratio < 0) {
    return std::int64_t{0};
  }
  return ratio;
}

std::string CrcText(std::uint32_t crc) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

std::uint32_t RecordSize(std::uint64_t size) {
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
}

}  // namespace updater::archive
