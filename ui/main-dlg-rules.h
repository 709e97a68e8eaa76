#pragma once
// What the main dialog decides, written once for both front ends (main-dlg-gtk, main-dlg-win32):
// at its start whether the game still has to be installed, and at its close button whether it may
// close and whom it tells. Each front end carries the decisions out through DialogWindow.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "install/install-worker.h"
#include "platform/taskbar-progress.h"
#include "platform/top-level-window.h"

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

// The share of the bar at `position` between `lower` and `upper`, as the taskbar shows it; none
// for a range that holds nothing.
platform::TaskbarProgress TaskbarProgressOfBar(int lower, int upper, int position);

// What the desktop shows of the install outside the window: the taskbar follows the bar, and the
// install's end clears it (the game is ready) or shows the failure, calling a player who is not
// looking at the window. Used on the GUI thread.
class DesktopProgress {
 public:
  // The bar stands at `position`; only a change of the share the taskbar shows reaches it, and
  // nothing once the install has ended (the monitor goes on polling while a failure's box is up).
  void BarMoved(platform::WindowId window, int lower, int upper, int position);
  // `failure` is empty when the game is ready, else the words the player is shown (UTF-8).
  void InstallEnded(platform::WindowId window, const std::string& failure);

 private:
  platform::TaskbarProgress shown_;
  bool ended_ = false;
};

}  // namespace ui
