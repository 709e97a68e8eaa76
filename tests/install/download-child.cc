// A launcher's package download, or its whole install, in a process of its own, for the tests
// that end it mid-way as a player or the system would:
//   download-child URL FILE           the download alone; the exit code is the libcurl code
//   download-child URL FILE GAMEDIR   the install that unpacks while it downloads; 0 once installed
#include "install/download-engine.h"
#include "install/install-worker.h"

int main(int argc, char** argv) {
  if (argc == 3) return static_cast<int>(install::DownloadEngine::GetInstance().DownloadPackage(argv[1], argv[2]).code);
  if (argc != 4) return 100;
  install::InstallControls controls;
  controls.setStatusText = [](const std::wstring&) {};
  controls.messageBox = [](const std::wstring&, const std::wstring&) {};
  return install::InstallGame({argv[1], argv[2], argv[3]}, controls, install::InstallMode::kOverlap) ? 0 : 1;
}
