#include "web/base-html-view-win32.h"

#include <exdisp.h>
#include <oleidl.h>
#include <shellapi.h>

#include <cwchar>
#include <iterator>
#include <utility>

#include "install/download-engine.h"
#include "platform/encoding.h"
#include "res/strings.h"
#include "web/app-login-dispatch-win32.h"
#include "web/app-login.h"
#include "web/browser-site-win32.h"
#include "web/html-view-place.h"

namespace {

constexpr wchar_t kWindowClass[] = L"CvlHtmlView";
// The hidden view's place inside the main view, never shown.
constexpr RECT kPopupPlace{0, 0, 100, 200};
constexpr int kPopupViewId = 10000;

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
      m_pExternal(new web::AppLoginDispatch([this](const std::string& text) { return AppLogin(text); })) {}

CBaseHtmlView::~CBaseHtmlView() {
  if (m_hWnd != nullptr) ::DestroyWindow(m_hWnd);
  OnDestroy();
  m_pExternal->Detach();
  m_pExternal->Release();
}

bool CBaseHtmlView::CreateInDialog(IHtmlViewHost* parent) {
  m_pParentDlg = parent;
  m_szUrl = web::FormatStartUrl(res::StringTableEntry(res::IDS_LOGIN_URL), m_values.token, m_values.from);
  HWND placeholder = parent ? parent->GetDlgItem(web::kViewPlaceholderId) : nullptr;
  if (placeholder == nullptr || m_hWnd != nullptr) return false;
  // The placeholder's place, which the host has scaled with its window.
  RECT rect{};
  ::GetWindowRect(placeholder, &rect);
  ::MapWindowPoints(nullptr, parent->ClientArea(), reinterpret_cast<POINT*>(&rect), 2);
  ::DestroyWindow(placeholder);
  if (!CreateBrowserWindow(parent->ClientArea(), rect, web::kViewPlaceholderId, WS_CHILD | WS_VISIBLE)) return false;
  m_hKeyHook = ::SetWindowsHookExW(WH_GETMESSAGE, KeysToThePage, nullptr, ::GetCurrentThreadId());
  OnInitialUpdate();
  return true;
}

bool CBaseHtmlView::CreateBrowserWindow(HWND parent, const RECT& place, int id, DWORD style) {
  if (!RegisterWindowClass()) return false;
  m_hWnd = ::CreateWindowExW(0, kWindowClass, L"", style | WS_CLIPCHILDREN, place.left, place.top,
                             place.right - place.left, place.bottom - place.top, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  if (m_hWnd == nullptr) return false;
  ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_pSite = new web::BrowserSite(m_hWnd, m_pExternal);
  m_pBrowser = web::EmbedWebBrowser(m_pSite, m_hWnd);
  if (m_pBrowser == nullptr) {
    ::DestroyWindow(m_hWnd);
    return false;
  }
  m_pSink = new web::BrowserEventSink(this);
  m_dwSinkCookie = web::AdviseBrowserEvents(m_pBrowser, m_pSink);
  return true;
}

LRESULT CALLBACK CBaseHtmlView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    if (auto* view = reinterpret_cast<CBaseHtmlView*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) view->OnDestroy();
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void CBaseHtmlView::OnDestroy() {
  if (m_hKeyHook != nullptr) ::UnhookWindowsHookEx(m_hKeyHook);
  m_hKeyHook = nullptr;
  m_pPopupView.reset();
  if (m_hWnd != nullptr) ::SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
  m_hWnd = nullptr;
  if (m_pBrowser != nullptr) {
    if (m_dwSinkCookie != 0) web::UnadviseBrowserEvents(m_pBrowser, m_dwSinkCookie);
    m_dwSinkCookie = 0;
    web::CloseWebBrowser(m_pBrowser);
    m_pBrowser = nullptr;
  }
  if (m_pSink != nullptr) {
    m_pSink->Detach();
    m_pSink->Release();
    m_pSink = nullptr;
  }
  if (m_pSite != nullptr) {
    m_pSite->Detach();
    m_pSite->Release();
    m_pSite = nullptr;
  }
}

bool CBaseHtmlView::TranslateKey(MSG& message) {
  IOleInPlaceActiveObject* active = nullptr;
  if (m_pBrowser == nullptr ||
      FAILED(m_pBrowser->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active)))) {
    return false;
  }
  const bool taken = active->TranslateAccelerator(&message) == S_OK;
  active->Release();
  return taken;
}

IDocHostUIHandler* CBaseHtmlView::DocHostUIHandler() const { return m_pSite; }

IDispatch* CBaseHtmlView::EventSink() const { return m_pSink; }

void CBaseHtmlView::OnInitialUpdate() { Navigate(m_szUrl); }

void CBaseHtmlView::Navigate(const std::string& url) {
  if (m_pBrowser == nullptr) return;
  VARIANT address;
  ::VariantInit(&address);
  address.vt = VT_BSTR;
  address.bstrVal = ::SysAllocString(platform::Utf8ToWide(url).c_str());
  VARIANT none;
  ::VariantInit(&none);
  m_pBrowser->Navigate2(&address, &none, &none, &none, &none);
  ::VariantClear(&address);
}

void CBaseHtmlView::OnDocumentComplete() {
  if (m_pParentDlg) m_pParentDlg->BringToFront();
  DownloadEngine::GetInstance().ReportEvent("web_load");
}

IDispatch* CBaseHtmlView::OnNewWindow2() {
  if (!m_pPopupView && m_hWnd != nullptr) {
    auto popup = std::make_unique<CBaseHtmlView>(m_values);
    popup->m_bPopup = true;
    // Never shown: it only turns navigations into browser starts.
    if (popup->CreateBrowserWindow(m_hWnd, kPopupPlace, kPopupViewId, WS_CHILD)) m_pPopupView = std::move(popup);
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
  return m_appLogin.Run(text, m_values,
                        {.dialogHandle = m_pParentDlg ? m_pParentDlg->WindowHandle() : 0,
                         .startOver = [this] { Navigate(m_szUrl); },
                         .destroyDialog = [this] { return m_pParentDlg && m_pParentDlg->DestroyWindow(); }});
}
