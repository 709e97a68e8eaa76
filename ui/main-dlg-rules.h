#pragma once
// What the main dialog decides, written once for both front ends (main-dlg-gtk, main-dlg-win32):
// at its start whether the game still has to be installed, and at its close button whether it may
// close and whom it tells. Each front end carries the decisions out through DialogWindow.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "install/install-worker.h"

// The front end's host of the login page (web/html-view-host.h).
class IHtmlViewHost;

namespace ui {

// What the dialog works with from the rest of the launcher, handed in by whoever opens it (app/
// assembles the launcher's), so that the dialog links nothing above it.
struct DialogServices {
  std::int32_t winId = 0;  // the window to notify on close (--winid)
  std::string gameDir;     // the install folder that holds the game client
  // Puts the login page into the dialog; the dialog keeps what it returns for its whole life.
  std::function<std::shared_ptr<void>(IHtmlViewHost&)> createWebView;
  // Starts the install worker and the progress monitor with the dialog's controls.
  std::function<void(install::InstallControls)> startInstall;
};

// The window calls the rules make, each on the GUI thread.
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;
  // Hides the status line, sets its text (UTF-8) and shows it again, so that the transparent
  // line is drawn afresh over the background.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetProgressRange(int lower, int upper) = 0;  // 16-bit limits, as PBM_SETRANGE
  virtual void SetProgressPos(int position) = 0;
  // Destroys the window, which ends the modal run; false when there is none.
  virtual bool DestroyWindow() = 0;
  // The controls as the install threads reach them: synchronous calls that do nothing once the
  // dialog is gone.
  virtual install::InstallControls MakeInstallControls() = 0;
};

// The end of the dialog's initialisation. With the game client missing the install threads
// start, the status line reads "下载中" and the bar stands at 0; with the client there the line
// reads "下载完成", the bar is full and g_bInstallFinished is set.
void StartInstallOrShowFinished(DialogWindow& dialog, const DialogServices& services);

// The close button: while the install runs the warning box says to wait and the dialog stays;
// otherwise the window goes and, for a positive `winId`, that window receives the close notice.
void CloseUnlessInstalling(DialogWindow& dialog, std::int32_t winId);

}  // namespace ui
