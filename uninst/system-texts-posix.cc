/*
 * Gives the POSIX delete script and the usage text. The script is built from the desktop folder as
 * ReadDesktopDirectory reports it and from the installed menu files. It is written executable so
 * that it can be started directly. The usage text names the files and folders that the script
 * deletes.
 */
#include "uninst/system-texts.h"

#include "platform/desktop.h"
#include "uninst/delete-script.h"

namespace uninst {

DeleteScript SystemDeleteScript() {
  return {DeleteScriptText(platform::ReadDesktopDirectory(), InstalledMenuFiles()), platform::FileAccess::kExecutable};
}

const char kUsage[] =
    "Usage: uninst\n"
    "       uninst --help | --version\n"
    "\n"
    "Removes the Corvela installation from the current folder, without asking: deletes the\n"
    "launcher's uninstall key from its settings store ($CVL_REGISTRY_DIR), writes ./DeleteBat.sh\n"
    "and starts it. After a moment the script deletes ./cvl/, every file named cvl_qx or uninst\n"
    "in this folder and the folders below, the desktop shortcut Corvela.desktop, the menu entry\n"
    "and the icons in $XDG_DATA_HOME (default ~/.local/share), and itself. The game folder is\n"
    "left as it is. In a folder that holds neither cvl_qx nor cvl/ it deletes nothing.\n"
    "\n"
    "Options:\n"
    "  -h, --help   print this text and exit\n"
    "  --version    print the version and exit\n";

}  // namespace uninst
