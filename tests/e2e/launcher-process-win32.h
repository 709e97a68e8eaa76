#pragma once
// One run of cvl_qx.exe, started in a folder of the test's as the player's shortcut starts it,
// and killed if the test leaves it running.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/wait.h"

namespace testing_e2e {

class LauncherProcess {
 public:
  // `arguments`: the command line after the program, as the platform's client writes it.
  LauncherProcess(const std::filesystem::path& program, const std::filesystem::path& folder,
                  const std::wstring& arguments = L"") {
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{sizeof startup};
    started_ = ::CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                folder.wstring().c_str(), &startup, &process_);
  }
  ~LauncherProcess() {
    if (!started_) return;
    if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.hProcess, 99);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }
  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;

  bool started() const { return started_ != FALSE; }
  // Its window titled "Corvela", once shown and its thread runs the message loop; null when none
  // showed. Visible is not enough for a click: a thread still busy setting the window up (the
  // page's control, slow on a loaded machine) has not put it on the X screen yet, and a click
  // there goes to whatever lies below.
  HWND WaitForWindow() const {
    HWND found = nullptr;
    testing_support::WaitUntil([&] {
      found = nullptr;
      while ((found = ::FindWindowExW(nullptr, found, nullptr, L"Corvela")) != nullptr) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(found, &owner);
        if (owner == process_.dwProcessId && ::IsWindowVisible(found)) return true;
      }
      return false;
    });
    DWORD_PTR answer = 0;
    if (found != nullptr &&
        ::SendMessageTimeoutW(found, WM_NULL, 0, 0, SMTO_NORMAL,
                              static_cast<UINT>(testing_support::kEventLimit.count()), &answer) == 0) {
      return nullptr;
    }
    return found;
  }
  std::optional<DWORD> ExitCode(std::chrono::milliseconds limit = testing_support::kEventLimit) const {
    if (::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION process_{};
  BOOL started_ = FALSE;
};

}  // namespace testing_e2e
