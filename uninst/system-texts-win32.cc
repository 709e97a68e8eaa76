#include "uninst/system-texts.h"

#include <optional>

#include "platform/ansi-code-page-win32.h"
#include "platform/desktop.h"
#include "uninst/delete-bat.h"

namespace uninst {

DeleteScript SystemDeleteScript() {
  // cmd.exe reads the batch in the ANSI code page. A desktop path that code page cannot hold
  // exactly would make the batch delete some other name, so it counts as unreadable and the
  // batch finds the desktop through the profile instead.
  std::optional<std::string> desktop = platform::ReadDesktopDirectory();
  if (desktop) desktop = platform::ToAnsiCodePage(*desktop);
  return {DeleteBatText(desktop), platform::FileAccess::kPlain};
}

const char kUsage[] =
    "Usage: uninst\n"
    "       uninst --help | --version\n"
    "\n"
    "Removes the Corvela installation from the current folder, without asking: deletes the\n"
    "launcher's uninstall key under HKEY_CURRENT_USER, writes .\\DeleteBat.bat and starts it\n"
    "hidden. After a moment the batch deletes .\\cvl\\, every file named cvl_qx.exe or uninst.exe\n"
    "in this folder and the folders below, the desktop shortcut Corvela.lnk, and itself. The\n"
    "game folder is left as it is. In a folder that holds neither cvl_qx.exe nor cvl\\ it\n"
    "deletes nothing.\n"
    "\n"
    "Options:\n"
    "  -h, --help   print this text and exit\n"
    "  --version    print the version and exit\n";

}  // namespace uninst
