#include "app/login-page.h"

#include <exception>

#include "app/krn-launch.h"
#include "util/cvlog/main-logger.h"
#include "web/base-html-view.h"

namespace app {

std::shared_ptr<void> CreateLoginPage(IHtmlViewHost& host) {
  // Runs inside the dialog's start, under the system's dialog frames, which no exception may
  // cross: a page that cannot be made leaves the dialog and the install without it.
  try {
    auto view = std::make_shared<CBaseHtmlView>(
        CBaseHtmlView::StartValues{theApp.m_strToken, theApp.m_strFrom, theApp.m_strGameDir, theApp.m_nWinId});
    view->CreateInDialog(&host);
    return view;
  } catch (const std::exception& exception) {
    LOG_MAIN("login page not shown: ", exception.what());
  }
  return nullptr;
}

}  // namespace app
