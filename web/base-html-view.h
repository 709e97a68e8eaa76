#pragma once
// The embedded login page, one contract for every toolkit: the view takes the place of the host's
// placeholder control (web/html-view-place.h) and loads the start URL. The page reaches the
// launcher only through `window.external.AppLogin`; every finished document (frames too) raises
// the dialog and reports "web_load"; a request for a new window goes to one hidden view that hands
// its http or https URL to the desktop's default browser and drops any other.
//
// base-html-view-gtk.cc carries it out with WebKitGTK, base-html-view-win32.cc with the system's
// web browser control in the launcher's own OLE container (web/browser-site-win32.h). What only
// one of them has is in its section at the end of the class.
#include <memory>
#include <string>

#include "web/html-view-actions.h"
#include "web/html-view-host.h"

#if defined(_WIN32)
#include <windows.h>

#include "util/com-ptr.h"
#include "web/browser-events-win32.h"

struct IDocHostUIHandler;
struct IWebBrowser2;

namespace web {
class AppLoginDispatch;
class BrowserSite;
class BrowserEventSink;
}  // namespace web
#else
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
#endif

class CBaseHtmlView final
#if defined(_WIN32)
    : private web::BrowserEventHandler
#endif
{
 public:
  using StartValues = web::PageStartValues;

  explicit CBaseHtmlView(StartValues values);
  ~CBaseHtmlView();
  CBaseHtmlView(const CBaseHtmlView&) = delete;
  CBaseHtmlView& operator=(const CBaseHtmlView&) = delete;

  // Replaces the host's placeholder with the view and loads the start URL. False, with the
  // placeholder left and no page, when the host has no placeholder, the view is in a dialog
  // already, or the toolkit cannot make it.
  bool CreateInDialog(IHtmlViewHost* parent);

  // The page's call: starts the game client with `text` (UTF-8) and ends the dialog, or tells the
  // player the game is still downloading and starts the page over (web/html-view-actions.h). The
  // page's answer; false at once, doing nothing, while an earlier call is still in progress or the
  // dialog is ending.
  bool AppLogin(const std::string& text);

  const std::string& StartUrl() const { return m_szUrl; }
  // The hidden view of new windows; null until the page first asks for one and once the dialog
  // is gone.
  CBaseHtmlView* PopupView() const { return m_pPopupView.get(); }

 private:
  void OnInitialUpdate();
  void Navigate(const std::string& url);
  // A document (the page or a frame) has finished loading. On Windows this and BeforeNavigate2
  // answer the control's events (web::BrowserEventHandler).
  void OnDocumentComplete();
  // True when the navigation is to go ahead; the hidden view lets none through.
  bool BeforeNavigate2(const std::string& url);

  StartValues m_values;
  std::string m_szUrl;
  IHtmlViewHost* m_pParentDlg = nullptr;
  bool m_bPopup = false;
  web::AppLoginCalls m_appLogin;
  std::unique_ptr<CBaseHtmlView> m_pPopupView;

#if defined(_WIN32)
  // ---- Windows: the browser control ----
 public:
  // CreateInDialog with the way the control's events are connected, which tests replace by a
  // failing one; a view whose events cannot be connected is not made. Logs why it made none.
  // Needs OLE on this thread.
  bool CreateInDialog(IHtmlViewHost* parent, web::AdviseEvents advise);

  // The view's window; null before CreateInDialog and once the dialog is gone.
  HWND GetSafeHwnd() const { return m_hWnd; }
  // Hands a key message for the page to the control, as a browser window gives it its keys;
  // true when the control took it (the message is then not for the loop that fetched it).
  bool TranslateKey(MSG& message);

  // What the control calls the launcher through: the host's UI handler (GetExternal), the event
  // sink, and the control itself. Null while there is no control.
  IDocHostUIHandler* DocHostUIHandler() const;
  IDispatch* EventSink() const;
  IWebBrowser2* Browser() const { return m_pBrowser.get(); }

 private:
  bool CreateBrowserWindow(HWND parent, const RECT& place, int id, DWORD style);
  IDispatch* OnNewWindow2() override;
  // The window is going: the control and the hidden view go with it.
  void OnDestroy();
  bool PostEndDialog();
  static bool RegisterWindowClass();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  bool m_bEndingDialog = false;
  web::AdviseEvents m_advise = web::AdviseBrowserEvents;
  HWND m_hWnd = nullptr;
  HHOOK m_hKeyHook = nullptr;  // while the view is in a dialog: its keys go to the page first
  // OnDestroy and the destructor let go of these one by one, in the order the control needs;
  // the members' own destruction finds them empty.
  // The view's own automation object: it lives with the view, since a page may hold it longer
  // than the control lives.
  util::ComPtr<web::AppLoginDispatch> m_pExternal;
  util::ComPtr<web::BrowserSite> m_pSite;
  util::ComPtr<web::BrowserEventSink> m_pSink;
  util::ComPtr<IWebBrowser2> m_pBrowser;
  DWORD m_dwSinkCookie = 0;
#else
  // ---- GTK: the WebKit widget ----
 public:
  // The view's widget; null before CreateInDialog and after the dialog is gone.
  WebKitWebView* WebView() const { return m_pWebView; }

 private:
  // Answers WebKit's "create": the one hidden view that receives every new-window request.
  WebKitWebView* OnNewWindow2();
  void CreatePopupWindow(WebKitWebView* relatedView);
  void ForgetWidgets();

  WebKitWebView* m_pWebView = nullptr;
  WebKitUserContentManager* m_pContent = nullptr;

  friend struct HtmlViewSignals;
#endif
};
