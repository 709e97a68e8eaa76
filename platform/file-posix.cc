/*
 * Implements the file layer on POSIX. A File owns one descriptor until close, a move-assignment
 * over it, or destruction. Free functions act on paths, and errno is read, set and mapped to and
 * from ErrorKind. Failures come back as false or nothing, with errno describing them. Opens add
 * O_CLOEXEC and, like reads and writes, retry on EINTR.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

namespace platform {
namespace {

// Example: {3, 500} gives 3'000'000'500 nanoseconds.
std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The mask 07777 keeps the permission, set-user, set-group and sticky bits and drops the file
// type, which the three flags carry instead.
FileStatus FromStat(const struct stat& st) {
  FileStatus s;
  s.isDirectory = S_ISDIR(st.st_mode);
  s.isRegular = S_ISREG(st.st_mode);
  s.isSymlink = S_ISLNK(st.st_mode);
  s.permissions = st.st_mode & 07777;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.links = st.st_nlink;
  s.accessTime = Nanoseconds(st.st_atim);
  s.modificationTime = Nanoseconds(st.st_mtim);
  s.changeTime = Nanoseconds(st.st_ctim);
  return s;
}

// Only EINTR is retried; any other failure returns -1 with errno from open.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int LastErrorNumber() { return errno; }
void SetLastErrorNumber(int number) { errno = number; }

// The returned pointer, the buffer or a static string, is copied into the std::string before the
// buffer goes out of scope.
std::string ErrorText(int number) {
  char buffer[256];
  return ::strerror_r(number, buffer, sizeof buffer);  // the GNU variant: returns the text
}

// Only these three errno values get their own kind; every other value, zero included, is other.
ErrorKind LastErrorKind() {
  switch (errno) {
    case EEXIST: return ErrorKind::alreadyExists;
    case EISDIR: return ErrorKind::isDirectory;
    case ENOENT: return ErrorKind::notFound;
    default: return ErrorKind::other;
  }
}

void SetLastErrorKind(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::alreadyExists: errno = EEXIST; break;
    case ErrorKind::isDirectory: errno = EISDIR; break;
    case ErrorKind::notFound: errno = ENOENT; break;
    case ErrorKind::other: break;
  }
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNoFileHandle)) {}

// Self-assignment is skipped, since closing first would lose the descriptor being kept.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, kNoFileHandle);
  }
  return *this;
}

// errno is restored so that a File destroyed while an error is being handled keeps the caller's
// cause.
File::~File() {
  const int saved = errno;
  close();
  errno = saved;
}

bool File::openForReading(const std::string& path) {
  close();
  handle_ = OpenRetrying(path.c_str(), O_RDONLY);
  return handle_ >= 0;
}

// O_EXCL with O_NOFOLLOW refuses to write through an existing file or link. The entry found is
// unlinked, a link itself rather than its target, and the create is tried once more; it fails
// again if something reappears there meanwhile.
bool File::createReplacing(const std::string& path) {
  close();
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  handle_ = OpenRetrying(path.c_str(), kFlags, 0666);
  if (handle_ < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0) {
    handle_ = OpenRetrying(path.c_str(), kFlags, 0666);
  }
  return handle_ >= 0;
}

std::optional<std::size_t> File::read(void* buffer, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(static_cast<int>(handle_), buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::nullopt;
  return static_cast<std::size_t>(n);
}

std::optional<std::size_t> File::write(const void* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::write(static_cast<int>(handle_), data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::nullopt;
  return static_cast<std::size_t>(n);
}

std::optional<std::uint64_t> File::seek(std::int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::begin ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(static_cast<int>(handle_), offset, whence);
  if (position < 0) return std::nullopt;
  return static_cast<std::uint64_t>(position);
}

// The check keeps sizes past INT64_MAX from wrapping negative in off_t.
bool File::truncate(std::uint64_t size) {
  if (size > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = EFBIG;
    return false;
  }
  return ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) == 0;
}

std::optional<FileStatus> File::status() const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) return std::nullopt;
  return FromStat(st);
}

// Example: -1 gives seconds 0 and rest -1, adjusted to -1 and 999'999'999. UTIME_OMIT leaves the
// access time unchanged.
bool File::setModificationTime(std::int64_t nanoseconds) {
  std::int64_t seconds = nanoseconds / 1'000'000'000;
  std::int64_t rest = nanoseconds % 1'000'000'000;
  if (rest < 0) {  // times before 1970 round towards the past, as timespec wants
    rest += 1'000'000'000;
    --seconds;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(rest)}};
  return ::futimens(static_cast<int>(handle_), times) == 0;
}

// Only the rwx bits apply here, where SetFolderPermissions keeps all of 07777.
bool File::setPermissions(std::uint32_t mode) {
  return ::fchmod(static_cast<int>(handle_), static_cast<mode_t>(mode & 0777)) == 0;
}

bool File::close() {
  if (handle_ == kNoFileHandle) return true;
  // The descriptor is gone even when close reports an error, so it is never closed twice.
  const int result = ::close(static_cast<int>(std::exchange(handle_, kNoFileHandle)));
  return result == 0 || errno == EINTR;
}

std::optional<FileStatus> StatusOf(const std::string& path, LinkPolicy links) {
  struct stat st;
  const int result = links == LinkPolicy::follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (result != 0) return std::nullopt;
  return FromStat(st);
}

bool MakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// O_DIRECTORY and O_NOFOLLOW refuse a link or a non-folder, so fchmod acts on the folder actually
// opened.
bool SetFolderPermissions(const std::string& path, std::uint32_t mode) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool done = ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return done;
}

std::uint32_t ProcessUmask() {
  // Reading the mask with umask() means setting it, which races with other threads creating
  // files; the kernel reports it (since Linux 4.7) without that.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) {
      // Parsed as octal after the six-character label; strtoul skips the whitespace before the
      // digits.
      return static_cast<std::uint32_t>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    }
  }
  // Fallback when no Umask line was read: umask returns the old mask, which is put back at once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

std::optional<std::string> CanonicalPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
