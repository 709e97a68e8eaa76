/*
 * Implements the durability calls on Windows. Each call reaches a system handle and flushes it
 * with FlushFileBuffers, or cuts a file by moving its pointer and setting the end there. Paths are
 * converted with SystemPath first, and a path it rejects fails through FailWithSystemError. Each
 * handle opened here is closed before returning, and the flush or cut result is what the caller
 * gets.
 */
#include <windows.h>
#include <io.h>

#include "platform/durable.h"
#include "platform/file-path-win32.h"
#include "platform/file.h"

namespace platform {

bool File::flushData(Error* error) {
  // FlushFileBuffers has no data-only form, so this also writes the file's metadata.
  return Checked(::FlushFileBuffers(reinterpret_cast<HANDLE>(handle_)) != FALSE, error);
}

// A folder opens only with backup semantics, and flushes only with write access.
bool FlushFolder(const std::string& path, Error* error) {
  const auto wide = SystemPath(path);
  if (!wide) return FailWithSystemError(false, error);
  const HANDLE folder =
      ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return FailWithSystemError(false, error);
  const bool flushed = Checked(::FlushFileBuffers(folder) != FALSE, error);
  ::CloseHandle(folder);
  return flushed;
}

bool FlushFileStream(std::FILE* stream, Error* error) {
  // Maps the C stream's descriptor to its OS handle; a bad descriptor yields INVALID_HANDLE_VALUE,
  // which the check below turns into failure.
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  return Checked(handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle) != FALSE, error);
}

bool TruncateFile(const std::string& path, std::uint64_t size, Error* error) {
  const auto wide = SystemPath(path);
  if (!wide) return FailWithSystemError(false, error);
  // The share modes let other openers keep the file open while it is cut.
  const HANDLE file =
      ::CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailWithSystemError(false, error);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  // Moves the pointer to `size` and makes that the end; SetEndOfFile also lengthens the file when
  // `size` lies past its end.
  const bool cut = Checked(::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file), error);
  ::CloseHandle(file);
  return cut;
}

}  // namespace platform
