#include "platform/file-path-win32.h"

#include <windows.h>

#include <string_view>

#include "platform/encoding.h"
#include "platform/file-names.h"

namespace platform {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongServerPrefix = L"\\\\?\\UNC\\";
// The device namespace ("\\.\pipe\x"): no file path, and no normalisation either.
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether a name of `path` is one Windows reserves. In the short form "." and ".." are steps
// that the normalisation takes; in the long form they would be names.
bool HoldsReservedName(std::wstring_view path, bool namesAsWritten) {
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::wstring_view name = path.substr(start, end - start);
    const bool step = !namesAsWritten && (name == L"." || name == L"..");
    if (!name.empty() && !step && IsNameWindowsReserves(name)) return true;
    start = end + 1;
  }
  return false;
}

std::nullopt_t Refuse(DWORD code) {
  ::SetLastError(code);
  return std::nullopt;
}

std::optional<std::wstring> FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::nullopt;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    if (length >= kLongestSystemPath) return Refuse(ERROR_FILENAME_EXCED_RANGE);
    full.resize(length);  // the size it needs, its terminating zero included
  }
}

}  // namespace

std::optional<std::wstring> SystemPath(const std::string& path) {
  std::wstring wide = Utf8ToWide(path);
  if (wide.empty()) return Refuse(ERROR_PATH_NOT_FOUND);
  // A path past the limit cannot come within it by normalisation worth the work of making it.
  if (wide.size() >= kLongestSystemPath) return Refuse(ERROR_FILENAME_EXCED_RANGE);
  const bool longForm = wide.starts_with(kLongPrefix) || wide.starts_with(kDevicePrefix);
  if (HoldsReservedName(longForm ? std::wstring_view(wide).substr(kLongPrefix.size()) : wide, longForm)) {
    return Refuse(ERROR_INVALID_NAME);
  }
  if (longForm) return wide;
  auto full = FullPath(wide);
  if (!full) return std::nullopt;
  // A name such as "C:con" that the checks above did not see as a device still becomes one.
  if (full->starts_with(kDevicePrefix)) return Refuse(ERROR_INVALID_NAME);
  std::wstring system = full->starts_with(L"\\\\") ? std::wstring(kLongServerPrefix) + full->substr(2)
                                                   : std::wstring(kLongPrefix) + *full;
  if (system.size() >= kLongestSystemPath) return Refuse(ERROR_FILENAME_EXCED_RANGE);
  return system;
}

std::size_t SystemPathRootLength(const std::wstring& systemPath) {
  if (!systemPath.starts_with(kLongServerPrefix)) {
    // "\\?\C:\"
    const std::size_t separator = systemPath.find(L'\\', kLongPrefix.size());
    return separator == std::wstring::npos ? systemPath.size() : separator + 1;
  }
  // "\\?\UNC\server\share\"
  std::size_t end = systemPath.find(L'\\', kLongServerPrefix.size());
  if (end != std::wstring::npos) end = systemPath.find(L'\\', end + 1);
  return end == std::wstring::npos ? systemPath.size() : end + 1;
}

}  // namespace platform
