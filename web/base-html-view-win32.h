#pragma once
// The embedded login page on Windows: the system's web browser control, hosted through the
// launcher's own OLE container (web/browser-site-win32.h) in the dialog in place of its
// placeholder control. The page reaches the launcher only through window.external.AppLogin;
// every finished document (frames too) raises the dialog and reports "web_load"; a request for a
// new window goes to one hidden view that hands its http or https URL to the desktop's default
// browser and drops any other.
#include <windows.h>

#include <memory>
#include <string>

#include "web/browser-events-win32.h"
#include "web/html-view-actions.h"
#include "web/html-view-host-win32.h"

struct IDocHostUIHandler;
struct IWebBrowser2;

namespace web {
class AppLoginDispatch;
class BrowserSite;
class BrowserEventSink;
}  // namespace web

class CBaseHtmlView final : private web::BrowserEventHandler {
 public:
  using StartValues = web::PageStartValues;

  explicit CBaseHtmlView(StartValues values);
  ~CBaseHtmlView();
  CBaseHtmlView(const CBaseHtmlView&) = delete;
  CBaseHtmlView& operator=(const CBaseHtmlView&) = delete;

  // Replaces the host's placeholder with the view and loads the start URL. False, logged, with
  // the placeholder left and no page, when the host has no placeholder or the control cannot be
  // made or its events connected (`advise`, which tests replace by a failing one). Needs OLE on
  // this thread.
  bool CreateInDialog(IHtmlViewHost* parent, web::AdviseEvents advise = web::AdviseBrowserEvents);

  // The page's call: starts the game client with `text` (UTF-8) and ends the dialog once the call
  // has returned, refusing any call until then; or tells the player the game is still downloading
  // and starts the page over (web/html-view-actions.h).
  bool AppLogin(const std::string& text);

  const std::string& StartUrl() const { return m_szUrl; }
  // The view's window; null before CreateInDialog and once the dialog is gone.
  HWND GetSafeHwnd() const { return m_hWnd; }
  // Hands a key message for the page to the control, as a browser window gives it its keys;
  // true when the control took it (the message is then not for the loop that fetched it).
  bool TranslateKey(MSG& message);
  // The hidden view of new windows; null until the page first asks for one.
  CBaseHtmlView* PopupView() const { return m_pPopupView.get(); }

  // What the control calls the launcher through: the host's UI handler (GetExternal), the event
  // sink, and the control itself. Null while there is no control.
  IDocHostUIHandler* DocHostUIHandler() const;
  IDispatch* EventSink() const;
  IWebBrowser2* Browser() const { return m_pBrowser; }

 private:
  bool CreateBrowserWindow(HWND parent, const RECT& place, int id, DWORD style);
  void OnInitialUpdate();
  void Navigate(const std::string& url);
  void OnDocumentComplete() override;
  IDispatch* OnNewWindow2() override;
  bool BeforeNavigate2(const std::string& url) override;
  // The window is going: the control and the hidden view go with it.
  void OnDestroy();
  bool PostEndDialog();
  static bool RegisterWindowClass();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  StartValues m_values;
  std::string m_szUrl;
  IHtmlViewHost* m_pParentDlg = nullptr;
  bool m_bPopup = false;
  std::unique_ptr<CBaseHtmlView> m_pPopupView;
  web::AppLoginCalls m_appLogin;
  bool m_bEndingDialog = false;
  web::AdviseEvents m_advise = web::AdviseBrowserEvents;

  HWND m_hWnd = nullptr;
  HHOOK m_hKeyHook = nullptr;  // while the view is in a dialog: its keys go to the page first
  // The view's own automation object: it lives with the view, since a page may hold it longer
  // than the control lives.
  web::AppLoginDispatch* m_pExternal;
  web::BrowserSite* m_pSite = nullptr;
  web::BrowserEventSink* m_pSink = nullptr;
  IWebBrowser2* m_pBrowser = nullptr;
  DWORD m_dwSinkCookie = 0;
};
