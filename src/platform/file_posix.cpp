#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/failpoints.h"
#include "platform/posix_io.h"
#include "platform/file.h"

#ifdef VX_FAILPOINTS
#define VX_INJECTED_FAILURE(op, path) \
  ::updater::platform::ShouldFail(::updater::platform::FileOp::op, path)
#else
#define VX_INJECTED_FAILURE(op, path) false
#endif

namespace updater::platform {
namespace {

std::string Native(const std::string& path) {
  return Cp437ToUtf8(path);
}

// Opens for writing without sharing: created when missing, emptied only
// once the exclusive lock is held and the file proved writable. A file
// without owner write permission stands for the read-only attribute: it is
// not written, even by a privileged user (opening it without truncation
// leaves it as it was). -1 on failure.
int OpenExclusive(const std::string& native,
                  const FileIdentity* in_use = nullptr) {
  const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    return -1;
  }
  // The size is read once the lock is held. An empty file is not truncated
  // again: on ext4 a truncation to size 0 makes the close start writing the
  // file out at once (its guard for programs that rewrite a file in place),
  // which for thousands of freshly created files cost more than all the
  // other work on them.
  struct stat st {};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 ||
      !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0 ||
      (in_use != nullptr &&
       in_use->device == static_cast<std::uint64_t>(st.st_dev) &&
       in_use->number == static_cast<std::uint64_t>(st.st_ino)) ||
      (st.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(int fd, std::string native)
      : fd_(fd), native_(std::move(native)) {}
  ~PosixOutputFile() override { Close(); }

  bool Write(const char* data, std::size_t size) override {
    if (fd_ < 0 || VX_INJECTED_FAILURE(kWrite, native_)) {
      return false;
    }
    return WriteAll(fd_, data, size);
  }

  bool SetTime(const Timestamp& time) override;

  bool Close() override {
    if (fd_ < 0) {
      return true;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
  std::string native_;
};

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(Native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) {
  const std::string native = Native(path);
  if (VX_INJECTED_FAILURE(kDelete, native)) {
    return false;
  }
  struct stat st {};
  if (::lstat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    return false;
  }
  return ::unlink(native.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  const std::string source = Native(from);
  const std::string target = Native(to);
  if (VX_INJECTED_FAILURE(kRename, source)) {
    return false;
  }
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return false;
  }
  // File systems without the no-replace form: a hard link fails when the
  // destination exists, which keeps the same guarantee.
  if (::link(source.c_str(), target.c_str()) != 0) {
    return false;
  }
  if (::unlink(source.c_str()) != 0) {
    ::unlink(target.c_str());
    return false;
  }
  return true;
}

bool CopyFile(const std::string& from, const std::string& to) {
  const std::string source = Native(from);
  const std::string target = Native(to);
  if (VX_INJECTED_FAILURE(kCopy, source)) {
    return false;
  }
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    return false;
  }
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  const int out = OpenExclusive(target);
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::vector<char> block(64 * 1024);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!WriteAll(out, block.data(), static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  if (ok) {
    ok = ::fchmod(out, st.st_mode & 07777) == 0;
  }
  ::close(in);
  return ::close(out) == 0 && ok;
}

Timestamp LastWriteTime(const std::string& path) {
  struct stat st {};
  if (::stat(Native(path).c_str(), &st) != 0) {
    return {};
  }
  const LocalDateTime t = LocalTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (t.year == 0) {
    return {};
  }
  return ToTimestamp(t);
}

namespace {

// The system time of a local date and time (day 0: today), for both the
// last-write and the last-access time. False when it cannot be expressed.
bool ToFileTimes(const Timestamp& time, timespec (&times)[2]) {
  LocalDateTime t = ToLocalDateTime(time);
  if (time.day == 0) {
    const LocalDateTime today = LocalNow();
    t.year = today.year;
    t.month = today.month;
    t.day = today.day;
  }
  tm local{};
  local.tm_year = t.year - 1900;
  local.tm_mon = t.month - 1;
  local.tm_mday = t.day;
  local.tm_hour = t.hour;
  local.tm_min = t.minute;
  local.tm_sec = t.second;
  local.tm_isdst = -1;
  errno = 0;
  const time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1) && errno == EOVERFLOW) {
    return false;
  }
  times[0].tv_sec = seconds;
  times[0].tv_nsec = static_cast<long>(t.millisecond) * 1000000;
  times[1] = times[0];
  return true;
}

}  // namespace

bool SetFileTime(const std::string& path, const Timestamp& time) {
  const std::string native = Native(path);
  if (VX_INJECTED_FAILURE(kSetTime, native)) {
    return false;
  }
  timespec times[2];
  return ToFileTimes(time, times) &&
         ::utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  const std::string native = Native(path);
  if (VX_INJECTED_FAILURE(kCreate, native)) {
    return false;
  }
  const int fd = OpenExclusive(native);
  if (fd < 0) {
    return false;
  }
  bool ok = !VX_INJECTED_FAILURE(kWrite, native) &&
            WriteAll(fd, bytes.data(), bytes.size());
  if (::close(fd) != 0) {
    ok = false;
  }
  return ok;
}

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
  struct stat st {};
  if (::stat(Native(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.number = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

int CreateDirectory(const std::string& path) {
  if (::mkdir(Native(path).c_str(), 0777) == 0) {
    return 0;
  }
  return errno == 0 ? -1 : errno;
}

bool PosixOutputFile::SetTime(const Timestamp& time) {
  if (fd_ < 0 || VX_INJECTED_FAILURE(kSetTime, native_)) {
    return false;
  }
  timespec times[2];
  return ToFileTimes(time, times) && ::futimens(fd_, times) == 0;
}

std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path,
                                             const FileIdentity* in_use) {
  std::string native = Native(path);
  if (VX_INJECTED_FAILURE(kCreate, native)) {
    return nullptr;
  }
  const int fd = OpenExclusive(native, in_use);
  if (fd < 0) {
    return nullptr;
  }
  return std::make_unique<PosixOutputFile>(fd, std::move(native));
}

}  // namespace updater::platform
