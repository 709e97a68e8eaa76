// The freedesktop menu: a desktop entry in the data home's applications folder and the icon it
// names in the hicolor theme, both watched by the desktop.
#include "app/application-menu.h"

#include <cerrno>
#include <filesystem>
#include <functional>

#include "app/deploy-files.h"
#include "platform/desktop.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/shortcut-posix.h"
#include "platform/shortcut.h"
#include "util/cvlog/main-logger.h"

namespace app {

namespace {

// Makes the missing folders on the way to `file`, each for its owner alone as the base-directory
// convention asks; folders that exist keep their permissions. The user's home is never made: a
// home that is not there (a service account's) gets no menu.
bool MakeFolders(const std::string& file, platform::Error* error) {
  // The paths are only taken apart here; the file system is asked through the platform's calls.
  namespace fs = std::filesystem;
  const fs::path home = fs::path(platform::HomeDirectory()).lexically_normal();
  const fs::path parent = fs::path(file).lexically_normal().parent_path();
  for (fs::path folder = parent; !platform::IsDirectory(folder.string()); folder = folder.parent_path()) {
    if (folder == home || folder == home.parent_path() || folder == folder.parent_path()) {
      *error = platform::SystemError(ENOENT);
      return false;
    }
  }
  return platform::MakeFolderChain(parent.string(), platform::FolderAccess::kOwnerOnly, error);
}

// Written whole, never over a file that is there.
void AddMenuFile(const std::string& path, const std::function<bool(platform::Error*)>& write, const char* what) {
  if (IsPathTaken(path)) return;
  platform::Error error;
  if (!MakeFolders(path, &error) || !write(&error)) LOG_MAIN(what, " not written:", path, ": ", error.message);
}

}  // namespace

void AddToApplicationMenu(const std::string& launcher, const std::string& workingDirectory) {
  for (const res::IconResource& icon : res::kIcons) {
    const std::string path = platform::IconPath(icon.pixels);
    AddMenuFile(
        path,
        [&](platform::Error* error) {
          return WriteResourceToFile(platform::Utf8ToWide(path), icon.id, L"ICON", error);
        },
        "icon");
  }
  if (launcher.empty()) return;
  const std::string entry = platform::MenuEntryPath();
  AddMenuFile(
      entry, [&](platform::Error* error) { return platform::CreateShortcut(entry, launcher, workingDirectory, error); },
      "menu entry");
}

}  // namespace app
