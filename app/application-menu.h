#pragma once
// The launcher's place in the desktop's own list of programs, which deployment fills beside the
// desktop shortcut where the system keeps one for the user's programs.
#include <string>

namespace app {

// Adds the launcher's icon and then its menu entry, which names that icon, each only where
// nothing is at its path yet. A failure is logged and start-up goes on.
void AddToApplicationMenu(const std::string& launcher, const std::string& workingDirectory);

}  // namespace app
