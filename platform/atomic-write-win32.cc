#include "platform/atomic-write.h"

#include <windows.h>

#include "platform/encoding.h"
#include "platform/file-path-win32.h"
#include "platform/file.h"

namespace platform {
namespace {

bool WriteAll(HANDLE file, const unsigned char* data, size_t size) {
  while (size > 0) {
    const DWORD piece = size < 0x40000000 ? static_cast<DWORD>(size) : 0x40000000;
    DWORD written = 0;
    if (!::WriteFile(file, data, piece, &written, nullptr)) return false;
    if (written == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);  // a write that moves nothing would never end
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::span<const unsigned char> bytes, FileAccess, Error* error) {
  // Beside the target, so that the move stays on one volume; the process id keeps two processes
  // deploying into the same folder apart. Windows has no execute bit, and who may read the file
  // follows from the folder's inherited ACLs (a user's own folders are the user's alone), so the
  // access asked for needs no step of its own.
  const auto target = SystemPath(path);
  if (!target) return FailWithSystemError(false, error);
  const std::wstring temporary = *target + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
  const std::string temporaryPath = WideToUtf8(temporary);
  const auto create = [&] {
    return ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE file = create();
  if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
    // Left behind by an earlier process of the same id that died half way.
    RemoveFile(temporaryPath);
    file = create();
  }
  if (file == INVALID_HANDLE_VALUE) return FailWithSystemError(false, error);
  bool done = WriteAll(file, bytes.data(), bytes.size()) && ::FlushFileBuffers(file);
  if (!done) KeepSystemError(error);
  if (!::CloseHandle(file) && done) done = FailWithSystemError(false, error);
  // RenameFile replaces a read-only target too, as rename does on POSIX, and waits for a scanner
  // that looks at the new file.
  if (done) done = RenameFile(temporaryPath, path, error);
  if (!done) RemoveFile(temporaryPath);
  return done;
}

bool WriteFileAtomically(const std::string& path, std::string_view text, FileAccess access, Error* error) {
  return WriteFileAtomically(path, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()), access,
                             error);
}

}  // namespace platform
