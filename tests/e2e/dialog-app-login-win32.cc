/*
 * This file runs the launcher's dialog on the calling thread. Once the dialog is up, it calls the
 * page's external AppLogin method the way a script would, and collects the status line's text,
 * whether the call ran and what it answered, whether an install started, and the texts of boxes
 * carrying the page's caption. DialogThread sets up OLE, common controls and GDI+ for the run and
 * shuts down GDI+ and OLE when the function returns.
 */
#include "dialog-app-login-win32.h"

#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>
#include <mshtmhst.h>
#include <oleauto.h>

#include "install/install-worker.h"
#include "platform/encoding.h"
#include "support/launcher-dialog-win32.h"
#include "util/com-ptr.h"
#include "web/app-login-dispatch-win32.h"
#include "web/base-html-view.h"

namespace testing_e2e {
namespace {

// The control whose text is read as the dialog's status line.
constexpr int kStatusLine = 1008;
constexpr char kPageBoxCaption[] = "来自网页的消息";

// The call as a script makes it: one text, the answer in `result`.
HRESULT CallAppLogin(CBaseHtmlView& view, const std::string& text, VARIANT* result) {
  util::ComPtr<IDispatch> external;
  // The page's external object; without it the call fails with E_FAIL.
  if (FAILED(view.DocHostUIHandler()->GetExternal(external.put())) || !external) return E_FAIL;
  VARIANT argument;
  ::VariantInit(&argument);
  const std::wstring wide = platform::Utf8ToWide(text);
  argument.vt = VT_BSTR;
  // Passing the explicit length keeps any embedded NULs, and VariantClear frees the BSTR once the
  // call returns.
  argument.bstrVal = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  // One positional argument and no named ones.
  DISPPARAMS params{&argument, nullptr, 1, 0};
  UINT argumentError = 0;
  const HRESULT called = external->Invoke(web::kAppLoginDispId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                          result, nullptr, &argumentError);
  ::VariantClear(&argument);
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

}  // namespace

AppLoginRun CallAppLoginInLaunchersDialog(const std::string& gameDir, const std::string& text) {
  // Declared first, so its teardown runs after everything else in this function.
  const DialogThread thread;
  AppLoginRun run;
  // As in a launcher that has just started.
  install::g_bInstallFinished = false;
  // Closes boxes with the page's caption so they cannot block the run, and keeps their texts.
  testing_win32::BoxDismisser boxes(kPageBoxCaption);
  const testing_win32::DialogRun dialogRun =
      testing_win32::RunLaunchersDialog({"tok", "src", gameDir, 0}, [&run, &text](CBaseHtmlView& view, HWND dialog) {
        wchar_t status[64] = {};
        ::GetDlgItemTextW(dialog, kStatusLine, status, 64);
        run.status = platform::WideToUtf8(status);
        VARIANT answer;
        ::VariantInit(&answer);
        run.ran = SUCCEEDED(CallAppLogin(view, text, &answer));
        // Only a VT_BOOL holding true counts as a yes; any other type or value gives false.
        run.answer = answer.vt == VT_BOOL && answer.boolVal == VARIANT_TRUE;
        ::VariantClear(&answer);
      });
  run.installStarted = dialogRun.installStarted;
  run.boxes = boxes.texts();
  return run;
}

}  // namespace testing_e2e
