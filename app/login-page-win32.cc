#include "app/login-page.h"

// No web view on Windows yet: the dialog keeps its placeholder frame (control 1009) where the
// page goes.
std::shared_ptr<void> CreateLoginPage(IHtmlViewHost&) { return nullptr; }
