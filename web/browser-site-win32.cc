/*
 * Hosts the web browser control in the view's window. QueryInterface serves the client site,
 * in-place site, frame and document host UI handler from one object, so every interface shares one
 * reference count. EmbedWebBrowser hands the control this site, activates it in place over the
 * window's client rectangle and asks it for IWebBrowser2. CloseWebBrowser closes the control and
 * clears its site. After Detach, GetWindow fails, CanInPlaceActivate declines and GetExternal
 * answers S_FALSE.
 */
#include "web/browser-site-win32.h"

#include <exdisp.h>

namespace web {

BrowserSite::BrowserSite(HWND window, IDispatch* external)
    : window_(window), external_(util::ComPtr<IDispatch>::share(external)) {}

BrowserSite::~BrowserSite() { Detach(); }

void BrowserSite::Detach() {
  window_ = nullptr;
  external_.reset();
}

HRESULT BrowserSite::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  // IUnknown always yields the IOleClientSite pointer, so repeated queries for IUnknown compare
  // equal.
  if (riid == IID_IUnknown || riid == IID_IOleClientSite) {
    *object = static_cast<IOleClientSite*>(this);
  } else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) {
    *object = static_cast<IOleInPlaceSite*>(this);
  } else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame) {
    *object = static_cast<IOleInPlaceFrame*>(this);
  } else if (riid == IID_IDocHostUIHandler) {
    *object = static_cast<IDocHostUIHandler*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Each interface handed out carries a reference the caller must release.
  AddRef();
  return S_OK;
}

ULONG BrowserSite::Release() {
  const ULONG left = --refs_;
  // The destructor runs Detach, which drops the external object's reference.
  if (left == 0) delete this;
  return left;
}

HRESULT BrowserSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT BrowserSite::GetContainer(IOleContainer** container) {
  if (container != nullptr) *container = nullptr;
  return E_NOINTERFACE;
}

HRESULT BrowserSite::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = window_;
  // After Detach the handle written is null, and the failure tells the control there is no window.
  return window_ != nullptr ? S_OK : E_FAIL;
}

HRESULT BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                      LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr || info == nullptr) {
    return E_POINTER;
  }
  *frame = static_cast<IOleInPlaceFrame*>(this);
  // The frame is this same object, so the out-pointer takes its own reference for the control to
  // release.
  AddRef();
  *document = nullptr;
  ::GetClientRect(window_, position);
  *clip = *position;
  info->fMDIApp = FALSE;
  // The top-level window that holds the view acts as the frame window, with no accelerator table.
  info->hwndFrame = ::GetAncestor(window_, GA_ROOT);
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}

HRESULT BrowserSite::GetOptionKeyPath(LPOLESTR* key, DWORD) {
  if (key != nullptr) *key = nullptr;
  return S_FALSE;
}

HRESULT BrowserSite::GetDropTarget(IDropTarget*, IDropTarget** target) {
  if (target != nullptr) *target = nullptr;
  return E_NOTIMPL;
}

HRESULT BrowserSite::GetExternal(IDispatch** external) {
  if (external == nullptr) return E_POINTER;
  *external = util::ComPtr<IDispatch>::share(external_.get()).detach();
  // S_FALSE with a null pointer means the page has no window.external, as after Detach.
  return *external != nullptr ? S_OK : S_FALSE;
}

HRESULT BrowserSite::TranslateUrl(DWORD, LPWSTR, LPWSTR* translated) {
  if (translated != nullptr) *translated = nullptr;
  return S_FALSE;
}

HRESULT BrowserSite::FilterDataObject(IDataObject*, IDataObject** filtered) {
  if (filtered != nullptr) *filtered = nullptr;
  return S_FALSE;
}

HRESULT EmbedWebBrowser(BrowserSite* site, HWND window, IWebBrowser2** browser) {
  *browser = nullptr;
  util::ComPtr<IOleObject> object;
  HRESULT result = ::CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                      reinterpret_cast<void**>(object.put()));
  // This fails when the system has no browser control class to create.
  if (FAILED(result)) return result;
  RECT place{};
  ::GetClientRect(window, &place);
  IOleClientSite* clientSite = site;
  result = object->SetClientSite(clientSite);
  if (SUCCEEDED(result)) result = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, clientSite, 0, window, &place);
  if (SUCCEEDED(result)) result = object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(browser));
  // A failure after creation closes the control and clears its site, so the control is not left
  // holding the site.
  if (FAILED(result)) {
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    *browser = nullptr;
  }
  return result;
}

void CloseWebBrowser(util::ComPtr<IWebBrowser2> browser) {
  util::ComPtr<IOleObject> object;
  // Close comes before clearing the client site, the same order as the failure path of
  // EmbedWebBrowser.
  if (SUCCEEDED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(object.put())))) {
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    object.reset();
  }
  browser.reset();
}

}  // namespace web
