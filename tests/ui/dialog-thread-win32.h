#pragma once
// The main dialog on Windows run modally on a thread of the test's own, as the launcher's main
// thread runs it, for tests that look at it and work it from outside through the system's own
// window calls.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "install/install-worker.h"
#include "support/wait.h"
#include "ui/main-dlg-rules.h"
#include "ui/main-dlg-win32.h"

namespace testing_win32 {

// The main dialog run modally on a thread of its own; the install threads it would start are
// replaced by a record of the controls it hands them.
class DialogThread {
 public:
  DialogThread(std::string gameDir, std::int32_t winId) {
    ui::DialogServices services;
    services.winId = winId;
    services.gameDir = std::move(gameDir);
    services.startInstall = [this](install::InstallControls controls) {
      std::lock_guard<std::mutex> lock(mutex_);
      controls_ = std::move(controls);
    };
    finished_ = result_.get_future();
    thread_ = std::thread([this, services] {
      threadId_ = ::GetCurrentThreadId();
      result_.set_value(ui::MainDlg(services).DoModal());
    });
    testing_support::WaitUntil([&] {
      HWND found = ::FindWindowW(nullptr, L"Corvela");
      if (found == nullptr || ::GetWindowThreadProcessId(found, nullptr) != threadId_) return false;
      window_ = found;
      return ::IsWindowVisible(found) != FALSE;
    });
  }
  ~DialogThread() {
    if (::IsWindow(window_)) ::PostMessageW(window_, WM_COMMAND, IDCANCEL, 0);
    thread_.join();
  }
  DialogThread(const DialogThread&) = delete;
  DialogThread& operator=(const DialogThread&) = delete;

  HWND window() const { return window_; }
  HWND item(int id) const { return ::GetDlgItem(window_, id); }
  std::optional<install::InstallControls> controls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return controls_;
  }
  // DoModal's result, once the modal run has ended.
  std::optional<std::intptr_t> Result(std::chrono::milliseconds limit = testing_support::kEventLimit) {
    if (finished_.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return finished_.get();
  }
  // A click on a picture button, posted: the handler may hold the dialog's thread in a box.
  void Click(int id) const { ::PostMessageW(item(id), BM_CLICK, 0, 0); }

 private:
  std::mutex mutex_;
  std::optional<install::InstallControls> controls_;
  std::promise<std::intptr_t> result_;
  std::future<std::intptr_t> finished_;
  std::atomic<DWORD> threadId_{0};
  std::thread thread_;
  HWND window_ = nullptr;
};

}  // namespace testing_win32
