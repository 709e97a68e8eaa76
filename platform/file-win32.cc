#include "platform/file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <limits>
#include <utility>
#include <vector>

#include "platform/encoding.h"
#include "platform/file-path-win32.h"
#include "platform/held-files.h"

namespace platform {

namespace {

// Other processes may read, append to, rename and delete our files while they are open (a log
// file is read while it grows, and a rotated one is deleted), as on POSIX systems.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// 1601-01-01 to 1970-01-01 in 100-ns ticks.
constexpr std::int64_t kFileTimeOf1970 = 116444736000000000LL;

HANDLE AsHandle(NativeFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

std::int64_t NanosecondsFromTicks(std::int64_t ticks) { return (ticks - kFileTimeOf1970) * 100; }

FILETIME FileTimeFromNanoseconds(std::int64_t nanoseconds) {
  // Floor division: times before 1970 round towards the past.
  std::int64_t ticks = nanoseconds / 100;
  if (nanoseconds % 100 < 0) --ticks;
  const auto value = static_cast<std::uint64_t>(ticks + kFileTimeOf1970);
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

bool IsSymlinkTag(HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  return tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

std::optional<FileStatus> StatusOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO times{};
  if (!::GetFileInformationByHandle(handle, &info) ||
      !::GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times)) {
    return std::nullopt;
  }
  FileStatus s;
  s.isSymlink = IsSymlinkTag(handle, info.dwFileAttributes);
  s.isDirectory = !s.isSymlink && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const DWORD type = ::GetFileType(handle);
  s.isRegular = !s.isSymlink && !s.isDirectory && type == FILE_TYPE_DISK;
  s.isDevice = type == FILE_TYPE_CHAR;
  // POSIX permission bits in the same spirit: the read-only attribute takes the write bits away.
  s.permissions = s.isDirectory || s.isSymlink ? 0777 : 0666;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) s.permissions &= ~0222u;
  s.size = s.isDirectory ? 0 : (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  s.device = info.dwVolumeSerialNumber;
  s.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  s.links = info.nNumberOfLinks;
  s.accessTime = NanosecondsFromTicks(times.LastAccessTime.QuadPart);
  s.modificationTime = NanosecondsFromTicks(times.LastWriteTime.QuadPart);
  s.changeTime = NanosecondsFromTicks(times.ChangeTime.QuadPart);
  return s;
}

// CreateFileW of `path` in its long form; INVALID_HANDLE_VALUE, with the reason, for a path the
// long form refuses.
HANDLE Open(const std::string& path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags) {
  const auto wide = SystemPath(path);
  if (!wide) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(wide->c_str(), access, sharing, nullptr, disposition, flags, nullptr);
}

HANDLE OpenForAttributes(const std::string& path, DWORD access, LinkPolicy links) {
  // Folders open only with backup semantics; a reparse point is looked at itself when asked.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (links == LinkPolicy::kNoFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return Open(path, access, kShareAll, OPEN_EXISTING, flags);
}

// POSIX removes and replaces read-only files; Windows refuses until the attribute is cleared.
template <class Step>
bool RetryWritable(const std::wstring& path, Step step) {
  if (step()) return true;
  if (::GetLastError() != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (!::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) return false;
  if (step()) return true;
  const DWORD error = ::GetLastError();
  ::SetFileAttributesW(path.c_str(), attributes);
  ::SetLastError(error);
  return false;
}

// RetryWritable, tried again while another program holds the file at `path`. Access denied for a
// folder that stands there is its being a folder, which no wait changes: that is tried once.
template <class Step>
bool RetryWritableWhileHeld(const std::wstring& path, Step step) {
  if (RetryWritable(path, step)) return true;
  if (::GetLastError() == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    ::SetLastError(ERROR_ACCESS_DENIED);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  }
  return RetryWhileHeld([&] { return RetryWritable(path, step); });
}

bool DeleteWide(const std::wstring& path) {
  return RetryWritableWhileHeld(path, [&] { return ::DeleteFileW(path.c_str()) != 0; });
}

// Removes an empty folder, a read-only one as well.
bool RemoveEmptyFolder(const std::wstring& path) {
  if (::RemoveDirectoryW(path.c_str())) return true;
  const DWORD code = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (code != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    ::SetLastError(code);
    return false;
  }
  if (!::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) return false;
  return ::RemoveDirectoryW(path.c_str()) != 0;
}

bool RemoveFolderWide(const std::wstring& path) {
  return RetryWhileHeld([&] { return RemoveEmptyFolder(path); });
}

// Removes the folder `path` with everything below it. A link or junction below it is removed
// itself (a reparse point is never entered).
bool RemoveTreeWide(const std::wstring& path) {
  // The names first: removing entries while a listing runs may make it skip others.
  std::vector<std::pair<std::wstring, DWORD>> entries;
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") entries.emplace_back(name, found.dwFileAttributes);
  } while (::FindNextFileW(find, &found));
  const DWORD ended = ::GetLastError();
  ::FindClose(find);
  if (ended != ERROR_NO_MORE_FILES) {
    ::SetLastError(ended);
    return false;
  }
  for (const auto& [name, attributes] : entries) {
    const std::wstring entry = path + L"\\" + name;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool removed = !folder ? DeleteWide(entry) : link ? RemoveFolderWide(entry) : RemoveTreeWide(entry);
    if (!removed) return false;
  }
  return RemoveFolderWide(path);
}

// Whether a handle opened with FILE_FLAG_OPEN_REPARSE_POINT is a plain file on a disk: not a
// link or other reparse point, not a folder, not a pipe or device.
bool IsRegularHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// `handle` when IsRegularHandle, else it is closed and INVALID_HANDLE_VALUE comes back.
HANDLE OnlyRegular(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE || IsRegularHandle(handle)) return handle;
  ::CloseHandle(handle);
  ::SetLastError(ERROR_CANT_ACCESS_FILE);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

File::~File() {
  const DWORD saved = ::GetLastError();
  close();
  ::SetLastError(saved);
}

bool File::openForReading(const std::string& path, Error* error) {
  close();
  const HANDLE handle = Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) return FailWithSystemError(false, error);
  handle_ = reinterpret_cast<NativeFileHandle>(handle);
  return true;
}

bool File::openRegularForReading(const std::string& path, Error* error) {
  close();
  const HANDLE handle = OnlyRegular(
      Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
  if (handle == INVALID_HANDLE_VALUE) return FailWithSystemError(false, error);
  handle_ = reinterpret_cast<NativeFileHandle>(handle);
  return true;
}

bool File::openRegularForWriting(const std::string& path, Error* error) {
  close();
  const HANDLE handle = OnlyRegular(
      Open(path, GENERIC_WRITE, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
  if (handle == INVALID_HANDLE_VALUE) return FailWithSystemError(false, error);
  handle_ = reinterpret_cast<NativeFileHandle>(handle);
  return true;
}

bool File::createReplacing(const std::string& path, Error* error) {
  close();
  const auto wide = SystemPath(path);
  if (!wide) return FailWithSystemError(false, error);
  HANDLE handle = INVALID_HANDLE_VALUE;
  const auto create = [&] {
    handle = ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  };
  // Deleting a link removes the link itself, so its target is never written. A deleted file that
  // another program still holds keeps its name (access denied) until that program lets go.
  if (!create() && ::GetLastError() == ERROR_FILE_EXISTS && DeleteWide(*wide)) RetryWhileHeld(create);
  if (handle == INVALID_HANDLE_VALUE) return FailWithSystemError(false, error);
  handle_ = reinterpret_cast<NativeFileHandle>(handle);
  return true;
}

std::optional<std::size_t> File::read(void* buffer, std::size_t size, Error* error) {
  const DWORD piece = size < std::numeric_limits<DWORD>::max() ? static_cast<DWORD>(size) : MAXDWORD;
  DWORD done = 0;
  if (!::ReadFile(AsHandle(handle_), buffer, piece, &done, nullptr)) {
    if (::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_HANDLE_EOF) return 0;
    return FailWithSystemError(std::nullopt, error);
  }
  return done;
}

std::optional<std::size_t> File::write(const void* data, std::size_t size, Error* error) {
  const DWORD piece = size < std::numeric_limits<DWORD>::max() ? static_cast<DWORD>(size) : MAXDWORD;
  DWORD done = 0;
  if (!::WriteFile(AsHandle(handle_), data, piece, &done, nullptr)) return FailWithSystemError(std::nullopt, error);
  return done;
}

std::optional<std::size_t> File::writeAt(std::uint64_t offset, const void* data, std::size_t size, Error* error) {
  const DWORD piece = size < std::numeric_limits<DWORD>::max() ? static_cast<DWORD>(size) : MAXDWORD;
  // On a handle opened for synchronous use the offset places the write, and the call waits for it.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD done = 0;
  if (!::WriteFile(AsHandle(handle_), data, piece, &done, &at)) return FailWithSystemError(std::nullopt, error);
  return done;
}

std::optional<std::uint64_t> File::seek(std::int64_t offset, SeekOrigin origin, Error* error) {
  const DWORD method = origin == SeekOrigin::kBegin     ? FILE_BEGIN
                       : origin == SeekOrigin::kCurrent ? FILE_CURRENT
                                                        : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(AsHandle(handle_), distance, &position, method))
    return FailWithSystemError(std::nullopt, error);
  return static_cast<std::uint64_t>(position.QuadPart);
}

bool File::truncate(std::uint64_t size, Error* error) {
  if (size > static_cast<std::uint64_t>(INT64_MAX)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FailWithSystemError(false, error);
  }
  // Sets the end without moving the file position, as ftruncate does.
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return Checked(::SetFileInformationByHandle(AsHandle(handle_), FileEndOfFileInfo, &end, sizeof end) != 0, error);
}

std::optional<FileStatus> File::status(Error* error) const { return Checked(StatusOfHandle(AsHandle(handle_)), error); }

bool File::setModificationTime(std::int64_t nanoseconds, Error* error) {
  const FILETIME time = FileTimeFromNanoseconds(nanoseconds);
  return Checked(::SetFileTime(AsHandle(handle_), nullptr, nullptr, &time) != 0, error);
}

bool File::setPermissions(std::uint32_t mode, Error* error) {
  // Only the owner's write bit has a counterpart here: the read-only attribute.
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(AsHandle(handle_), FileBasicInfo, &info, sizeof info))
    return FailWithSystemError(false, error);
  DWORD attributes = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
  if ((mode & 0200) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  FILE_BASIC_INFO change{};  // zero times are left as they are
  change.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return Checked(::SetFileInformationByHandle(AsHandle(handle_), FileBasicInfo, &change, sizeof change) != 0, error);
}

bool File::close(Error* error) {
  if (handle_ == kNoFileHandle) return true;
  // The handle is gone even when closing reports an error, so it is never closed twice.
  return Checked(::CloseHandle(AsHandle(std::exchange(handle_, kNoFileHandle))) != 0, error);
}

std::optional<FileStatus> StatusOf(const std::string& path, LinkPolicy links, Error* error) {
  const HANDLE handle = OpenForAttributes(path, FILE_READ_ATTRIBUTES, links);
  if (handle == INVALID_HANDLE_VALUE) return FailWithSystemError(std::nullopt, error);
  auto status = StatusOfHandle(handle);
  const DWORD code = ::GetLastError();
  ::CloseHandle(handle);
  ::SetLastError(code);
  return Checked(status, error);
}

bool MakeDirectory(const std::string& path, FolderAccess, Error* error) {
  const auto wide = SystemPath(path);
  return Checked(wide && ::CreateDirectoryW(wide->c_str(), nullptr) != 0, error);
}

bool RemoveFile(const std::string& path, Error* error) {
  const auto wide = SystemPath(path);
  return Checked(wide && DeleteWide(*wide), error);
}

bool RemoveFolderTree(const std::string& path, Error* error) {
  const auto systemPath = SystemPath(path);
  if (!systemPath) return FailWithSystemError(false, error);
  const std::wstring& wide = *systemPath;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    return FailWithSystemError(false, error);
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::SetLastError((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? ERROR_CANT_ACCESS_FILE : ERROR_DIRECTORY);
    return FailWithSystemError(false, error);
  }
  return Checked(RemoveTreeWide(wide), error);
}

bool RenameFile(const std::string& from, const std::string& to, Error* error) {
  const auto source = SystemPath(from);
  const auto target = source ? SystemPath(to) : std::nullopt;
  if (!target) return FailWithSystemError(false, error);
  const auto move = [&] { return ::MoveFileExW(source->c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING) != 0; };
  return Checked(RetryWritableWhileHeld(*target, move), error);
}

bool SetFolderPermissions(const std::string& path, std::uint32_t, Error* error) {
  // Windows folders keep their access in ACLs, which the launcher leaves alone; the call still
  // refuses what is not a folder of its own, as on POSIX.
  const auto status = StatusOf(path, LinkPolicy::kNoFollow);
  if (!status) return FailWithSystemError(false, error);
  if (!status->isDirectory) {
    ::SetLastError(status->isSymlink ? ERROR_CANT_ACCESS_FILE : ERROR_DIRECTORY);
    return FailWithSystemError(false, error);
  }
  return true;
}

std::uint32_t ProcessUmask() { return 0; }  // Windows has no creation mask

std::optional<std::string> CanonicalPath(const std::string& path, Error* error) {
  const HANDLE handle = OpenForAttributes(path, FILE_READ_ATTRIBUTES, LinkPolicy::kFollow);
  if (handle == INVALID_HANDLE_VALUE) return FailWithSystemError(std::nullopt, error);
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length;
  for (;;) {
    length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length < buffer.size()) break;
    buffer.resize(length + 1);
  }
  const DWORD code = ::GetLastError();
  ::CloseHandle(handle);
  if (length == 0) {
    ::SetLastError(code);
    return FailWithSystemError(std::nullopt, error);
  }
  // "\\?\C:\x" is "C:\x" and "\\?\UNC\server\share" is "\\server\share"; the core compares paths
  // by their '/' separators, which Windows takes as well.
  std::wstring text(buffer.data(), length);
  if (text.starts_with(L"\\\\?\\UNC\\")) {
    text = L"\\\\" + text.substr(8);
  } else if (text.starts_with(L"\\\\?\\")) {
    text.erase(0, 4);
  }
  for (wchar_t& c : text) {
    if (c == L'\\') c = L'/';
  }
  return WideToUtf8(text);
}

bool IsDirectory(const std::string& path) {
  const auto status = StatusOf(path, LinkPolicy::kFollow);
  return status && status->isDirectory;
}

std::FILE* OpenForAppending(const std::string& path, Error* error) {
  // Appending access alone makes every write land at the end, whoever else writes there. The
  // log is read, rotated and deleted by others while open, hence the full sharing. A link or a
  // device is opened itself (never followed, never waited for) and refused.
  const HANDLE handle = OnlyRegular(Open(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
  if (handle == INVALID_HANDLE_VALUE) return FailWithSystemError(nullptr, error);
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY | _O_WRONLY);
  if (fd < 0) {
    ::CloseHandle(handle);
    ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return FailWithSystemError(nullptr, error);
  }
  std::FILE* stream = ::_fdopen(fd, "ab");
  if (stream == nullptr) {
    ::_close(fd);
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return Checked(stream, error);
}

std::FILE* OpenFileStreamForWriting(const std::string& path, WriteFrom from, Error* error) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself; a link found there is refused, never
  // followed, as is anything but a file on a disk. The handle is not inheritable (no security
  // attributes).
  const HANDLE handle = OnlyRegular(Open(path, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
  if (handle == INVALID_HANDLE_VALUE) return FailWithSystemError(nullptr, error);
  FILE_END_OF_FILE_INFO empty{};
  if (from == WriteFrom::kStart && !::SetFileInformationByHandle(handle, FileEndOfFileInfo, &empty, sizeof empty)) {
    const DWORD code = ::GetLastError();
    ::CloseHandle(handle);
    ::SetLastError(code);
    return FailWithSystemError(nullptr, error);
  }
  const int append = from == WriteFrom::kEnd ? _O_APPEND : 0;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY | append);
  if (fd < 0) {
    ::CloseHandle(handle);
    ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return FailWithSystemError(nullptr, error);
  }
  std::FILE* stream = ::_fdopen(fd, from == WriteFrom::kEnd ? "ab" : "wb");
  if (stream == nullptr) {
    ::_close(fd);
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return Checked(stream, error);
}

std::optional<std::uint64_t> FreeSpaceFor(const std::string& path, Error* error) {
  // In the long form the path is absolute, so the walk up ends at its root.
  auto systemPath = SystemPath(path.empty() ? "." : path);
  if (!systemPath) return FailWithSystemError(std::nullopt, error);
  std::wstring& current = *systemPath;
  if (!current.ends_with(L'\\')) current += L'\\';  // a server's share only with it, a folder either way
  const std::size_t rootLength = SystemPathRootLength(current);
  for (;;) {
    // The bytes available to this user, quotas included.
    ULARGE_INTEGER available;
    if (::GetDiskFreeSpaceExW(current.c_str(), &available, nullptr, nullptr)) return available.QuadPart;
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND && code != ERROR_DIRECTORY) {
      return FailWithSystemError(std::nullopt, error);
    }
    if (current.size() <= rootLength) return FailWithSystemError(std::nullopt, error);
    const auto cut = current.find_last_of(L'\\', current.size() - 2);
    current.erase(cut == std::wstring::npos || cut + 1 < rootLength ? rootLength : cut + 1);
  }
}

// NTFS and FAT compare names through an upper-case table; the invariant locale's upper case is
// that mapping for the characters names use.
std::string PathKey(std::string_view path) {
  std::wstring wide = Utf8ToWide(path);
  if (wide.empty()) return std::string();
  std::wstring upper(wide.size(), L'\0');
  const int units = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                                    upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (units <= 0) return std::string(path);
  upper.resize(static_cast<std::size_t>(units));
  return WideToUtf8(upper);
}

}  // namespace platform
