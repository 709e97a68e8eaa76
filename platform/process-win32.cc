#include "platform/process.h"

#include <windows.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "platform/encoding.h"

namespace platform {

std::string ExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A full buffer means the name was cut; long paths need more room.
    if (length < buffer.size()) return WideToUtf8(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string CurrentDirectory() {
  for (;;) {
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::vector<wchar_t> buffer(needed);
    const DWORD length = ::GetCurrentDirectoryW(needed, buffer.data());
    if (length == 0) return {};
    // Another thread may have changed the directory to a longer one in between.
    if (length < needed) return WideToUtf8(std::wstring_view(buffer.data(), length));
  }
}

namespace {

// Windows compares variable names without regard to case.
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const { return _stricmp(a.c_str(), b.c_str()) < 0; }
};

// Name -> the value before the override; nothing when the variable was not set.
std::map<std::string, std::optional<std::string>, NameLess>& Originals() {
  static std::map<std::string, std::optional<std::string>, NameLess> originals;
  return originals;
}

std::optional<std::string> SystemValue(const std::wstring& name) {
  const DWORD needed = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring value(needed, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name.c_str(), value.data(), needed);
  if (length >= needed) return std::nullopt;
  value.resize(length);
  return WideToUtf8(value);
}

}  // namespace

void OverrideForThisProcess(const std::string& name, const std::string& value) {
  auto& originals = Originals();
  const std::wstring wideName = Utf8ToWide(name);
  if (!originals.contains(name)) originals[name] = SystemValue(wideName);
  // Both the system's block (what CreateProcess and GetEnvironmentVariable see) and the C
  // runtime's copy (getenv in libraries) take the value.
  const std::wstring wideValue = Utf8ToWide(value);
  ::SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
  ::_wputenv_s(wideName.c_str(), wideValue.c_str());
}

std::vector<std::string> ChildEnvironment() {
  const auto& originals = Originals();
  std::vector<std::string> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block != nullptr) {
    // NAME=value entries one after the other, each ended by a zero, the block by another. Entries
    // such as "=C:=C:\x" (each drive's current folder) have a name that starts with '='.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::string text = WideToUtf8(entry);
      const std::size_t equals = text.find('=', 1);
      if (!originals.contains(text.substr(0, equals))) entries.push_back(text);
    }
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : originals) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

void ExitImmediately(int code) {
  // Unlike ExitProcess, no library is told of the end, so nothing runs on the way out.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
  ::ExitProcess(static_cast<UINT>(code));
}

void RaiseToHighestPriority() {
  // Without the privilege for the real-time class the system grants the high class instead.
  ::SetPriorityClass(::GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

ProcessLockResult LockForProcessLifetime(const std::string& path) {
  // A link at the path is opened itself, not followed. Others may still read and delete the
  // file; the lock on its first byte is what they cannot take. The handle is not inheritable.
  const HANDLE file =
      ::CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ProcessLockResult::kUnavailable;
  OVERLAPPED at{};
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return ProcessLockResult::kAcquired;  // the handle stays open until the process ends
  }
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  ::SetLastError(error);
  return error == ERROR_LOCK_VIOLATION ? ProcessLockResult::kHeldByAnother : ProcessLockResult::kUnavailable;
}

// Windows raises nothing for a pipe whose reader has gone: the write fails with ERROR_NO_DATA.
void IgnoreBrokenPipes() {}

std::uint32_t CurrentThreadId() { return ::GetCurrentThreadId(); }

// The Universal C Runtime takes ".UTF-8" as a locale; the older runtime has none, and then only
// an ANSI code page that is UTF-8 itself counts. The 7-Zip plug-in on Windows reads wide names
// from the system and zip names by the code pages, whatever the runtime's locale.
bool SelectUtf8Locale() {
  if (std::setlocale(LC_CTYPE, ".UTF-8") != nullptr) return true;
  return ::GetACP() == CP_UTF8;
}

}  // namespace platform
