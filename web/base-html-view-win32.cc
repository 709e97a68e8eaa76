#include "web/base-html-view.h"

#include <exdisp.h>
#include <oleidl.h>
#include <shellapi.h>

#include <cwchar>
#include <iterator>
#include <utility>

#include "platform/encoding.h"
#include "res/strings.h"
#include "util/cvlog/main-logger.h"
#include "web/app-login-dispatch-win32.h"
#include "web/app-login.h"
#include "web/browser-site-win32.h"
#include "web/com-call-win32.h"
#include "web/html-view-place.h"

namespace {

constexpr wchar_t kWindowClass[] = L"CvlHtmlView";
// The hidden view's place inside the main view, never shown.
constexpr RECT kPopupPlace{0, 0, 100, 200};
constexpr int kPopupViewId = 10000;
// Posted to the view's own window by AppLogin: ends the dialog once the page's call has returned.
constexpr UINT kEndDialogMessage = WM_APP + 1;

// The shell's "open" of the URL: the desktop's default browser shows it.
void OpenInDefaultBrowser(const std::string& url) {
  ::ShellExecuteW(nullptr, L"open", platform::Utf8ToWide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The view that `window` lies in (the control's windows are children of the view's), or null.
CBaseHtmlView* ViewHolding(HWND window) {
  wchar_t className[64];
  for (; window != nullptr; window = ::GetAncestor(window, GA_PARENT)) {
    if (::GetClassNameW(window, className, std::size(className)) > 0 && std::wcscmp(className, kWindowClass) == 0) {
      return reinterpret_cast<CBaseHtmlView*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    }
  }
  return nullptr;
}

// Every message the thread takes from its queue, before the loop that took it sees it. The
// dialog's loop would make Tab move the dialog's own focus and Enter press its default button:
// a key for the page goes to the control first, as in a browser's window, so that the player can
// move between the login fields and send the form from the keyboard. Esc stays the dialog's.
LRESULT CALLBACK KeysToThePage(int code, WPARAM removed, LPARAM data) {
  auto& message = *reinterpret_cast<MSG*>(data);
  if (code == HC_ACTION && removed == PM_REMOVE && message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST &&
      message.wParam != VK_ESCAPE) {
    if (CBaseHtmlView* view = ViewHolding(message.hwnd); view != nullptr && view->TranslateKey(message)) {
      message.message = WM_NULL;
    }
  }
  return ::CallNextHookEx(nullptr, code, removed, data);
}

}  // namespace

bool CBaseHtmlView::RegisterWindowClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = CBaseHtmlView::WindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kWindowClass;
  return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

CBaseHtmlView::CBaseHtmlView(StartValues values)
    : m_values(std::move(values)),
      m_pExternal(util::ComPtr<web::AppLoginDispatch>::adopt(
          new web::AppLoginDispatch([this](const std::string& text) { return AppLogin(text); }))) {}

CBaseHtmlView::~CBaseHtmlView() {
  if (m_hWnd != nullptr) ::DestroyWindow(m_hWnd);
  OnDestroy();
  m_pExternal->Detach();
  m_pExternal.reset();
}

bool CBaseHtmlView::CreateInDialog(IHtmlViewHost* parent) { return CreateInDialog(parent, web::AdviseBrowserEvents); }

bool CBaseHtmlView::CreateInDialog(IHtmlViewHost* parent, web::AdviseEvents advise) {
  m_pParentDlg = parent;
  m_advise = advise;
  m_szUrl = web::FormatStartUrl(res::StringTableEntry(res::IDS_LOGIN_URL), m_values.token, m_values.from);
  HWND placeholder = parent ? parent->GetDlgItem(web::kViewPlaceholderId) : nullptr;
  if (placeholder == nullptr || m_hWnd != nullptr) {
    LOG_MAIN("login page not shown: ", placeholder == nullptr ? "the dialog has no place for it" : "shown already");
    return false;
  }
  // The placeholder's place, which the host has scaled with its window.
  RECT rect{};
  ::GetWindowRect(placeholder, &rect);
  ::MapWindowPoints(nullptr, parent->ClientArea(), reinterpret_cast<POINT*>(&rect), 2);
  if (!CreateBrowserWindow(parent->ClientArea(), rect, web::kViewPlaceholderId, WS_CHILD | WS_VISIBLE)) {
    LOG_MAIN("login page not shown");
    return false;
  }
  // Only now: a view that cannot be made leaves the dialog as its template has it.
  ::DestroyWindow(placeholder);
  m_hKeyHook = ::SetWindowsHookExW(WH_GETMESSAGE, KeysToThePage, nullptr, ::GetCurrentThreadId());
  OnInitialUpdate();
  return true;
}

bool CBaseHtmlView::CreateBrowserWindow(HWND parent, const RECT& place, int id, DWORD style) {
  if (!RegisterWindowClass()) {
    const DWORD error = ::GetLastError();
    LOG_MAIN("web view: window class not registered, error ", error);
    return false;
  }
  m_hWnd = ::CreateWindowExW(0, kWindowClass, L"", style | WS_CLIPCHILDREN, place.left, place.top,
                             place.right - place.left, place.bottom - place.top, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  if (m_hWnd == nullptr) {
    const DWORD error = ::GetLastError();
    LOG_MAIN("web view: window not created, error ", error);
    return false;
  }
  ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_pSite = util::ComPtr<web::BrowserSite>::adopt(new web::BrowserSite(m_hWnd, m_pExternal.get()));
  // From here on the window's end (OnDestroy) lets go of whatever has been made.
  if (const HRESULT result = web::EmbedWebBrowser(m_pSite.get(), m_hWnd, m_pBrowser.put()); FAILED(result)) {
    LOG_MAIN("web view: the browser control cannot be made, error ", web::HresultText(result));
    ::DestroyWindow(m_hWnd);
    return false;
  }
  // Without its events the control would be left its own ways: a new window would open in a
  // browser outside the launcher whatever its scheme, and no finished page would be reported.
  // No view at all is the safe answer.
  m_pSink = util::ComPtr<web::BrowserEventSink>::adopt(new web::BrowserEventSink(this));
  if (const HRESULT result = m_advise(m_pBrowser.get(), m_pSink.get(), &m_dwSinkCookie); FAILED(result)) {
    LOG_MAIN("web view: the browser control's events cannot be connected, error ", web::HresultText(result));
    ::DestroyWindow(m_hWnd);
    return false;
  }
  return true;
}

LRESULT CALLBACK CBaseHtmlView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<CBaseHtmlView*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_DESTROY && view != nullptr) view->OnDestroy();
  if (message == kEndDialogMessage) {
    if (view != nullptr && view->m_pParentDlg != nullptr && !view->m_pParentDlg->DestroyWindow()) {
      const DWORD error = ::GetLastError();
      LOG_MAIN("AppLogin could not close the dialog, error ", error);
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void CBaseHtmlView::OnDestroy() {
  if (m_hKeyHook != nullptr) ::UnhookWindowsHookEx(m_hKeyHook);
  m_hKeyHook = nullptr;
  m_pPopupView.reset();
  if (m_hWnd != nullptr) ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
  m_hWnd = nullptr;
  // The control first, then its event sink, then its site.
  if (m_pBrowser) {
    if (m_dwSinkCookie != 0) web::UnadviseBrowserEvents(m_pBrowser.get(), m_dwSinkCookie);
    m_dwSinkCookie = 0;
    web::CloseWebBrowser(std::move(m_pBrowser));
  }
  if (m_pSink) {
    m_pSink->Detach();
    m_pSink.reset();
  }
  if (m_pSite) {
    m_pSite->Detach();
    m_pSite.reset();
  }
}

bool CBaseHtmlView::TranslateKey(MSG& message) {
  util::ComPtr<IOleInPlaceActiveObject> active;
  if (!m_pBrowser ||
      FAILED(m_pBrowser->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(active.put())))) {
    return false;
  }
  return active->TranslateAccelerator(&message) == S_OK;
}

IDocHostUIHandler* CBaseHtmlView::DocHostUIHandler() const { return m_pSite.get(); }

IDispatch* CBaseHtmlView::EventSink() const { return m_pSink.get(); }

void CBaseHtmlView::Navigate(const std::string& url) {
  if (!m_pBrowser) return;
  VARIANT address;
  ::VariantInit(&address);
  address.vt = VT_BSTR;
  address.bstrVal = ::SysAllocString(platform::Utf8ToWide(url).c_str());
  VARIANT none;
  ::VariantInit(&none);
  m_pBrowser->Navigate2(&address, &none, &none, &none, &none);
  ::VariantClear(&address);
}

IDispatch* CBaseHtmlView::OnNewWindow2() {
  if (!m_pPopupView && m_hWnd != nullptr) {
    auto popup = std::make_unique<CBaseHtmlView>(m_values);
    popup->m_bPopup = true;
    popup->m_advise = m_advise;
    // Never shown: it only turns navigations into browser starts.
    if (popup->CreateBrowserWindow(m_hWnd, kPopupPlace, kPopupViewId, WS_CHILD)) {
      m_pPopupView = std::move(popup);
    } else {
      LOG_MAIN("NewWindow refused: no hidden view");
    }
  }
  IDispatch* application = nullptr;
  if (m_pPopupView && FAILED(m_pPopupView->m_pBrowser->get_Application(&application))) application = nullptr;
  return application;
}

bool CBaseHtmlView::BeforeNavigate2(const std::string& url) {
  if (!m_bPopup) return true;
  web::HandNewWindowToBrowser(url, OpenInDefaultBrowser);
  return false;
}

bool CBaseHtmlView::AppLogin(const std::string& text) {
  if (m_bEndingDialog) {
    LOG_MAIN("AppLogin call refused, the dialog is closing");
    return false;
  }
  return m_appLogin.Run(text, m_values,
                        {.dialogHandle = m_pParentDlg ? m_pParentDlg->WindowHandle() : 0,
                         .startOver = [this] { Navigate(m_szUrl); },
                         .destroyDialog = [this] { return PostEndDialog(); }});
}

bool CBaseHtmlView::PostEndDialog() {
  // The page's call runs inside the control's Invoke: the dialog's end destroys the control,
  // which must not go under its own frames. The view's window takes the end from the queue once
  // the call has returned; until then a second call would start the client twice.
  if (m_pParentDlg == nullptr || m_hWnd == nullptr) return false;
  m_bEndingDialog = ::PostMessageW(m_hWnd, kEndDialogMessage, 0, 0) != FALSE;
  if (!m_bEndingDialog) {
    const DWORD error = ::GetLastError();
    LOG_MAIN("AppLogin could not close the dialog, error ", error);
  }
  return m_bEndingDialog;
}
