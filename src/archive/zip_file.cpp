#include "archive/zip_file.h"

#include <unzip.h>

#include <cstring>
#include <vector>

#include "archive/entry_details.h"
#include "platform/cp437.h"

namespace updater::archive {

struct ZipFile::Impl {
  unzFile handle = nullptr;
};

std::unique_ptr<ZipFile> ZipFile::Open(const std::string& archive_path) {
  // minizip opens the file itself, so the path goes to it in the file
  // system's encoding.
  const std::string native = platform::Cp437ToUtf8(archive_path);
  unzFile handle = unzOpen64(native.c_str());
  if (handle == nullptr) {
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->handle = handle;
  return std::unique_ptr<ZipFile>(new ZipFile(std::move(impl)));
}

ZipFile::ZipFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ZipFile::~ZipFile() {
  unzCloseCurrentFile(impl_->handle);
  unzClose(impl_->handle);
}

bool ZipFile::GoToFirst() {
  return unzGoToFirstFile(impl_->handle) == UNZ_OK;
}

bool ZipFile::GoToNext() {
  return unzGoToNextFile(impl_->handle) == UNZ_OK;
}

bool ZipFile::ReadInfo(RecordInfo& info) {
  unz_file_info64 details{};
  char name[kMaxEntryNameLength + 1];
  if (unzGetCurrentFileInfo64(impl_->handle, &details, name,
                              kMaxEntryNameLength, nullptr, 0, nullptr,
                              0) != UNZ_OK) {
    return false;
  }
  // minizip terminates the name only when it is shorter than the buffer; a
  // NUL inside the stored bytes ends the name, as it would for any C caller.
  const std::size_t stored =
      details.size_filename < kMaxEntryNameLength ? details.size_filename
                                                  : kMaxEntryNameLength;
  info.name.assign(name, strnlen(name, stored));
  info.flag = static_cast<std::uint32_t>(details.flag);
  info.method = static_cast<int>(details.compression_method);
  info.crc = static_cast<std::uint32_t>(details.crc);
  info.compressed_size = details.compressed_size;
  info.uncompressed_size = details.uncompressed_size;
  info.comment_length = static_cast<std::uint32_t>(details.size_file_comment);
  info.internal_attributes = static_cast<std::uint16_t>(details.internal_fa);
  info.dos_date_time = static_cast<std::uint32_t>(details.dosDate);
  return true;
}

bool ZipFile::ReadComment(std::uint32_t length, std::string& comment) {
  std::vector<char> buffer(std::size_t{length} + 1);
  unz_file_info64 details{};
  if (unzGetCurrentFileInfo64(impl_->handle, &details, nullptr, 0, nullptr, 0,
                              buffer.data(), length) != UNZ_OK) {
    return false;
  }
  comment.assign(buffer.data(), length);
  return true;
}

bool ZipFile::GetPosition(RecordPosition& position) {
  unz64_file_pos pos{};
  if (unzGetFilePos64(impl_->handle, &pos) != UNZ_OK) {
    return false;
  }
  position.offset = pos.pos_in_zip_directory;
  position.number = pos.num_of_file;
  return true;
}

bool ZipFile::GoTo(const RecordPosition& position) {
  unz64_file_pos pos{};
  pos.pos_in_zip_directory = position.offset;
  pos.num_of_file = position.number;
  return unzGoToFilePos64(impl_->handle, &pos) == UNZ_OK;
}

bool ZipFile::OpenData(const char* password) {
  return unzOpenCurrentFilePassword(impl_->handle, password) == UNZ_OK;
}

int ZipFile::ReadData(char* buffer, unsigned size) {
  return unzReadCurrentFile(impl_->handle, buffer, size);
}

bool ZipFile::CloseData() {
  return unzCloseCurrentFile(impl_->handle) == UNZ_OK;
}

}  // namespace updater::archive
