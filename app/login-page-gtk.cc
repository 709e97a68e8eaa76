/*
 * Builds the login view from the application object's launch values, puts it in the host and
 * returns it; nothing catches failures here.
 */
#include "app/login-page.h"

#include "app/krn-launch.h"
#include "web/base-html-view.h"

namespace app {

std::shared_ptr<void> CreateLoginPage(IHtmlViewHost& host) {
  auto view = std::make_shared<CBaseHtmlView>(
      CBaseHtmlView::StartValues{theApp.m_strToken, theApp.m_strFrom, theApp.m_strGameDir, theApp.m_nWinId});
  view->CreateInDialog(&host);
  // The view converts to shared_ptr<void> with its own deleter, so dropping the result destroys a
  // CBaseHtmlView.
  return view;
}

}  // namespace app
