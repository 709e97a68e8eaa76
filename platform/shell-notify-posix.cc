#include "platform/shell-notify.h"

namespace platform {

// Menus and file managers on these desktops watch their folders themselves.
void NotifyShellAssociationsChanged() {}

void NotifyShellFileDeleted(const std::string&) {}

}  // namespace platform
