// First-run deployment: what the launcher carries in its resources is written out where it is
// missing; a file that exists, whatever it holds, is left alone here. The plug-in is compared
// with the launcher's own each time the install loads it, and replaced there when it differs.
#include "app/deploy-files.h"

#include "app/application-menu.h"
#include "app/krn-launch.h"
#include "platform/atomic-write.h"
#include "platform/desktop.h"
#include "platform/encoding.h"
#include "platform/file-names.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/shortcut.h"
#include "util/cvlog/main-logger.h"

namespace app {

// A path whose state cannot be read (no search permission, a loop of links on the way) has its
// write tried, which then fails on its own and replaces nothing.
bool IsPathTaken(const std::string& path) {
  return platform::StatusOf(path, platform::LinkPolicy::kNoFollow).has_value();
}

bool WriteResourceToFile(const std::wstring& path, std::uint16_t id, std::wstring_view type, platform::Error* error) {
  const auto bytes = platform::FindEmbeddedResource(platform::WideToUtf8(type), id, error);
  if (!bytes) return false;
  return platform::WriteFileAtomically(
      platform::WideToUtf8(path), *bytes,
      type == L"EXE" ? platform::FileAccess::kExecutable : platform::FileAccess::kPlain, error);
}

bool CKRNLaunchApp::DeployFiles() {
  using namespace platform;
  if (!IsPathTaken(kPluginPath)) {
    // The logging thread makes the data folder only when it opens its first file, which start-up
    // does not wait for.
    MakeDirectory(kDataFolder);
    WriteResourceToFile(Utf8ToWide(kPluginPath), res::IDR_SEVENZIP_PLUGIN, L"DLL");
    CreateDesktopShortcut();
  }
  const std::string uninstaller = std::string("./") + kUninstallerFileName;
  if (!IsPathTaken(uninstaller)) WriteResourceToFile(Utf8ToWide(uninstaller), res::IDR_UNINSTALLER, L"EXE");
  return true;
}

bool CKRNLaunchApp::CreateDesktopShortcut() {
  using namespace platform;
  const std::string launcher = ExecutablePath();
  const std::string folder = CurrentDirectory();
  // The icon that the entries name comes first.
  AddToApplicationMenu(launcher, folder);

  // Joined as the system writes its paths, for the line in the log.
  const std::string link = DesktopDirectory() + kFolderSeparator + kShortcutFileName;
  if (!IsPathTaken(link)) {
    LOG_MAIN("Source:", m_strFrom, ",wszPathLink:", link);
    // The desktop folder is not made: like the shell's, the link is only saved into one that exists.
    if (!launcher.empty()) CreateShortcut(link, launcher, folder);
  }
  return true;
}

}  // namespace app
