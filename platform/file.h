#pragma once
// Files by handle and by path, the C streams over them, the file systems' free space and their
// name rules. Paths are UTF-8. A call that can fail returns false, nothing or a null pointer, and
// fills the Error it is given (platform/error.h). Renames, replacements and removals wait a while
// for a file that another program holds for a moment (platform/held-files.h); on Windows every
// path reaches the system in its long form (platform/file-path-win32.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// Times are nanoseconds since 1970-01-01 UTC.
struct FileStatus {
  bool isDirectory = false;
  bool isRegular = false;
  bool isSymlink = false;
  bool isDevice = false;  // a character or block device
  // Who may do what, as POSIX permission bits with the set-id and sticky bits (07777); the kind
  // of the file is in the flags above alone.
  std::uint32_t permissions = 0;
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;
  std::int64_t accessTime = 0;
  std::int64_t modificationTime = 0;
  std::int64_t changeTime = 0;
};

enum class SeekOrigin { kBegin, kCurrent, kEnd };

// The system's handle of an open file, in an integer wide enough for every system's kind.
using NativeFileHandle = std::intptr_t;
inline constexpr NativeFileHandle kNoFileHandle = -1;

// One open file; closed by close() or the destructor. Move-only.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool openForReading(const std::string& path, Error* error = nullptr);
  // The same for a file that something else may have put in the program's place: only a regular
  // file is opened. A symbolic link in the last component is not followed, and a pipe, device or
  // folder there is refused without waiting for a writer at a pipe's other end.
  bool openRegularForReading(const std::string& path, Error* error = nullptr);
  // Creates a new file (0666 less the umask); a file or link already at the path is removed
  // first, so whatever it pointed at is never written.
  bool createReplacing(const std::string& path, Error* error = nullptr);
  // Opens a regular file that exists for writing in place, nothing emptied; refuses what
  // openRegularForReading refuses.
  bool openRegularForWriting(const std::string& path, Error* error = nullptr);
  bool isOpen() const { return handle_ != kNoFileHandle; }

  // One system call each; the count moved (0 at the end of the file), or nothing on failure.
  std::optional<std::size_t> read(void* buffer, std::size_t size, Error* error = nullptr);
  std::optional<std::size_t> write(const void* data, std::size_t size, Error* error = nullptr);
  // Writes at `offset`, whatever the file's position, for several writers of one file at once.
  std::optional<std::size_t> writeAt(std::uint64_t offset, const void* data, std::size_t size, Error* error = nullptr);
  std::optional<std::uint64_t> seek(std::int64_t offset, SeekOrigin origin, Error* error = nullptr);
  bool truncate(std::uint64_t size, Error* error = nullptr);
  std::optional<FileStatus> status(Error* error = nullptr) const;
  bool setModificationTime(std::int64_t nanoseconds, Error* error = nullptr);
  // Permission bits only (mode & 0777), on the open file itself.
  bool setPermissions(std::uint32_t mode, Error* error = nullptr);
  // Puts the file's data, and its length, on the disk before returning (platform/durable-*.cc).
  bool flushData(Error* error = nullptr);
  bool close(Error* error = nullptr);

 private:
  NativeFileHandle handle_ = kNoFileHandle;
};

enum class LinkPolicy { kFollow, kNoFollow };

std::optional<FileStatus> StatusOf(const std::string& path, LinkPolicy links, Error* error = nullptr);
// Who may enter a folder made here, before the umask takes its part (Windows folders keep their
// access in ACLs, which are left as they are).
enum class FolderAccess { kEveryone, kOwnerOnly };
bool MakeDirectory(const std::string& path, FolderAccess access = FolderAccess::kEveryone, Error* error = nullptr);
// Makes the folder at `path` and every missing one on the way to it, the new ones with `access`;
// true when a folder is there afterwards. Folders that exist keep their permissions. Only a
// missing level sends the walk further up: any other refusal ends it at once.
bool MakeFolderChain(const std::string& path, FolderAccess access, Error* error = nullptr);
bool RemoveFile(const std::string& path, Error* error = nullptr);
// Removes the folder at `path` with everything below it, read-only files and folders included.
// Links below it are removed themselves, never followed; a link at `path` itself is refused. True
// when nothing is at `path` afterwards (nothing there to begin with included).
bool RemoveFolderTree(const std::string& path, Error* error = nullptr);
// Moves `from` over `to`, replacing a file there (even a read-only one) in one step.
bool RenameFile(const std::string& from, const std::string& to, Error* error = nullptr);
// The mode bits (mode & 07777: the caller decides about set-id and sticky bits) of a folder; a
// symbolic link at `path` makes it fail.
bool SetFolderPermissions(const std::string& path, std::uint32_t mode, Error* error = nullptr);
// The process's file-creation mask.
std::uint32_t ProcessUmask();
// The absolute path with every symbolic link resolved; the path must exist.
std::optional<std::string> CanonicalPath(const std::string& path, Error* error = nullptr);
// True for an existing folder, or a symbolic link to one.
bool IsDirectory(const std::string& path);

// Opens a file that the program appends lines to through stdio, such as a log file, creating it
// when missing (mode 0666 less the umask). Only a regular file is opened: a symbolic link in the
// last component is not followed, and a pipe or device there is refused without waiting for it,
// so a name planted in the folder makes the open fail. Programs this process starts do not
// inherit it. Null on failure.
std::FILE* OpenForAppending(const std::string& path, Error* error = nullptr);

// Where writing begins in a file that exists already.
enum class WriteFrom { kStart, kEnd };

// Opens `path` as a C stream for writing raw bytes, for libraries that write through one: created
// (permission bits 0666 through the umask), or emptied, or kept and written on at its end. Only a
// regular file is opened, as by OpenForAppending: a symbolic link in the last component is not
// followed, and a pipe or device is refused without waiting for a reader (nothing is emptied
// then). No child process inherits the descriptor. Null on failure.
std::FILE* OpenFileStreamForWriting(const std::string& path, WriteFrom from = WriteFrom::kStart,
                                    Error* error = nullptr);

// Bytes an unprivileged writer may still use on the file system that holds `path` (UTF-8). A
// path that does not exist yet is measured at its nearest existing parent, where it would be
// made. Nothing when the file system cannot be asked. For refusing work that cannot fit before
// any of it is written.
std::optional<std::uint64_t> FreeSpaceFor(const std::string& path, Error* error = nullptr);

// A form of the UTF-8 `path` under which two texts that name the same file by the file system's
// name rules are equal (links are not resolved): names that differ only in case are one file on
// Windows, two on Linux. Separators are left as they are.
std::string PathKey(std::string_view path);

}  // namespace platform
