/*
 * Builds the main dialog's service table: the window id and game folder copied now, the login page
 * factory, and an install starter.
 */
#include "app/dialog-services.h"

#include <utility>

#include "app/krn-launch.h"
#include "app/login-page.h"
#include "install/install-worker.h"

namespace app {

ui::DialogServices LauncherDialogServices() {
  ui::DialogServices services;
  services.winId = theApp.m_nWinId;
  services.gameDir = theApp.m_strGameDir;
  services.createWebView = CreateLoginPage;
  // Captures nothing, so the package URL, file, folder, size and hash are read from theApp only
  // when the dialog calls it.
  services.startInstall = [](install::InstallControls controls) {
    install::StartInstallThreads({theApp.m_strPackageUrl,
                                  theApp.m_strPackageFile,
                                  theApp.m_strGameDir,
                                  {theApp.m_nPackageSize, theApp.m_strPackageSha256}},
                                 std::move(controls));
  };
  return services;
}

}  // namespace app
