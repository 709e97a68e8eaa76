#include "platform/dynamic-library.h"

#include <windows.h>
#include <delayimp.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/encoding.h"

namespace platform {
namespace {

// The search flags of LoadLibraryExW come with Windows 8, and with Windows 7's update KB2533623;
// a system without them refuses them as an invalid parameter.
bool SearchFlagsRefused() { return ::GetLastError() == ERROR_INVALID_PARAMETER; }

// A name without a folder stands for a system library.
bool IsBareName(const std::wstring& path) { return path.find_first_of(L"\\/:") == std::wstring::npos; }

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

// Loads the library at the full path `path`, or the system library of the bare name `path` from
// System32, and in both cases the libraries it imports from System32 only.
HMODULE LoadWithSystemImports(const std::wstring& path) {
  // No error boxes of the system's own for a missing or broken library: the caller reports it.
  const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr && SearchFlagsRefused()) {
    const std::wstring full = IsBareName(path) ? SystemFolder() + L"\\" + path : path;
    module = ::LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  const DWORD code = ::GetLastError();
  ::SetErrorMode(previous);
  ::SetLastError(code);
  return module;
}

// The CRT's delay-load helper asks this before it loads a library the program imports. Answering
// with the system folder's copy keeps the program's own folder out, even for a library loaded
// before the entry point has restricted the search. Should the system folder have none, the
// helper's own LoadLibraryA follows, restricted by then.
FARPROC WINAPI BeforeDelayLoad(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary) return nullptr;
  return reinterpret_cast<FARPROC>(LoadWithSystemImports(Utf8ToWide(info->szDll)));
}

// `path` made whole: the search flags take full paths only.
std::wstring FullPath(const std::string& path) {
  const std::wstring wide = Utf8ToWide(path);
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return wide;
  full.resize(length);
  return full;
}

// The loader's own number tells a missing file (126) from a file that is no library for this
// machine (193) or one whose start-up failed (1114).
void KeepLoaderError(Error* error) {
  const DWORD code = ::GetLastError();
  if (error != nullptr) *error = SystemError(code != 0 ? static_cast<int>(code) : kErrorModuleNotFound);
}

// Whether what is left to read of `file` is exactly `expected`.
bool ReadsAs(HANDLE file, std::span<const unsigned char> expected) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size) || static_cast<std::uint64_t>(size.QuadPart) != expected.size()) return false;
  unsigned char buffer[64 * 1024];
  std::size_t at = 0;
  while (true) {
    DWORD count = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &count, nullptr)) return false;
    if (count == 0) return at == expected.size();
    if (count > expected.size() - at || std::memcmp(buffer, expected.data() + at, count) != 0) return false;
    at += count;
  }
}

// The path of the file `file` holds, links and junctions resolved, so that no link changed since
// the file was opened can lead the loader elsewhere; in the ordinary form ("C:\...", "\\server\...").
std::wstring HeldPath(HANDLE file, const std::wstring& opened) {
  const DWORD size = ::GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size == 0) return opened;
  std::wstring held(size, L'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(file, held.data(), size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= size) return opened;
  held.resize(length);
  if (held.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + held.substr(8);
  if (held.starts_with(L"\\\\?\\")) return held.substr(4);
  return held;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

void LoadSystemLibrariesFromSystemFolderOnly() {
  using SetDefaultDllDirectoriesFunc = BOOL(WINAPI*)(DWORD);
  // Looked up, not imported: Windows 7 has it only with its update KB2533623, and an import the
  // system lacks would keep the program from starting at all.
  const auto restrict = reinterpret_cast<SetDefaultDllDirectoriesFunc>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (restrict != nullptr&& restrict(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  // Without it the current folder at least leaves the search.
  ::SetDllDirectoryW(L"");
}

bool DynamicLibrary::load(const std::string& path, Error* error) {
  unload();
  const std::wstring wide = Utf8ToWide(path);
  handle_ = LoadWithSystemImports(IsBareName(wide) ? wide : FullPath(path));
  if (handle_ == nullptr) KeepLoaderError(error);
  return handle_ != nullptr;
}

DynamicLibrary::Check DynamicLibrary::loadIfHolds(const std::string& path, std::span<const unsigned char> expected,
                                                  Error* error) {
  unload();
  const std::wstring full = FullPath(path);
  // Shared for reading alone: while the handle is open nobody can write, rename or delete the
  // file, nor rename a folder on its way, so the file loaded below is the one compared.
  const Handle file(::CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE || !ReadsAs(file.get(), expected)) return Check::kDiffers;
  handle_ = LoadWithSystemImports(HeldPath(file.get(), full));
  if (handle_ != nullptr) return Check::kLoaded;
  KeepLoaderError(error);
  return Check::kFailed;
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

// The CRT's delay-load helper reads this hook; defined here, it takes the place of the CRT's
// empty one.
PfnDliHook __pfnDliNotifyHook2 = platform::BeforeDelayLoad;  // NOLINT(bugprone-reserved-identifier)
