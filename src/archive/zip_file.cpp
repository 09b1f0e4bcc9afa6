#include "archive/zip_file.h"

#include <unzip.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "archive/entry_details.h"
#include "platform/cp437.h"

namespace updater::archive {
namespace {

// The archive as minizip reads it: stdio underneath, with a cache of two
// blocks in front. minizip seeks before nearly every read (each record of
// the central directory, each entry's local header, each block of data),
// and a stdio stream makes a system call for every seek even when the
// bytes are in its buffer; over 20,000 entries that was most of the time of
// a listing. Here a seek only moves a number, and small reads come from
// the blocks. Two blocks, because an extraction goes back and forth between
// the central directory and the entries' data.
class CachedInput {
 public:
  static constexpr std::size_t kBlockSize = 65536;

  explicit CachedInput(std::FILE* file) : file_(file) {
    if (std::fseek(file_, 0, SEEK_END) == 0) {
      const long long end = ftello(file_);
      size_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    } else {
      failed_ = true;
    }
    file_position_ = kUnknown;
  }
  ~CachedInput() { std::fclose(file_); }
  CachedInput(const CachedInput&) = delete;
  CachedInput& operator=(const CachedInput&) = delete;

  unsigned long Read(void* buffer, unsigned long size) {
    auto* out = static_cast<char*>(buffer);
    unsigned long done = 0;
    // Large reads (entry data) go straight into the caller's buffer.
    if (size >= kBlockSize) {
      done = static_cast<unsigned long>(ReadAt(position_, out, size));
      position_ += done;
      return done;
    }
    while (done < size) {
      Block& block = BlockAt(position_);
      if (block.length == 0) {
        break;  // the end of the file, or an error
      }
      const std::size_t offset =
          static_cast<std::size_t>(position_ - block.start);
      const std::size_t count =
          std::min<std::size_t>(size - done, block.length - offset);
      std::memcpy(out + done, block.bytes.data() + offset, count);
      done += static_cast<unsigned long>(count);
      position_ += count;
    }
    return done;
  }

  std::uint64_t Tell() const { return position_; }

  /// Reads at an offset without moving the position minizip sees. Bytes
  /// that a block holds already (a small entry's data often stands in the
  /// block that held its header) come from it; others are read straight,
  /// without taking a block from the central directory.
  std::size_t ReadDirect(std::uint64_t position, char* out, std::size_t size) {
    for (const Block& block : blocks_) {
      if (block.length > 0 && position >= block.start &&
          position - block.start + size <= block.length) {
        std::memcpy(out, block.bytes.data() + (position - block.start), size);
        return size;
      }
    }
    return ReadAt(position, out, size);
  }

  long Seek(std::uint64_t offset, int origin) {
    switch (origin) {
      case ZLIB_FILEFUNC_SEEK_SET:
        position_ = offset;
        return 0;
      case ZLIB_FILEFUNC_SEEK_CUR:
        position_ += offset;
        return 0;
      case ZLIB_FILEFUNC_SEEK_END:
        position_ = size_ + offset;
        return 0;
      default:
        return -1;
    }
  }

  int Error() const { return failed_ || std::ferror(file_) != 0 ? 1 : 0; }

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};

  struct Block {
    std::vector<char> bytes;
    std::uint64_t start = 0;
    std::size_t length = 0;  // 0: holds nothing
    std::uint64_t last_use = 0;
  };

  // The block holding `position`, read when no block holds it; its length
  // is 0 when nothing can be read there.
  Block& BlockAt(std::uint64_t position) {
    ++uses_;
    for (Block& block : blocks_) {
      if (block.length > 0 && position >= block.start &&
          position - block.start < block.length) {
        block.last_use = uses_;
        return block;
      }
    }
    Block& block =
        blocks_[0].last_use <= blocks_[1].last_use ? blocks_[0] : blocks_[1];
    block.bytes.resize(kBlockSize);
    block.start = position;
    block.length = ReadAt(position, block.bytes.data(), kBlockSize);
    block.last_use = uses_;
    return block;
  }

  std::size_t ReadAt(std::uint64_t position, char* out, std::size_t size) {
    if (position != file_position_) {
      if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) {
        failed_ = true;
        file_position_ = kUnknown;
        return 0;
      }
    }
    const std::size_t got = std::fread(out, 1, size, file_);
    file_position_ = got == size ? position + got : kUnknown;
    std::clearerr(file_);  // an end of file is no error for the next read
    return got;
  }

  std::FILE* file_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t file_position_ = 0;
  std::uint64_t uses_ = 0;
  bool failed_ = false;
  std::array<Block, 2> blocks_;
};

voidpf OpenCached(voidpf opaque, const void* path, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
    return nullptr;  // the archive is only ever read
  }
  std::FILE* file = std::fopen(static_cast<const char*>(path), "rb");
  if (file == nullptr) {
    return nullptr;
  }
  // The blocks are the buffer; a stdio buffer under them would only copy.
  std::setvbuf(file, nullptr, _IONBF, 0);
  auto* input = new CachedInput(file);
  *static_cast<CachedInput**>(opaque) = input;
  return input;
}

uLong ReadCached(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
  return static_cast<CachedInput*>(stream)->Read(buffer, size);
}

uLong WriteNothing(voidpf /*opaque*/,
                   voidpf /*stream*/,
                   const void* /*buffer*/,
                   uLong /*size*/) {
  return 0;
}

ZPOS64_T TellCached(voidpf /*opaque*/, voidpf stream) {
  return static_cast<CachedInput*>(stream)->Tell();
}

long SeekCached(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
  return static_cast<CachedInput*>(stream)->Seek(offset, origin);
}

int CloseCached(voidpf /*opaque*/, voidpf stream) {
  delete static_cast<CachedInput*>(stream);
  return 0;
}

int ErrorCached(voidpf /*opaque*/, voidpf stream) {
  return static_cast<CachedInput*>(stream)->Error();
}

}  // namespace

// The state of an entry's data read in blocks (OpenDataInBlocks).
struct BlockReader {
  static constexpr std::size_t kInputBlock = 262144;

  bool active = false;
  bool deflated = false;
  bool stream_ended = false;
  bool failed = false;
  std::uint64_t next_offset = 0;        // of the raw bytes not read yet
  std::uint64_t compressed_left = 0;    // raw bytes not read yet
  std::uint64_t uncompressed_left = 0;  // bytes the record allows still
  std::uint32_t expected_crc = 0;
  uLong crc = 0;
  z_stream stream{};
  std::vector<char> input;

  ~BlockReader() { End(); }

  void End() {
    if (active && deflated) {
      inflateEnd(&stream);
    }
    active = false;
  }
};

struct ZipFile::Impl {
  unzFile handle = nullptr;
  CachedInput* input = nullptr;  // owned by the handle
  BlockReader blocks;
};

std::unique_ptr<ZipFile> ZipFile::Open(const std::string& archive_path) {
  // minizip opens the file itself, so the path goes to it in the file
  // system's encoding.
  const std::string native = platform::Cp437ToUtf8(archive_path);
  auto impl = std::make_unique<Impl>();
  zlib_filefunc64_def cached{OpenCached,  ReadCached,  WriteNothing,
                             TellCached,  SeekCached,  CloseCached,
                             ErrorCached, &impl->input};
  unzFile handle = unzOpen2_64(native.c_str(), &cached);
  if (handle == nullptr || impl->input == nullptr) {
    if (handle != nullptr) {
      unzClose(handle);
    }
    return nullptr;
  }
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
  const std::size_t stored = details.size_filename < kMaxEntryNameLength
                                 ? details.size_filename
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

bool ZipFile::OpenDataInBlocks(const RecordInfo& info) {
  BlockReader& blocks = impl_->blocks;
  blocks.End();
  if ((info.flag & 1u) != 0 || (info.method != 0 && info.method != Z_DEFLATED)) {
    return false;
  }
  // minizip checks the local header and the method, and says where the
  // data begins; it reads none of the data itself.
  if (!OpenData(nullptr)) {
    return false;
  }
  const ZPOS64_T start = unzGetCurrentFileZStreamPos64(impl_->handle);
  blocks.deflated = info.method == Z_DEFLATED;
  blocks.stream_ended = false;
  blocks.failed = false;
  blocks.next_offset = start;
  blocks.compressed_left = info.compressed_size;
  blocks.uncompressed_left = info.uncompressed_size;
  blocks.expected_crc = info.crc;
  blocks.crc = crc32(0L, Z_NULL, 0);
  blocks.stream = z_stream{};
  if (blocks.deflated && inflateInit2(&blocks.stream, -MAX_WBITS) != Z_OK) {
    unzCloseCurrentFile(impl_->handle);
    return false;
  }
  blocks.input.resize(BlockReader::kInputBlock);
  blocks.active = true;
  return true;
}

namespace {

// Raw bytes of the entry's data into `out`: at most `size`, as many as the
// record says are left. 0 when none are left or none could be read.
std::size_t ReadRaw(CachedInput& input, BlockReader& blocks, char* out,
                    std::size_t size) {
  const std::size_t want = static_cast<std::size_t>(
      std::min<std::uint64_t>(size, blocks.compressed_left));
  if (want == 0) {
    return 0;
  }
  const std::size_t got = input.ReadDirect(blocks.next_offset, out, want);
  blocks.next_offset += got;
  blocks.compressed_left -= got;
  return got;
}

// The next bytes of data read in blocks: their count, 0 at the end, -1 for
// data that is damaged or cannot be read.
int ReadBlocks(CachedInput& input, BlockReader& blocks, char* buffer,
               unsigned size) {
  if (blocks.failed) {
    return -1;
  }
  const unsigned room = static_cast<unsigned>(
      std::min<std::uint64_t>(size, blocks.uncompressed_left));
  if (room == 0) {
    return 0;
  }
  std::size_t produced = 0;
  if (!blocks.deflated) {
    produced = ReadRaw(input, blocks, buffer, room);
    if (produced == 0) {
      return 0;  // the data ends early; the sizes tell
    }
  } else {
    z_stream& z = blocks.stream;
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = room;
    while (z.avail_out > 0 && !blocks.stream_ended) {
      if (z.avail_in == 0) {
        const std::size_t got = ReadRaw(input, blocks, blocks.input.data(),
                                        blocks.input.size());
        if (got == 0) {
          break;  // no more raw bytes: the data ends early
        }
        z.next_in = reinterpret_cast<Bytef*>(blocks.input.data());
        z.avail_in = static_cast<uInt>(got);
      }
      const int result = inflate(&z, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        blocks.stream_ended = true;
      } else if (result != Z_OK) {
        blocks.failed = true;
        return -1;
      }
    }
    produced = room - z.avail_out;
  }
  blocks.uncompressed_left -= produced;
  blocks.crc = crc32(blocks.crc, reinterpret_cast<const Bytef*>(buffer),
                     static_cast<uInt>(produced));
  return static_cast<int>(produced);
}

}  // namespace

int ZipFile::ReadData(char* buffer, unsigned size) {
  if (impl_->blocks.active) {
    return ReadBlocks(*impl_->input, impl_->blocks, buffer, size);
  }
  return unzReadCurrentFile(impl_->handle, buffer, size);
}

bool ZipFile::CloseData() {
  BlockReader& blocks = impl_->blocks;
  if (!blocks.active) {
    return unzCloseCurrentFile(impl_->handle) == UNZ_OK;
  }
  // minizip has read none of the data, so it checks nothing here.
  unzCloseCurrentFile(impl_->handle);
  const bool intact = !blocks.failed && blocks.crc == blocks.expected_crc;
  blocks.End();
  return intact;
}

}  // namespace updater::archive
