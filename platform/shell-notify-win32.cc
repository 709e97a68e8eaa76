/*
 * Passes both notices to the shell through SHChangeNotify: an association change naming no item,
 * and a deletion by path.
 */
#include "platform/shell-notify.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/encoding.h"

namespace platform {

void NotifyShellAssociationsChanged() { ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

void NotifyShellFileDeleted(const std::string& path) {
  // SHCNF_PATHW takes the path as UTF-16, so the UTF-8 path is converted first.
  const std::wstring wide = platform::Utf8ToWide(path);
  ::SHChangeNotify(SHCNE_DELETE, SHCNF_PATHW, wide.c_str(), nullptr);
}

}  // namespace platform
