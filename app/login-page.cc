#include "app/login-page.h"

#include "app/krn-launch.h"
// The system's view (WebKitGTK, or the Windows web browser control) under the one class name.
#include CVL_HTML_VIEW_HEADER

std::shared_ptr<void> CreateLoginPage(IHtmlViewHost& host) {
  auto view = std::make_shared<CBaseHtmlView>(
      CBaseHtmlView::StartValues{theApp.m_strToken, theApp.m_strFrom, theApp.m_strGameDir, theApp.m_nWinId});
  view->CreateInDialog(&host);
  return view;
}
