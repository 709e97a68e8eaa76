// cvl_qx.exe: start-up in its fixed order, the modal dialog, shutdown, on Windows.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>

#include "app/command-line.h"
#include "app/dialog-services.h"
#include "app/krn-launch.h"
#include "app/startup.h"
#include "install/install-texts.h"
#include "platform/dynamic-library.h"
#include "platform/message-box.h"
#include "platform/top-level-window.h"
#include "res/strings.h"
#include "ui/main-dlg-win32.h"
#include "util/cvlog/main-logger.h"
#include "web/com-call-win32.h"

namespace {

// The box of a launcher that cannot draw its window.
constexpr char kNoWindowText[] = "启动器窗口无法显示，请重新打开";

// Lets the launcher open other users' processes; whether it works is of no further concern.
void EnableDebugPrivilege() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (::LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &privileges.Privileges[0].Luid)) {
    ::AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
  }
  ::CloseHandle(token);
}

}  // namespace

int main() {
  // Before anything can load a library: the launcher runs elevated from a folder its user may write.
  platform::LoadSystemLibrariesFromSystemFolderOnly();
  // A window with our title means a launcher is open already; the folder's lock also catches one
  // that is still starting and has no window yet. Bring the window forward when there is one
  // and leave before anything (log, registry, telemetry) has happened.
  const std::string title = res::StringTableEntry(res::IDS_TITLE);
  if (platform::FindTopLevelWindow(title) || !app::startup::LockInstallFolder()) {
    if (platform::WindowId running = platform::FindTopLevelWindow(title)) platform::ShowAndRaiseWindow(running);
    cvlog::ExitProcessFlushed(0);
  }

  EnableDebugPrivilege();
  app::theApp.m_lpCmdLine = app::CommandLineAfterProgram(::GetCommandLineW());
  app::startup::InitInstanceBeforeDialog(app::theApp);
  // Without OLE the login page cannot be made; the dialog and the install go on without it, and
  // the page's own failure is logged when the dialog tries.
  if (const HRESULT ole = ::OleInitialize(nullptr); FAILED(ole)) {
    LOG_MAIN("OleInitialize failed, no login page: error ", web::HresultText(ole));
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  app::startup::ReportLaunchStart();
  // GDI+ draws the dialog and cuts its shape: without it the window would be an empty region, so
  // the player is told and the launcher ends.
  Gdiplus::GdiplusStartupInput gdiplusInput;
  ULONG_PTR gdiplusToken = 0;
  const Gdiplus::Status gdiplus = Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);
  if (gdiplus == Gdiplus::Ok) {
    {
      ui::MainDlg dialog(app::LauncherDialogServices());
      dialog.DoModal();
    }
    Gdiplus::GdiplusShutdown(gdiplusToken);
  } else {
    LOG_MAIN("GdiplusStartup failed, status ", static_cast<int>(gdiplus), ": the dialog cannot be drawn");
    platform::ShowWarningBox(kNoWindowText, install::kBoxCaption);
  }
  app::startup::ExitInstanceSteps();
  // The install worker may still be downloading on the shared transfer handle: leave without
  // running static destructors under its feet. The partial package is replaced on the next start.
  cvlog::ExitProcessFlushed(gdiplus == Gdiplus::Ok ? 0 : 1);
}
