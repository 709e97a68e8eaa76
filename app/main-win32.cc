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
#include "platform/top-level-window.h"
#include "res/strings.h"
#include "ui/main-dlg-win32.h"
#include "util/cvlog/main-logger.h"

namespace {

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
  // A window with our title means a launcher is open already; the folder's lock also catches one
  // that is still starting and has no window yet. Bring the window forward when there is one
  // and leave before anything (log, registry, telemetry) has happened.
  const std::string title = res::StringTableEntry(res::IDS_TITLE);
  if (platform::FindTopLevelWindow(title) || !startup::LockInstallFolder()) {
    if (platform::WindowId running = platform::FindTopLevelWindow(title)) platform::ShowAndRaiseWindow(running);
    cvlog::ExitProcessFlushed(0);
  }

  EnableDebugPrivilege();
  theApp.m_lpCmdLine = CommandLineAfterProgram(::GetCommandLineW());
  startup::InitInstanceBeforeDialog(theApp);
  ::OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  startup::ReportLaunchStart();
  Gdiplus::GdiplusStartupInput gdiplusInput;
  ULONG_PTR gdiplusToken = 0;
  Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);
  {
    ui::MainDlg dialog(LauncherDialogServices());
    dialog.DoModal();
  }
  Gdiplus::GdiplusShutdown(gdiplusToken);
  startup::ExitInstanceSteps();
  // The install worker may still be downloading on the shared transfer handle: leave without
  // running static destructors under its feet. The partial package is replaced on the next start.
  cvlog::ExitProcessFlushed(0);
}
