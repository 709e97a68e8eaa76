#pragma once
// The login page in the main dialog, with the launch values it needs from the application object.
#include <memory>

class IHtmlViewHost;

namespace app {

// Puts the page into `host` in place of its placeholder; the dialog keeps the result for its life.
std::shared_ptr<void> CreateLoginPage(IHtmlViewHost& host);

}  // namespace app
