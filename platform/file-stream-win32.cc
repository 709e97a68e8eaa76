/*
 * Opens path for writing through CreateFileW, refuses a reparse point, and empties the file when
 * writing from the start. It then hands the handle to the C runtime as a descriptor and then as a
 * stream. On each failure, what was made so far is closed and the thread's last error is set.
 */
#include "platform/file-stream.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/encoding.h"

namespace platform {

std::FILE* OpenFileStreamForWriting(const std::string& path, WriteFrom from) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself; a link found there is refused, never
  // followed. The handle is not inheritable (no security attributes).
  const HANDLE handle = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_END_OF_FILE_INFO empty{};
  // The reparse check comes before emptying, so a link found there is closed untouched;
  // OPEN_ALWAYS creates a missing file.
  if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (from == WriteFrom::start && !::SetFileInformationByHandle(handle, FileEndOfFileInfo, &empty, sizeof empty))) {
    const DWORD error =
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ERROR_CANT_ACCESS_FILE : ::GetLastError();
    ::CloseHandle(handle);
    ::SetLastError(error);
    return nullptr;
  }
  const int append = from == WriteFrom::end ? _O_APPEND : 0;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY | append);
  if (fd < 0) {
    ::CloseHandle(handle);
    ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  std::FILE* stream = ::_fdopen(fd, from == WriteFrom::end ? "ab" : "wb");
  // _close also releases the handle, which the descriptor now owns.
  if (stream == nullptr) {
    ::_close(fd);
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return stream;
}

}  // namespace platform
