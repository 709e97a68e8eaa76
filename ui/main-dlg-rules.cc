#include "ui/main-dlg-rules.h"

#include <algorithm>

#include "install/install-texts.h"
#include "platform/attention.h"
#include "platform/message-box.h"
#include "platform/top-level-window.h"
#include "res/strings.h"
#include "ui/close-notice.h"
#include "web/app-login.h"

namespace ui {
namespace {

// The notification of a game installed while the player looked elsewhere.
constexpr char kGameReadyText[] = "游戏已安装完成，可以开始游戏了";

}  // namespace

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

platform::TaskbarProgress TaskbarProgressOfBar(int lower, int upper, int position) {
  if (upper <= lower) return {};
  const long long done = std::clamp(position, lower, upper) - static_cast<long long>(lower);
  return {platform::TaskbarProgress::Mark::kProgress,
          static_cast<int>(done * 1000 / (upper - static_cast<long long>(lower)))};
}

void DesktopProgress::BarMoved(platform::WindowId window, int lower, int upper, int position) {
  const platform::TaskbarProgress progress = TaskbarProgressOfBar(lower, upper, position);
  if (ended_ || progress == shown_) return;
  shown_ = progress;
  platform::ShowTaskbarProgress(window, progress);
}

void DesktopProgress::InstallEnded(platform::WindowId window, const std::string& failure) {
  ended_ = true;
  if (failure.empty()) {
    shown_ = {};
  } else {
    // A failure before the first byte shows the whole bar in the error colour: an empty one
    // would show nothing.
    shown_ = {platform::TaskbarProgress::Mark::kError, shown_.permille > 0 ? shown_.permille : 1000};
  }
  // The call first: both leave on one connection in this order on Linux, so whoever watches the
  // entry has any notification by the time the entry's last update arrives.
  platform::CallForAttention(window, res::StringTableEntry(res::IDS_TITLE), failure.empty() ? kGameReadyText : failure);
  platform::ShowTaskbarProgress(window, shown_);
}

}  // namespace ui
