#include "uninst/uninstall.h"

#include <optional>
#include <string>

#include "platform/file-names.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell-notify.h"
#include "platform/spawn.h"
#include "uninst/system-texts.h"

namespace uninst {

namespace {
const std::string kScriptPath = std::string("./") + platform::kDeleteScriptFileName;
}  // namespace

bool HoldsInstallation() {
  // What the launcher itself leaves: its file, and a real folder for its data.
  using platform::LinkPolicy;
  const auto launcher = platform::StatusOf(std::string("./") + platform::kLauncherFileName, LinkPolicy::kNoFollow);
  const auto data = platform::StatusOf(platform::kDataFolder, LinkPolicy::kNoFollow);
  return (launcher && !launcher->isDirectory) || (data && data->isDirectory);
}

void DeleteUninstallKey() {
  platform::DeleteRegistryKey(platform::RegistryRoot::kCurrentUser, kUninstallKey);
  platform::NotifyShellAssociationsChanged();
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
  platform::NotifyShellFileDeleted(platform::ExecutablePath());
  platform::StartDetachedScript(kScriptPath);
  // At once, without clean-up: the script must find the uninstaller ended when its wait is over.
  platform::ExitImmediately(kExitCode);
}

}  // namespace uninst
