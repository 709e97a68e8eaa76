#include "uninst/uninstall.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/file-names.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/spawn.h"
#include "uninst/shell-notify.h"
#include "uninst/system-texts.h"

namespace uninst {

namespace {
const std::string kScriptPath = std::string("./") + platform::kDeleteScriptFileName;
}  // namespace

bool HoldsInstallation() {
  // What the launcher itself leaves: its file, and a real folder for its data.
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status launcher = fs::symlink_status(std::string("./") + platform::kLauncherFileName, error);
  const fs::file_status data = fs::symlink_status(platform::kDataFolder, error);
  return (fs::exists(launcher) && !fs::is_directory(launcher)) || fs::is_directory(data);
}

void DeleteUninstallKey() {
  platform::DeleteRegistryKey(platform::RegistryRoot::CurrentUser, kUninstallKey);
  NotifyShellAssociationsChanged();
}

bool WriteDeleteScript() {
  // Replaced by rename, never written through: a link planted at this name cannot redirect it.
  // The bytes go out as they are: the text carries its own line ends.
  const DeleteScript script = SystemDeleteScript();
  return platform::WriteFileAtomically(kScriptPath, script.text, script.access);
}

void WriteAndRunDeleteBatch() {
  // A script that cannot be written leaves the shell nothing to run; the end is the same.
  WriteDeleteScript();
  // The script waits only a moment for this process to end; nothing else may hold it up.
  platform::RaiseToHighestPriority();
  NotifyShellFileDeleted(platform::ExecutablePath());
  platform::StartDetachedScript(kScriptPath);
  // At once, without clean-up: the script must find the uninstaller ended when its wait is over.
  platform::ExitImmediately(kExitCode);
}

}  // namespace uninst
