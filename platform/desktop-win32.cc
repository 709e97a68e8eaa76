/*
 * Finds the user's home, configuration and desktop folders on Windows. Each one asks the shell for
 * the known folder first, then falls back to an environment variable, then to a path built on the
 * home folder. Every result comes back as UTF-8.
 */
#include "platform/desktop.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/encoding.h"
#include "platform/hresult-win32.h"

namespace platform {
namespace {

// SHGetFolderPathW needs a MAX_PATH buffer; `error` is filled only on failure, and only when
// given.
std::optional<std::string> ShellFolder(int folder, Error* error = nullptr) {
  wchar_t path[MAX_PATH];
  const HRESULT result = ::SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path);
  // S_FALSE: the folder is known but does not exist.
  if (result == S_FALSE) {
    if (error != nullptr) *error = SystemError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  if (!HresultSucceeded(result, error)) return std::nullopt;
  return WideToUtf8(path);
}

std::optional<std::string> Variable(const wchar_t* name) {
  const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
  // Zero here means the variable is unset; otherwise `needed` counts the terminating null.
  if (needed == 0) return std::nullopt;
  std::wstring value(needed, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), needed);
  // A length of zero (an empty value), or one not below `needed` (the value grew between the two
  // calls), gives nothing.
  if (length == 0 || length >= needed) return std::nullopt;
  value.resize(length);
  return WideToUtf8(value);
}

}  // namespace

std::string HomeDirectory() {
  if (auto profile = ShellFolder(CSIDL_PROFILE)) return *profile;
  return Variable(L"USERPROFILE").value_or(std::string());
}

// The roaming application-data folder plays the part of the configuration home.
std::string ConfigHome() {
  if (auto appData = ShellFolder(CSIDL_APPDATA)) return *appData;
  return Variable(L"APPDATA").value_or(HomeDirectory() + "\\AppData\\Roaming");
}

std::optional<std::string> ReadDesktopDirectory(Error* error) { return ShellFolder(CSIDL_DESKTOPDIRECTORY, error); }

std::string DesktopDirectory() {
  if (auto desktop = ReadDesktopDirectory()) return *desktop;
  return HomeDirectory() + "\\Desktop";
}

}  // namespace platform
