#include "app/startup.h"

#include <string>

#include "app/browser-emulation.h"
#include "install/download-engine.h"
#include "platform/file-names.h"
#include "platform/file.h"
#include "platform/process.h"
#include "telemetry/report-queue.h"
#include "util/cvlog/main-logger.h"

namespace app::startup {

bool LockInstallFolder() {
  // Mostly the folder is there already; one that cannot be made shows as the lock's failure.
  platform::MakeDirectory(platform::kDataFolder);
  return platform::LockForProcessLifetime(kLauncherLockPath) != platform::ProcessLockResult::kHeldByAnother;
}

void StartLogging() {
  cvlog::ILogManager* manager = cvlog::Instance();
  // The logging module prints what it cannot configure or start itself, and the launcher goes on
  // without its log: neither answer changes a step of the start.
  manager->ConfigFromText(kLoggingConfig);
  cvlog::g_mainLoggerId = manager->LookupLogger("Main");
  manager->Start();
}

void InitInstanceBeforeDialog(CKRNLaunchApp& app) {
  WriteBrowserEmulationValue();
  StartLogging();
  LOG_MAIN("work:", platform::CurrentDirectory());
  app.CheckDownloadConfig();
  app.ParseCmdLine();
  app.DeployFiles();
}

void ReportLaunchStart() { install::DownloadEngine::GetInstance().ReportEvent("launch_start"); }

void ExitInstanceSteps() {
  LOG_MAIN("close launch");
  install::DownloadEngine::GetInstance().ReportEvent("close launch");
  // "close launch" is the last report the server sees; a silent server holds the exit up for
  // one report's time-out at most, and a report still unsent then is given up.
  telemetry::CloseReports(telemetry::kReportTimeout);
  cvlog::Instance()->Stop();
}

}  // namespace app::startup
