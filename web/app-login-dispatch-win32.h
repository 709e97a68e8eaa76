#pragma once
// The view's own automation object, which the page sees as window.external: one method,
// "AppLogin" (dispatch id 1), taking one text and answering a boolean. Everything a page can pass
// arrives here unchecked, so every call that is not one text the client could be given gets an
// error and reaches nothing behind it.
#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <string>

#include "web/dispatch-object-win32.h"

namespace web {

inline constexpr DISPID kAppLoginDispId = 1;

class AppLoginDispatch final : public DispatchObject {
 public:
  // `appLogin` gets the text in UTF-8 and gives the page's answer. The object starts with one
  // reference, the creator's.
  explicit AppLoginDispatch(std::function<bool(const std::string&)> appLogin);

  // The view is going: later calls get an error, whoever still holds the object.
  void Detach() { appLogin_ = nullptr; }

  // Names compare without regard to case, as the script engine may ask in any case.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argumentError) override;

 private:
  ~AppLoginDispatch() override = default;

  std::function<bool(const std::string&)> appLogin_;
};

}  // namespace web
