#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "platform/held-files.h"

namespace platform {

namespace {

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStatus FromStat(const struct stat& st) {
  FileStatus s;
  s.isDirectory = S_ISDIR(st.st_mode);
  s.isRegular = S_ISREG(st.st_mode);
  s.isSymlink = S_ISLNK(st.st_mode);
  s.isDevice = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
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

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens `path` only when it is a regular file: a symbolic link in the last component is not
// followed, and a pipe, device or folder there is refused (EINVAL) without waiting for the other
// end of a pipe. The descriptor is left blocking, as any other.
int OpenRegular(const char* path, int flags, mode_t mode = 0) {
  const int fd = OpenRetrying(path, flags | O_NOFOLLOW | O_NONBLOCK, mode);
  if (fd < 0) return fd;
  struct stat st;
  int refused = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (refused == 0) {
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) refused = errno;
  }
  if (refused == 0) return fd;
  ::close(fd);
  errno = refused;
  return -1;
}

// A C stream over `fd`, which it then owns; on failure the descriptor is closed.
std::FILE* StreamOver(int fd, const char* mode, Error* error) {
  if (fd < 0) return FailWithSystemError(nullptr, error);
  std::FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return Checked(stream, error);
}

// `call`'s result, with errno as the call left it whatever `cleanup` does to it.
template <class Cleanup>
bool KeepingErrno(bool result, Cleanup cleanup) {
  const int saved = errno;
  cleanup();
  errno = saved;
  return result;
}

// Opens the folder `name` below `parent` for emptying: a folder missing the owner's permissions
// (read-only, say) gets them first, or nothing below it could be removed.
int OpenForEmptying(int parent, const char* name, const struct stat& st) {
  if ((st.st_mode & 0700) != 0700 && ::fchmodat(parent, name, (st.st_mode & 07777) | 0700, 0) != 0) return -1;
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes everything in the folder open at `fd`, which it closes. Links are removed, never
// followed: each level is opened by its descriptor and without following a link there.
bool EmptyFolder(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) return KeepingErrno(false, [&] { ::close(fd); });
  // The names first: removing entries while a listing runs may make it skip others.
  std::vector<std::string> names;
  errno = 0;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return KeepingErrno(false, [&] { ::closedir(dir); });
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return KeepingErrno(false, [&] { ::closedir(dir); });
    }
    bool removed = false;
    if (S_ISDIR(st.st_mode)) {
      const int child = OpenForEmptying(fd, name.c_str(), st);
      removed = child >= 0 && EmptyFolder(child) &&
                RetryWhileHeld([&] { return ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0; });
    } else {
      removed = RetryWhileHeld([&] { return ::unlinkat(fd, name.c_str(), 0) == 0; });
    }
    if (!removed) return KeepingErrno(false, [&] { ::closedir(dir); });
  }
  ::closedir(dir);
  return true;
}

}  // namespace

File::~File() {
  const int saved = errno;
  close();
  errno = saved;
}

bool File::openForReading(const std::string& path, Error* error) {
  close();
  handle_ = OpenRetrying(path.c_str(), O_RDONLY);
  return Checked(handle_ >= 0, error);
}

bool File::openRegularForReading(const std::string& path, Error* error) {
  close();
  handle_ = OpenRegular(path.c_str(), O_RDONLY);
  return Checked(handle_ >= 0, error);
}

bool File::openRegularForWriting(const std::string& path, Error* error) {
  close();
  handle_ = OpenRegular(path.c_str(), O_WRONLY);
  return Checked(handle_ >= 0, error);
}

bool File::createReplacing(const std::string& path, Error* error) {
  close();
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  handle_ = OpenRetrying(path.c_str(), kFlags, 0666);
  if (handle_ < 0 && errno == EEXIST && RetryWhileHeld([&] { return ::unlink(path.c_str()) == 0; })) {
    handle_ = OpenRetrying(path.c_str(), kFlags, 0666);
  }
  return Checked(handle_ >= 0, error);
}

std::optional<std::size_t> File::read(void* buffer, std::size_t size, Error* error) {
  ssize_t n;
  do {
    n = ::read(static_cast<int>(handle_), buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FailWithSystemError(std::nullopt, error);
  return static_cast<std::size_t>(n);
}

std::optional<std::size_t> File::write(const void* data, std::size_t size, Error* error) {
  ssize_t n;
  do {
    n = ::write(static_cast<int>(handle_), data, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FailWithSystemError(std::nullopt, error);
  return static_cast<std::size_t>(n);
}

std::optional<std::size_t> File::writeAt(std::uint64_t offset, const void* data, std::size_t size, Error* error) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = EFBIG;
    return FailWithSystemError(std::nullopt, error);
  }
  ssize_t n;
  do {
    n = ::pwrite(static_cast<int>(handle_), data, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FailWithSystemError(std::nullopt, error);
  return static_cast<std::size_t>(n);
}

std::optional<std::uint64_t> File::seek(std::int64_t offset, SeekOrigin origin, Error* error) {
  const int whence = origin == SeekOrigin::kBegin ? SEEK_SET : origin == SeekOrigin::kCurrent ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(static_cast<int>(handle_), offset, whence);
  if (position < 0) return FailWithSystemError(std::nullopt, error);
  return static_cast<std::uint64_t>(position);
}

bool File::truncate(std::uint64_t size, Error* error) {
  if (size > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = EFBIG;
    return FailWithSystemError(false, error);
  }
  return Checked(::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) == 0, error);
}

std::optional<FileStatus> File::status(Error* error) const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) return FailWithSystemError(std::nullopt, error);
  return FromStat(st);
}

bool File::setModificationTime(std::int64_t nanoseconds, Error* error) {
  std::int64_t seconds = nanoseconds / 1'000'000'000;
  std::int64_t rest = nanoseconds % 1'000'000'000;
  if (rest < 0) {  // times before 1970 round towards the past, as timespec wants
    rest += 1'000'000'000;
    --seconds;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(rest)}};
  return Checked(::futimens(static_cast<int>(handle_), times) == 0, error);
}

bool File::setPermissions(std::uint32_t mode, Error* error) {
  return Checked(::fchmod(static_cast<int>(handle_), static_cast<mode_t>(mode & 0777)) == 0, error);
}

bool File::close(Error* error) {
  if (handle_ == kNoFileHandle) return true;
  // The descriptor is gone even when close reports an error, so it is never closed twice.
  const int result = ::close(static_cast<int>(std::exchange(handle_, kNoFileHandle)));
  return Checked(result == 0 || errno == EINTR, error);
}

std::optional<FileStatus> StatusOf(const std::string& path, LinkPolicy links, Error* error) {
  struct stat st;
  const int result = links == LinkPolicy::kFollow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (result != 0) return FailWithSystemError(std::nullopt, error);
  return FromStat(st);
}

bool MakeDirectory(const std::string& path, FolderAccess access, Error* error) {
  return Checked(::mkdir(path.c_str(), access == FolderAccess::kOwnerOnly ? 0700 : 0777) == 0, error);
}

bool RemoveFile(const std::string& path, Error* error) {
  return Checked(RetryWhileHeld([&] { return ::unlink(path.c_str()) == 0; }), error);
}

bool RemoveFolderTree(const std::string& path, Error* error) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? true : FailWithSystemError(false, error);
  if (!S_ISDIR(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    return FailWithSystemError(false, error);
  }
  const int fd = OpenForEmptying(AT_FDCWD, path.c_str(), st);
  if (fd < 0 || !EmptyFolder(fd)) return FailWithSystemError(false, error);
  return Checked(RetryWhileHeld([&] { return ::rmdir(path.c_str()) == 0; }), error);
}

bool RenameFile(const std::string& from, const std::string& to, Error* error) {
  return Checked(RetryWhileHeld([&] { return ::rename(from.c_str(), to.c_str()) == 0; }), error);
}

bool SetFolderPermissions(const std::string& path, std::uint32_t mode, Error* error) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return FailWithSystemError(false, error);
  const bool done = ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
  if (!done) KeepSystemError(error);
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
      return static_cast<std::uint32_t>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

std::optional<std::string> CanonicalPath(const std::string& path, Error* error) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return FailWithSystemError(std::nullopt, error);
  return std::string(resolved.get());
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::FILE* OpenForAppending(const std::string& path, Error* error) {
  return StreamOver(OpenRegular(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666), "a", error);
}

std::FILE* OpenFileStreamForWriting(const std::string& path, WriteFrom from, Error* error) {
  // Emptied only once it is known to be a regular file, and only when it holds something: ext4
  // takes any truncation to nothing for a file being replaced, and its close then writes the whole
  // file out at once: closing a new package of a gigabyte took half a second or more.
  int fd = OpenRegular(path.c_str(), O_WRONLY | O_CREAT | (from == WriteFrom::kEnd ? O_APPEND : 0), 0666);
  struct stat st {};
  if (fd >= 0 && from == WriteFrom::kStart && (::fstat(fd, &st) != 0 || st.st_size != 0) && ::ftruncate(fd, 0) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    fd = -1;
  }
  return StreamOver(fd, from == WriteFrom::kEnd ? "ab" : "wb", error);
}

std::optional<std::uint64_t> FreeSpaceFor(const std::string& path, Error* error) {
  std::string current = path.empty() ? "." : path;
  for (;;) {
    struct statvfs info;
    if (::statvfs(current.c_str(), &info) == 0) {
      return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    }
    if (errno != ENOENT && errno != ENOTDIR) return FailWithSystemError(std::nullopt, error);
    while (current.size() > 1 && current.back() == '/') current.pop_back();
    const auto cut = current.rfind('/');
    if (cut == std::string::npos) {
      if (current == ".") return FailWithSystemError(std::nullopt, error);
      current = ".";
    } else if (cut == 0) {
      if (current == "/") return FailWithSystemError(std::nullopt, error);
      current = "/";
    } else {
      current.erase(cut);
    }
  }
}

// Names are byte strings here: equal bytes, same name.
std::string PathKey(std::string_view path) { return std::string(path); }

}  // namespace platform
