#pragma once
// The launcher's only window: a borderless 1280 x 725 picture cut to the shape of its background,
// with the login page, a minimize and a close button, the status line and the progress bar. It
// runs modally on the GUI thread; when its window is gone the modal run ends.
#include <cstdint>
#include <memory>
#include <string>

#include "install/install-worker.h"
#include "ui/main-dlg-rules.h"
#include "ui/main-thread.h"
#include "ui/pic-button-gtk.h"
#include "ui/png-image-gtk.h"
#include "ui/progress-gtk.h"
#include "web/html-view-host.h"

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GtkLabel GtkLabel;
typedef struct _GtkWindow GtkWindow;

namespace ui {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

class MainDlg : public IHtmlViewHost, public DialogWindow {
 public:
  using Services = DialogServices;

  explicit MainDlg(Services services);
  ~MainDlg() override;
  MainDlg(const MainDlg&) = delete;
  MainDlg& operator=(const MainDlg&) = delete;

  // Builds and shows the window and runs the GTK main loop until the window is destroyed.
  // IDCANCEL after Esc or the window manager's close, -1 after DestroyWindow.
  int DoModal();
  // Builds, initialises and shows the window without running a loop of its own, for a caller
  // that runs the loop itself; DoModal is Create plus the loop.
  void Create();
  void EndDialog(int result);

  // IHtmlViewHost
  GtkWidget* GetDlgItem(int id) override;
  GtkFixed* ClientArea() override { return m_client; }
  void BringToFront() override;
  std::int32_t WindowHandle() override;
  bool DestroyWindow() override;

  GtkWindow* Window() const { return m_window; }
  std::string StatusText() const;

  // DialogWindow
  void SetStatusText(const std::string& text) override;
  void SetProgressRange(int lower, int upper) override { m_progress.SetRange(lower, upper); }
  void SetProgressPos(int position) override { m_progress.SetPos(position); }
  // Each call runs synchronously on the GUI thread.
  install::InstallControls MakeInstallControls() override;

  void OnBnClickedMin();
  void OnBnClickedClose();
  void OnOK() {}
  void OnCopyData();

  CPicButton m_btnClose;
  CPicButton m_btnMin;
  CProgress m_progress;
  GtkLabel* m_staticStatus = nullptr;
  CImage m_imgShape;
  GdkPixbuf* m_pBkImage = nullptr;

 private:
  friend struct MainDlgSignals;
  void BuildTemplate();
  void DoDataExchange();
  bool OnInitDialog();
  void OnDestroyed();

  Services m_services;
  std::shared_ptr<Lifeline> m_life;
  GtkWindow* m_window = nullptr;
  GtkFixed* m_client = nullptr;
  GtkWidget* m_webFrame = nullptr;
  std::shared_ptr<void> m_webView;
  DesktopProgress m_desktop;
  bool m_bModal = false;
  int m_nResult = -1;
};

}  // namespace ui
