#include "ui/main-dlg-rules.h"

#include "install/install-texts.h"
#include "platform/message-box.h"
#include "platform/top-level-window.h"
#include "ui/close-notice.h"
#include "web/app-login.h"

namespace ui {

void StartInstallOrShowFinished(DialogWindow& dialog, const DialogServices& services) {
  if (!web::ClientInstalled(services.gameDir)) {
    if (services.startInstall) services.startInstall(dialog.MakeInstallControls());
    dialog.SetStatusText(install::kStatusDownloading);
    dialog.SetProgressPos(0);
  } else {
    dialog.SetStatusText(install::kStatusFinished);
    dialog.SetProgressRange(0, 100);
    dialog.SetProgressPos(100);
    install::g_bInstallFinished = true;
  }
}

void CloseUnlessInstalling(DialogWindow& dialog, std::int32_t winId) {
  if (!install::g_bInstallFinished) {
    platform::ShowWarningBox(install::kCloseGuardText, install::kBoxCaption);
    return;
  }
  dialog.DestroyWindow();
  // Only a launcher that really closes tells the platform client so.
  if (winId > 0) {
    auto record = CloseNoticeRecord();
    platform::SendCloseNotice(static_cast<platform::WindowId>(winId), winId, kCloseNoticeDataTag, record);
  }
}

}  // namespace ui
