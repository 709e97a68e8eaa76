#pragma once
// The launcher's only window on Windows: dialog template 133, a borderless 1280 x 725 picture
// cut to the shape of its background, with the login page, a minimize and a close button, the
// status line and the progress bar, all scaled with the screen's DPI (ui/dialog-scale.h). It runs
// modally; when its window is gone the modal run ends. One dialog procedure dispatches the
// messages to the handlers below.
#include <cstdint>
#include <memory>
#include <string>

#include "install/install-worker.h"
#include "ui/main-dlg-rules.h"
#include "ui/pic-button-win32.h"
#include "ui/png-image-win32.h"
#include "ui/progress-win32.h"
#include "web/html-view-host.h"

typedef struct HICON__* HICON;
typedef struct HBRUSH__* HBRUSH;
typedef struct HFONT__* HFONT;

namespace ui {

inline constexpr int IDD_MAIN_DIALOG = 133;

class MainDlg : public IHtmlViewHost, public DialogWindow {
 public:
  explicit MainDlg(DialogServices services);
  ~MainDlg() override;
  MainDlg(const MainDlg&) = delete;
  MainDlg& operator=(const MainDlg&) = delete;

  // Runs the dialog from template 133 until its window is gone: IDCANCEL after Esc, 0 after the
  // close button destroyed it, -1 when it could not be made.
  std::intptr_t DoModal();

  // IHtmlViewHost
  HWND GetDlgItem(int id) override;
  HWND ClientArea() override { return m_hWnd; }
  void BringToFront() override;
  std::int32_t WindowHandle() override;
  bool DestroyWindow() override;

  // DialogWindow
  void SetStatusText(const std::string& text) override;
  void SetProgressRange(int lower, int upper) override;
  void SetProgressPos(int position) override;
  // Synchronous window calls (SendMessageW, SetWindowTextW, ShowWindow), which wait for the
  // dialog's thread and fail at once when the window is gone.
  install::InstallControls MakeInstallControls() override;

  HWND m_hWnd = nullptr;
  HICON m_hIcon = nullptr;
  CImage m_imgShape;
  CPicButton m_btnClose;
  CPicButton m_btnMin;
  CProgress m_progress;
  HWND m_staticStatus = nullptr;
  HFONT m_statusFont = nullptr;  // only where the window is smaller than the system's DPI asks
  Gdiplus::Bitmap* m_pBkImage = nullptr;

 private:
  friend struct MainDlgProc;
  void DoDataExchange();
  bool OnInitDialog();
  std::intptr_t OnNcHitTest() const;
  void OnBnClickedMin();
  void OnBnClickedClose();
  bool OnEraseBkgnd(HDC dc);
  void OnCopyData();
  HBRUSH OnCtlColor(HDC dc, HWND control);
  void OnOK() {}
  void OnCancel();
  void OnBarMoved();
  void OnInstallEnded(const std::wstring& failure);

  DialogServices m_services;
  std::shared_ptr<void> m_webView;
  DesktopProgress m_desktop;
};

}  // namespace ui
