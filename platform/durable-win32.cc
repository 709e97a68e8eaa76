#include <windows.h>

#include "platform/durable.h"
#include "platform/encoding.h"
#include "platform/file.h"

namespace platform {

bool File::flushData(Error* error) {
  return Checked(::FlushFileBuffers(reinterpret_cast<HANDLE>(handle_)) != FALSE, error);
}

// A folder opens only with backup semantics, and flushes only with write access.
bool FlushFolder(const std::string& path, Error* error) {
  const HANDLE folder = ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return FailWithSystemError(false, error);
  const bool flushed = Checked(::FlushFileBuffers(folder) != FALSE, error);
  ::CloseHandle(folder);
  return flushed;
}

}  // namespace platform
