#include "app/application-menu.h"

namespace app {

// Programs reach Windows' Start menu through their installers; the launcher deploys the desktop
// link alone, so there is nothing to add here.
void AddToApplicationMenu(const std::string&, const std::string&) {}

}  // namespace app
