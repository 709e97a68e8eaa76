#pragma once
// The launcher's own dialog with its login page, run in a test's process on Windows, and the
// message boxes the page's calls show. Under Wine no page renders and no script ever calls the
// page's objects, so the tests make those calls themselves from inside the dialog's modal loop.
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "web/base-html-view.h"

namespace testing_win32 {

// Every message box with `caption`, its text kept and the box dismissed as the player would, by a
// thread of its own while the thread that showed it waits in the box.
class BoxDismisser {
 public:
  explicit BoxDismisser(const std::string& caption);
  ~BoxDismisser();
  BoxDismisser(const BoxDismisser&) = delete;
  BoxDismisser& operator=(const BoxDismisser&) = delete;

  std::vector<std::string> texts();  // UTF-8, in the order the boxes came

 private:
  std::wstring caption_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> texts_;
  std::thread thread_;
};

struct DialogRun {
  bool ran = false;             // `inside` ran
  bool viewMade = false;        // the view's CreateInDialog
  bool installStarted = false;  // the dialog started the install (which is only recorded)
};

// Runs dialog template 133 with the login page made from `values` in it, as the launcher runs it.
// `inside` runs once the modal loop has shown the dialog, where the control would make its calls,
// with the view and the dialog's window; a dialog still there afterwards is cancelled. `advise`
// connects the control's events.
DialogRun RunLaunchersDialog(const CBaseHtmlView::StartValues& values,
                             const std::function<void(CBaseHtmlView&, HWND)>& inside,
                             web::AdviseEvents advise = web::AdviseBrowserEvents);

}  // namespace testing_win32
