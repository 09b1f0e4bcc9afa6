// The listing reads only the central directory (PKWARE APPNOTE.TXT, section
// 4.3.12, "Central directory structure") through minizip; no entry data is
// opened.
#include <memory>
#include <string>
#include <vector>

#include "archive/entry_details.h"
#include "archive/zip_file.h"
#include "archive/zip_reader.h"

namespace updater::archive {
namespace {

// Calls `visit` for every readable record in central-directory order. The
// walk ends at the last record or at the first damaged one, which the
// caller cannot tell apart.
template <typename Visit>
void WalkRecords(const std::string& archive_path, Visit visit) {
  std::unique_ptr<ZipFile> zip =
      ZipFile::Open(WithDefaultExtension(archive_path));
  if (zip == nullptr) {
    return;
  }
  for (bool more = zip->GoToFirst(); more; more = zip->GoToNext()) {
    RecordInfo info;
    if (zip->ReadInfo(info)) {
      visit(*zip, info);
    }
  }
}

EntryRecord MakeRecord(ZipFile& zip, const RecordInfo& info) {
  const std::uint32_t uncompressed = RecordSize(info.uncompressed_size);
  const std::uint32_t compressed = RecordSize(info.compressed_size);
  std::string comment;
  // The comment is read only when there is one: most entries have none, and
  // each read is another seek in the central directory.
  if (info.comment_length > 0 &&
      zip.ReadComment(info.comment_length, comment)) {
    comment = StoredTextToCp437(comment, info.flag);
  } else {
    comment.clear();
  }
  return EntryRecord{
      StoredTextToCp437(info.name, info.flag),
      uncompressed,
      info.method,
      compressed,
      CompressionRatio(uncompressed, compressed),
      DosDateTimeToTimestamp(info.dos_date_time),
      DosTimeText(info.dos_date_time),
      CrcText(info.crc),
      info.internal_attributes,
      (info.flag & 1u) != 0,
      std::move(comment),
  };
}

}  // namespace

std::vector<std::string> ListNames(const std::string& archive_path) {
  std::vector<std::string> names;
  WalkRecords(archive_path, [&](ZipFile&, const RecordInfo& info) {
    names.push_back(StoredTextToCp437(info.name, info.flag));
  });
  return names;
}

std::vector<EntryRecord> ListDetailed(const std::string& archive_path) {
  std::vector<EntryRecord> records;
  WalkRecords(archive_path, [&](ZipFile& zip, const RecordInfo& info) {
    records.push_back(MakeRecord(zip, info));
  });
  return records;
}

}  // namespace updater::archive
