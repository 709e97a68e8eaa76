#include "dialog-app-login-win32.h"

#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <mshtmhst.h>
#include <oleauto.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "install/install-worker.h"
#include "platform/encoding.h"
#include "ui/main-dlg-win32.h"
#include "web/app-login-dispatch-win32.h"
#include "web/base-html-view-win32.h"

namespace testing_e2e {
namespace {

constexpr int kStatusLine = 1008;
constexpr wchar_t kPageBoxCaption[] = L"来自网页的消息";

// The boxes the page's calls show, each dismissed as the player would, by a thread of its own
// while the dialog's thread waits in the box.
class BoxDismisser {
 public:
  BoxDismisser()
      : thread_([this] {
          while (!stop_) {
            if (HWND box = ::FindWindowW(L"#32770", kPageBoxCaption)) {
              std::wstring text;
              ::EnumChildWindows(box, AddStaticText, reinterpret_cast<LPARAM>(&text));
              {
                std::lock_guard<std::mutex> guard(lock_);
                texts_.push_back(text);
              }
              ::SendMessageW(box, WM_COMMAND, IDOK, 0);
            }
            ::Sleep(20);
          }
        }) {}
  ~BoxDismisser() {
    stop_ = true;
    thread_.join();
  }
  std::vector<std::wstring> texts() {
    std::lock_guard<std::mutex> guard(lock_);
    return texts_;
  }

 private:
  static BOOL CALLBACK AddStaticText(HWND child, LPARAM into) {
    wchar_t className[16] = {}, text[256] = {};
    ::GetClassNameW(child, className, 16);
    ::GetWindowTextW(child, text, 256);
    if (::lstrcmpiW(className, L"Static") == 0) *reinterpret_cast<std::wstring*>(into) += text;
    return TRUE;
  }

  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::wstring> texts_;
  std::thread thread_;
};

// The call as a script makes it: one text, the answer in `result`.
HRESULT CallAppLogin(CBaseHtmlView& view, const std::string& text, VARIANT* result) {
  IDispatch* external = nullptr;
  if (FAILED(view.DocHostUIHandler()->GetExternal(&external)) || external == nullptr) return E_FAIL;
  VARIANT argument;
  ::VariantInit(&argument);
  const std::wstring wide = platform::Utf8ToWide(text);
  argument.vt = VT_BSTR;
  argument.bstrVal = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  DISPPARAMS params{&argument, nullptr, 1, 0};
  UINT argumentError = 0;
  const HRESULT called = external->Invoke(web::kAppLoginDispId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                          result, nullptr, &argumentError);
  ::VariantClear(&argument);
  external->Release();
  return called;
}

// What the launcher's dialog needs on its thread, as start-up prepares it, for one run.
class DialogThread {
 public:
  DialogThread() {
    ::OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    Gdiplus::GdiplusStartupInput gdiplus;
    Gdiplus::GdiplusStartup(&gdiplusToken_, &gdiplus, nullptr);
  }
  ~DialogThread() {
    Gdiplus::GdiplusShutdown(gdiplusToken_);
    ::OleUninitialize();
  }
  DialogThread(const DialogThread&) = delete;
  DialogThread& operator=(const DialogThread&) = delete;

 private:
  ULONG_PTR gdiplusToken_ = 0;
};

std::function<void()> g_inside;

void CALLBACK RunInside(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  g_inside();
}

}  // namespace

AppLoginRun CallAppLoginInLaunchersDialog(const std::string& gameDir, const std::string& text) {
  const DialogThread thread;
  AppLoginRun run;
  // As in a launcher that has just started.
  g_bInstallFinished = false;
  BoxDismisser boxes;
  ui::DialogServices services;
  services.gameDir = gameDir;
  services.startInstall = [&run](InstallControls) { run.installStarted = true; };
  services.createWebView = [&](IHtmlViewHost& host) -> std::shared_ptr<void> {
    auto view = std::make_shared<CBaseHtmlView>(CBaseHtmlView::StartValues{"tok", "src", gameDir, 0});
    if (!view->CreateInDialog(&host)) return view;
    HWND dialog = host.ClientArea();
    g_inside = [&run, &text, view = view.get(), dialog] {
      wchar_t status[64] = {};
      ::GetDlgItemTextW(dialog, kStatusLine, status, 64);
      run.status = status;
      VARIANT answer;
      ::VariantInit(&answer);
      run.ran = SUCCEEDED(CallAppLogin(*view, text, &answer));
      run.answer = answer.vt == VT_BOOL && answer.boolVal == VARIANT_TRUE;
      ::VariantClear(&answer);
      if (::IsWindow(dialog)) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    };
    ::SetTimer(nullptr, 0, 100, RunInside);
    return view;
  };
  ui::MainDlg(std::move(services)).DoModal();
  run.boxes = boxes.texts();
  return run;
}

}  // namespace testing_e2e
