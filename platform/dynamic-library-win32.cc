#include "platform/dynamic-library.h"

#include <windows.h>

#include "platform/encoding.h"

namespace platform {

bool DynamicLibrary::load(const std::string& path, Error* error) {
  unload();
  // No error boxes of the system's own for a missing or broken library: the caller reports it.
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  handle_ = ::LoadLibraryW(Utf8ToWide(path).c_str());
  const DWORD code = ::GetLastError();
  ::SetErrorMode(previous);
  if (handle_ == nullptr && error != nullptr) {
    // The loader's own number tells a missing file (126) from a file that is no library for this
    // machine (193) or one whose start-up failed (1114).
    *error = SystemError(code != 0 ? static_cast<int>(code) : kErrorModuleNotFound);
  }
  return handle_ != nullptr;
}

void* DynamicLibrary::symbol(const char* name, Error* error) const {
  FARPROC address = handle_ != nullptr ? ::GetProcAddress(static_cast<HMODULE>(handle_), name) : nullptr;
  if (address == nullptr && error != nullptr) *error = SystemError(kErrorProcedureNotFound);
  return reinterpret_cast<void*>(address);
}

void DynamicLibrary::unload() {
  if (handle_ != nullptr) {
    ::FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
  }
}

}  // namespace platform
