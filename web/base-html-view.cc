// What the view does the same with either toolkit (base-html-view-gtk.cc, base-html-view-win32.cc).
#include "web/base-html-view.h"

#include "install/download-engine.h"

void CBaseHtmlView::OnInitialUpdate() { Navigate(m_szUrl); }

void CBaseHtmlView::OnDocumentComplete() {
  if (m_pParentDlg) m_pParentDlg->BringToFront();
  install::DownloadEngine::GetInstance().ReportEvent("web_load");
}
