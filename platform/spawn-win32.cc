#include "platform/spawn.h"

#include <windows.h>

#include <vector>

#include "platform/command-line-win32.h"
#include "platform/encoding.h"
#include "platform/process.h"

namespace platform {

namespace {

// "NAME=value" entries, each ended by a zero, the block by another.
std::wstring EnvironmentBlock() {
  std::wstring block;
  for (const std::string& entry : ChildEnvironment()) {
    block += Utf8ToWide(entry);
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

struct SpawnOptions {
  bool searchPath = false;
  bool detached = false;  // no console, no standard streams, a process group of its own
};

// Wide calls throughout: the program and its arguments may hold any character, which the ANSI
// code page could not all carry. Windows keeps no zombies: the handles are simply closed.
DWORD Spawn(const std::string& program, const std::vector<std::string>& argv, SpawnOptions options) {
  std::wstring line = WindowsCommandLine(argv);
  std::wstring environment = EnvironmentBlock();
  const std::wstring application = Utf8ToWide(program);
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  if (options.detached) flags |= DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  // Only the standard handles reach the child, never the launcher's files or sockets that some
  // library left inheritable.
  std::vector<HANDLE> inherited;
  std::vector<unsigned char> attributeStorage;
  if (!options.detached) {
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      const HANDLE handle = ::GetStdHandle(which);
      DWORD handleFlags = 0;
      if (handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetHandleInformation(handle, &handleFlags)) {
        ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        bool seen = false;
        for (const HANDLE h : inherited) seen = seen || h == handle;
        if (!seen) inherited.push_back(handle);
      }
    }
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.StartupInfo.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.StartupInfo.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  }
  const bool inherit = !inherited.empty();
  if (inherit) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributeStorage.resize(size);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeStorage.data());
    if (!::InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
        !::UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                     inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return ::GetLastError();
    }
  }
  PROCESS_INFORMATION process{};
  // Without an application name the system searches for the first word of the line.
  const BOOL started =
      ::CreateProcessW(options.searchPath ? nullptr : application.c_str(), line.data(), nullptr, nullptr, inherit,
                       flags, environment.data(), nullptr, &startup.StartupInfo, &process);
  const DWORD error = started ? 0 : ::GetLastError();
  if (inherit) ::DeleteProcThreadAttributeList(startup.lpAttributeList);
  if (!started) return error != 0 ? error : ERROR_GEN_FAILURE;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}

bool Started(DWORD result, Error* error) {
  if (result != 0 && error != nullptr) *error = SystemError(static_cast<int>(result));
  return result == 0;
}

}  // namespace

bool StartDetached(const std::vector<std::string>& argv, Error* error) {
  if (argv.empty()) return Started(ERROR_INVALID_PARAMETER, error);
  return Started(Spawn(argv[0], argv, SpawnOptions{.searchPath = true, .detached = true}), error);
}

bool StartProcess(const std::string& program, const std::vector<std::string>& argv, Error* error) {
  return Started(Spawn(program, argv, SpawnOptions{}), error);
}

bool StartDetachedScript(const std::string& path, Error* error) {
  // cmd.exe reads its line by rules of its own: with /s it drops the first and the last quote
  // and runs the rest, so the quoted path survives spaces and characters such as '(' or '&'
  // ("Program Files (x86)"). A path cannot hold a quote itself. /d skips AutoRun commands.
  wchar_t shell[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"ComSpec", shell, MAX_PATH);
  const std::wstring interpreter = length > 0 && length < MAX_PATH ? std::wstring(shell, length) : L"cmd.exe";
  std::wstring line = L"\"" + interpreter + L"\" /d /s /c \"\"" + Utf8ToWide(path) + L"\"\"";
  std::wstring environment = EnvironmentBlock();
  // A console of its own that never shows a window: timeout.exe, which a batch uses to wait,
  // gives up at once in a process without one. A process group of its own, so the starter's
  // end leaves it running.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        nullptr, &startup, &process)) {
    return FailWithSystemError(false, error);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

}  // namespace platform
