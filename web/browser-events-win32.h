#pragma once
// The web browser control's events as the view handles them: a DWebBrowserEvents2 sink that the
// control calls through IDispatch::Invoke, with its arguments unpacked from their VARIANTs. The
// other events keep the control's own handling.
#include <windows.h>
#include <oaidl.h>

#include <string>

#include "web/dispatch-object-win32.h"

struct IWebBrowser2;

namespace web {

class BrowserEventHandler {
 public:
  // A document has finished loading: the top page or one of its frames.
  virtual void OnDocumentComplete() = 0;
  // The page asks for a new window: the browser object that is to take its page, with a reference
  // for the caller; null refuses the new window.
  virtual IDispatch* OnNewWindow2() = 0;
  // The control is about to load `url` (UTF-8): true lets it.
  virtual bool BeforeNavigate2(const std::string& url) = 0;

 protected:
  ~BrowserEventHandler() = default;
};

class BrowserEventSink final : public DispatchObject {
 public:
  // Starts with one reference, the creator's.
  explicit BrowserEventSink(BrowserEventHandler* handler);

  // The view is going: events that still arrive are ignored.
  void Detach() { handler_ = nullptr; }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argumentError) override;

 private:
  ~BrowserEventSink() override = default;
  HRESULT NewWindow2(DISPPARAMS& params);
  HRESULT BeforeNavigate2(DISPPARAMS& params);

  BrowserEventHandler* handler_;
};

// Connects `sink` to the control's DWebBrowserEvents2: the connection's cookie in `*cookie`, 0
// when it failed, and the system's answer.
HRESULT AdviseBrowserEvents(IWebBrowser2* browser, IDispatch* sink, DWORD* cookie);
// How a view connects its sink: AdviseBrowserEvents, or in tests a connection that fails.
using AdviseEvents = HRESULT (*)(IWebBrowser2* browser, IDispatch* sink, DWORD* cookie);
void UnadviseBrowserEvents(IWebBrowser2* browser, DWORD cookie);

}  // namespace web
