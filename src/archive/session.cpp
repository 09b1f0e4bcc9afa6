#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/entry_details.h"
#include "archive/entry_writer.h"
#include "archive/zip_file.h"
#include "archive/zip_reader.h"
#include "platform/file.h"
#include "platform/text.h"

namespace updater::archive {
namespace {

// A name without "*" and "?" that does not end in "." matches, as a
// pattern, exactly the names equal to it up to the case of a-z: without
// stars only the "." ending could let a shorter name match.
bool IsPlainName(const std::string& name) {
  return name.find_first_of("*?") == std::string::npos &&
         (name.empty() || name.back() != '.');
}

// The central directory is walked once, when the session opens; each
// extraction then goes straight to the records it needs. The walk keeps
// exactly the records the whole-archive extraction would visit (it too ends
// at a damaged record), in the same order, so the same entries are written
// in the same order.
class IndexedArchive final : public ArchiveSession {
 public:
  explicit IndexedArchive(std::string archive_path)
      : archive_path_(std::move(archive_path)), chunk_(kSessionChunkSize) {}

  // Opens the archive at the path and walks its central directory; false
  // when it cannot be opened.
  bool Open() {
    entries_.clear();
    by_key_.clear();
    zip_ = ZipFile::Open(archive_path_);
    if (zip_ == nullptr || !platform::IdentifyFile(archive_path_, identity_)) {
      zip_ = nullptr;
      return false;
    }
    for (bool more = zip_->GoToFirst(); more; more = zip_->GoToNext()) {
      RecordInfo info;
      IndexedEntry entry;
      if (!zip_->ReadInfo(info) || !zip_->GetPosition(entry.position)) {
        continue;
      }
      entry.entry = EntryOf(info);
      by_key_[platform::LowerAscii(entry.entry.name)].push_back(entries_.size());
      entries_.push_back(std::move(entry));
    }
    return true;
  }

  bool ExtractByName(const std::string& name,
                     const std::string& target_directory) override {
    // Each extraction stands for one that opens the archive at its path
    // anew: when that path no longer names the file the session read (an
    // entry renamed it away, or wrote a file of its name), it is opened
    // again, or the extraction fails as one whose archive is missing.
    platform::FileIdentity now;
    if (!platform::IdentifyFile(archive_path_, now)) {
      return false;
    }
    if ((zip_ == nullptr || !(now == identity_)) && !Open()) {
      return false;
    }
    const std::string target =
        ResolveTargetDirectory(target_directory, archive_path_);
    std::vector<std::size_t> scanned;
    const std::vector<std::size_t>* matching = &scanned;
    if (IsPlainName(name)) {
      const auto found = by_key_.find(platform::LowerAscii(name));
      if (found != by_key_.end()) {
        matching = &found->second;
      }
    } else {
      for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (MatchesPattern(entries_[index].entry.name, name)) {
          scanned.push_back(index);
        }
      }
    }
    for (const std::size_t index : *matching) {
      switch (Write(entries_[index], target)) {
        case Step::kGoOn:
          break;
        case Step::kFail:
          return false;
        case Step::kStop:
          return true;
      }
    }
    return true;
  }

 private:
  struct IndexedEntry {
    RecordPosition position;
    EntryToWrite entry;
  };

  enum class Step { kGoOn, kFail, kStop };

  Step Write(const IndexedEntry& indexed, const std::string& target) {
    // The record was readable when the session opened; if the archive has
    // changed under us since, end like a walk that meets a damaged record.
    if (!zip_->GoTo(indexed.position)) {
      return Step::kStop;
    }
    const EntryOutcome outcome = WriteCurrentEntry(
        *zip_, indexed.entry, target, nullptr, chunk_, ProgressCallback(),
        identity_, DataReading::kBlocks);
    return outcome == EntryOutcome::kFailed ? Step::kFail : Step::kGoOn;
  }

  std::unique_ptr<ZipFile> zip_;
  std::string archive_path_;
  platform::FileIdentity identity_;
  std::vector<char> chunk_;
  std::vector<IndexedEntry> entries_;
  // Names that differ only in the case of a-z share a key.
  std::unordered_map<std::string, std::vector<std::size_t>> by_key_;
};

}  // namespace

std::unique_ptr<ArchiveSession> OpenArchiveSession(
    const std::string& archive_path) {
  auto session =
      std::make_unique<IndexedArchive>(WithDefaultExtension(archive_path));
  if (!session->Open()) {
    return nullptr;
  }
  return session;
}

}  // namespace updater::archive
