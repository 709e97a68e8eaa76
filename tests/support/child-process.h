#pragma once
// Starting and watching the programs that the tests and the start-up benchmark run beside
// themselves (the launcher, the demo server, the start-up steps). A child is known by its process
// id on every system. On Windows this header keeps each child's process handle until its end is
// collected, as a POSIX parent keeps the zombie until waitpid, so that an id is never taken for
// another process's and the exit code stays readable.
#if defined(_WIN32)
// Winsock 2 before windows.h, which would bring the old winsock.h that the loopback server's
// httplib.h cannot stand beside.
#include <winsock2.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#endif
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include "platform/command-line-win32.h"
#endif
#include "support/environment.h"
#include "support/files.h"
#include "support/wait.h"

#if !defined(_WIN32)
extern char** environ;
#endif

namespace testing_support {

#if defined(_WIN32)
namespace child_detail {

// The handles of the children not collected yet, by process id. The tests start and collect
// their children from one thread.
inline std::map<pid_t, HANDLE>& Children() {
  static std::map<pid_t, HANDLE> children;
  return children;
}

// Ends the handle's bookkeeping once the process is over.
inline void Collect(pid_t pid) {
  auto& children = Children();
  if (const auto found = children.find(pid); found != children.end()) {
    ::CloseHandle(found->second);
    children.erase(found);
  }
}

}  // namespace child_detail
#endif

// The test program's environment as "NAME=value" entries, UTF-8 on every system.
inline std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> env;
#if defined(_WIN32)
  wchar_t* const block = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    env.push_back(environment_detail::Utf8(entry));
  }
  ::FreeEnvironmentStringsW(block);
#else
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
#endif
  return env;
}

// Starts `argv` in `cwd` (the current folder when empty) with `env`, stdin from the null device
// and stdout and stderr appended to `output`. -1 when it cannot be started.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::filesystem::path& cwd, const std::filesystem::path& output) {
#if defined(_WIN32)
  using environment_detail::Wide;
  std::wstring commandLine = platform::WindowsCommandLine(argv);
  std::wstring block;
  for (const std::string& entry : env) block += Wide(entry) + L'\0';
  block += L'\0';
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE input =
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
  const HANDLE log =
      ::CreateFileW(output.wstring().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    &inherited, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = log;
  startup.hStdError = log;
  PROCESS_INFORMATION process{};
  const std::wstring program = Wide(argv.at(0)), folder = cwd.wstring();
  // As posix_spawn, the program's own path, never a search.
  const bool started =
      input != INVALID_HANDLE_VALUE && log != INVALID_HANDLE_VALUE &&
      ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       block.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
  if (log != INVALID_HANDLE_VALUE) ::CloseHandle(log);
  if (!started) return -1;
  ::CloseHandle(process.hThread);
  const auto pid = static_cast<pid_t>(process.dwProcessId);
  child_detail::Children()[pid] = process.hProcess;
  return pid;
#else
  std::vector<std::string> args = argv, vars = env;
  std::vector<char*> argp, envp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
#endif
}

// The exit code of `pid` (on POSIX 128 + the signal when one ended it), or nothing while it still
// runs after `limit`. A child whose code was returned is collected.
inline std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  std::optional<int> code;
#if defined(_WIN32)
  const auto found = child_detail::Children().find(pid);
  if (found == child_detail::Children().end()) return code;
  DWORD exitCode = 0;
  if (::WaitForSingleObject(found->second, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0 &&
      ::GetExitCodeProcess(found->second, &exitCode)) {
    code = static_cast<int>(exitCode);
    child_detail::Collect(pid);
  }
#else
  WaitUntil(
      [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      limit, std::chrono::milliseconds(10));
#endif
  return code;
}

// Ends `pid` at once, however it is doing, and collects it: for a child that overran its time.
inline void KillChild(pid_t pid) {
#if defined(_WIN32)
  const auto found = child_detail::Children().find(pid);
  if (found == child_detail::Children().end()) return;
  ::TerminateProcess(found->second, 128 + 9);
  ::WaitForSingleObject(found->second, INFINITE);
  child_detail::Collect(pid);
#else
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
#endif
}

}  // namespace testing_support
