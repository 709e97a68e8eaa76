#include "web/browser-events-win32.h"

#include <exdisp.h>
#include <exdispid.h>
#include <ocidl.h>

#include <string_view>

#include "platform/encoding.h"
#include "util/com-ptr.h"
#include "web/com-call-win32.h"

namespace web {
namespace {

// Arguments arrive last first: of `count`, the one at `position` from the front.
VARIANT& Argument(DISPPARAMS& params, UINT position) { return params.rgvarg[params.cArgs - 1 - position]; }

// The control hands references to its own VARIANTs; a caller may hand the values themselves.
const VARIANT& Dereferenced(const VARIANT& argument) {
  if (argument.vt == (VT_VARIANT | VT_BYREF) && argument.pvarVal != nullptr) return *argument.pvarVal;
  return argument;
}

VARIANT_BOOL* CancelFlag(VARIANT& argument) {
  return argument.vt == (VT_BOOL | VT_BYREF) ? argument.pboolVal : nullptr;
}

}  // namespace

BrowserEventSink::BrowserEventSink(BrowserEventHandler* handler)
    : DispatchObject(&DIID_DWebBrowserEvents2), handler_(handler) {}

HRESULT BrowserEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT BrowserEventSink::Invoke(DISPID id, REFIID riid, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (handler_ == nullptr) return S_OK;
  if (params == nullptr || (params->cArgs > 0 && params->rgvarg == nullptr)) return E_INVALIDARG;
  return GuardedCall("browser event", [&]() -> HRESULT {
    switch (id) {
      case DISPID_DOCUMENTCOMPLETE:
        // Which document finished does not matter: each one raises the dialog and is reported.
        if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
        handler_->OnDocumentComplete();
        return S_OK;
      case DISPID_NEWWINDOW2: return NewWindow2(*params);
      case DISPID_BEFORENAVIGATE2: return BeforeNavigate2(*params);
      default: return S_OK;
    }
  });
}

// (IDispatch** ppDisp, VARIANT_BOOL* Cancel)
HRESULT BrowserEventSink::NewWindow2(DISPPARAMS& params) {
  if (params.cArgs != 2) return DISP_E_BADPARAMCOUNT;
  VARIANT& target = Argument(params, 0);
  VARIANT_BOOL* cancel = CancelFlag(Argument(params, 1));
  if (target.vt != (VT_DISPATCH | VT_BYREF) || target.ppdispVal == nullptr || cancel == nullptr) {
    return DISP_E_TYPEMISMATCH;
  }
  // Refused until the handler has answered: the control ignores what the sink returns, and a
  // handler that fails would otherwise leave the new window to open in a browser outside the
  // launcher.
  *target.ppdispVal = nullptr;
  *cancel = VARIANT_TRUE;
  IDispatch* browser = handler_->OnNewWindow2();
  *target.ppdispVal = browser;
  *cancel = browser != nullptr ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

// (IDispatch* pDisp, VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
//  VARIANT* Headers, VARIANT_BOOL* Cancel)
HRESULT BrowserEventSink::BeforeNavigate2(DISPPARAMS& params) {
  if (params.cArgs != 7) return DISP_E_BADPARAMCOUNT;
  const VARIANT& url = Dereferenced(Argument(params, 1));
  VARIANT_BOOL* cancel = CancelFlag(Argument(params, 6));
  if (url.vt != VT_BSTR || cancel == nullptr) return DISP_E_TYPEMISMATCH;
  // Held until the handler lets it go, for the same reason: the hidden view must never load a page.
  *cancel = VARIANT_TRUE;
  const bool go =
      handler_->BeforeNavigate2(platform::WideToUtf8(std::wstring_view(url.bstrVal, ::SysStringLen(url.bstrVal))));
  *cancel = go ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT AdviseBrowserEvents(IWebBrowser2* browser, IDispatch* sink, DWORD* cookie) {
  *cookie = 0;
  // Let go of in the reverse order: the point before its container.
  util::ComPtr<IConnectionPointContainer> container;
  util::ComPtr<IConnectionPoint> point;
  HRESULT result = browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container.put()));
  if (SUCCEEDED(result)) result = container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.put());
  if (SUCCEEDED(result)) result = point->Advise(sink, cookie);
  if (FAILED(result)) *cookie = 0;
  return result;
}

void UnadviseBrowserEvents(IWebBrowser2* browser, DWORD cookie) {
  util::ComPtr<IConnectionPointContainer> container;
  util::ComPtr<IConnectionPoint> point;
  if (SUCCEEDED(browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container.put()))) &&
      SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.put()))) {
    point->Unadvise(cookie);
  }
}

}  // namespace web
