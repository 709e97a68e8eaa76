#include "support/launcher-dialog-win32.h"

#include <chrono>
#include <memory>
#include <utility>

#include "install/install-worker.h"
#include "platform/encoding.h"
#include "support/wait.h"
#include "ui/main-dlg-win32.h"

namespace testing_win32 {
namespace {

// The box's message is its static text; the button says "OK".
BOOL CALLBACK AddStaticText(HWND child, LPARAM into) {
  wchar_t className[16] = {}, text[256] = {};
  ::GetClassNameW(child, className, 16);
  ::GetWindowTextW(child, text, 256);
  if (::lstrcmpiW(className, L"Static") == 0) *reinterpret_cast<std::wstring*>(into) += text;
  return TRUE;
}

thread_local std::function<bool()> g_inside;  // false while the dialog is not shown yet

void CALLBACK RunInside(HWND, UINT, UINT_PTR timer, DWORD) {
  // The loop shows the dialog once its queue is empty, which a slow start may leave for after
  // the first tick.
  if (g_inside()) ::KillTimer(nullptr, timer);
}

}  // namespace

BoxDismisser::BoxDismisser(const std::string& caption)
    : caption_(platform::Utf8ToWide(caption)), thread_([this] {
        while (!stop_) {
          if (HWND box = ::FindWindowW(L"#32770", caption_.c_str())) {
            std::wstring text;
            ::EnumChildWindows(box, AddStaticText, reinterpret_cast<LPARAM>(&text));
            {
              std::lock_guard<std::mutex> guard(lock_);
              texts_.push_back(platform::WideToUtf8(text));
            }
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            // Gone before the next look, so that a box is counted once.
            testing_support::WaitUntil([&] { return !::IsWindow(box); });
          }
          ::Sleep(20);
        }
      }) {}

BoxDismisser::~BoxDismisser() {
  stop_ = true;
  thread_.join();
}

std::vector<std::string> BoxDismisser::texts() {
  std::lock_guard<std::mutex> guard(lock_);
  return texts_;
}

DialogRun RunLaunchersDialog(const CBaseHtmlView::StartValues& values,
                             const std::function<void(CBaseHtmlView&, HWND)>& inside, web::AdviseEvents advise) {
  DialogRun run;
  ui::DialogServices services;
  services.winId = values.winId;
  services.gameDir = values.gameDir;
  services.startInstall = [&run](install::InstallControls) { run.installStarted = true; };
  services.createWebView = [&](IHtmlViewHost& host) -> std::shared_ptr<void> {
    auto view = std::make_shared<CBaseHtmlView>(values);
    run.viewMade = view->CreateInDialog(&host, advise);
    HWND dialog = host.ClientArea();
    g_inside = [&inside, &run, view = view.get(), dialog] {
      if (!::IsWindowVisible(dialog)) return false;
      run.ran = true;
      inside(*view, dialog);
      if (::IsWindow(dialog)) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return true;
    };
    ::SetTimer(nullptr, 0, 100, RunInside);
    return view;
  };
  ui::MainDlg(std::move(services)).DoModal();
  return run;
}

}  // namespace testing_win32
