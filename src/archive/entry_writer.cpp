#include "archive/entry_writer.h"

#include "archive/entry_details.h"
#include "platform/file.h"
#include "platform/path.h"

namespace updater::archive {

std::string ResolveTargetDirectory(const std::string& target_directory,
                                   const std::string& archive_path) {
  std::string directory = IsBlank(target_directory)
                              ? platform::SplitPath(archive_path).directory
                              : target_directory;
  // A directory part that ends in ":" (a drive, where such names mean
  // one) is used as it stands.
  if (!directory.empty() && directory.back() != platform::kPathSeparator &&
      directory.back() != ':') {
    directory += platform::kPathSeparator;
  }
  return directory;
}

EntryToWrite EntryOf(const RecordInfo& info) {
  return {StoredTextToCp437(info.name, info.flag), info};
}

namespace {

bool OpenEntryData(ZipFile& zip, const RecordInfo& record,
                   const char* password, DataReading reading) {
  // minizip decrypts whenever it is given a password, which would garble an
  // entry stored without encryption beside encrypted ones.
  const bool encrypted = (record.flag & 1u) != 0;
  if (reading == DataReading::kBlocks && !encrypted &&
      (record.method == 0 || record.method == 8)) {
    return zip.OpenDataInBlocks(record);
  }
  return zip.OpenData(encrypted ? password : nullptr);
}

}  // namespace

EntryOutcome WriteCurrentEntry(ZipFile& zip,
                               const EntryToWrite& entry,
                               const std::string& target_directory,
                               const char* password,
                               std::vector<char>& chunk,
                               const ProgressCallback& progress,
                               const platform::FileIdentity& archive,
                               DataReading reading) {
  // The name is checked before any file operation, so that not even an empty
  // file appears outside the target directory.
  if (IsRefusedEntryName(entry.name)) {
    return EntryOutcome::kSkipped;
  }
  // Directories of the name are not created: an entry whose directory is
  // missing is skipped like any file that cannot be created.
  const std::string path = target_directory + entry.name;
  std::unique_ptr<platform::OutputFile> file = platform::CreateOutputFile(path, &archive);
  if (file == nullptr) {
    return EntryOutcome::kSkipped;
  }
  if (!OpenEntryData(zip, entry.record, password, reading)) {
    file->Close();
    return EntryOutcome::kFailed;
  }

  std::uint64_t so_far = 0;
  bool intact = true;
  for (;;) {
    const int count =
        zip.ReadData(chunk.data(), static_cast<unsigned>(chunk.size()));
    if (count == 0) {
      break;
    }
    if (count < 0) {
      intact = false;
      break;
    }
    so_far += static_cast<std::uint64_t>(count);
    if (progress) {
      progress(so_far, entry.record.uncompressed_size);
    }
    if (!file->Write(chunk.data(), static_cast<std::size_t>(count))) {
      intact = false;
      break;
    }
  }
  // minizip checks the CRC only when the data was read up to the recorded
  // size, so data that ends early is caught by comparing the sizes.
  if (!zip.CloseData() || so_far != entry.record.uncompressed_size) {
    intact = false;
  }
  // The stored time is set through the open file (nothing is written after
  // it, so it stays): one path lookup fewer per entry. A file whose time
  // cannot be set keeps the time of its writing; that is no reason to fail
  // the entry. A file whose data failed is left undated.
  if (intact) {
    (void)file->SetTime(DosDateTimeToTimestamp(entry.record.dos_date_time));
  }
  if (!file->Close() || !intact) {
    return EntryOutcome::kFailed;
  }
  return EntryOutcome::kWritten;
}

}  // namespace updater::archive
