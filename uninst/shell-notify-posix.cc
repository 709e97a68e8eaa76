#include "uninst/shell-notify.h"

namespace uninst {

// Menus and file managers on these desktops watch their folders themselves.
void NotifyShellAssociationsChanged() {}

void NotifyShellFileDeleted(const std::string&) {}

}  // namespace uninst
