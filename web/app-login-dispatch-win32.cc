#include "web/app-login-dispatch-win32.h"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/encoding.h"
#include "util/cvlog/main-logger.h"
#include "web/com-call-win32.h"

namespace web {
namespace {

constexpr wchar_t kAppLoginName[] = L"AppLogin";

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The text in UTF-8, or nothing when it holds a NUL (the client's command line would end there)
// or a surrogate without its partner (no UTF-8 holds it, and a replacement would hand the client
// another login than the page's).
std::optional<std::string> ExactUtf8(std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\0') return std::nullopt;
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      return std::nullopt;
    }
  }
  return platform::WideToUtf8(text);
}

// The one argument as a text; a script passes strings by value, other hosts may by reference.
const BSTR* TextArgument(const VARIANT& argument) {
  if (argument.vt == VT_BSTR) return &argument.bstrVal;
  if (argument.vt == (VT_BSTR | VT_BYREF) && argument.pbstrVal != nullptr) return argument.pbstrVal;
  return nullptr;
}

}  // namespace

AppLoginDispatch::AppLoginDispatch(std::function<bool(const std::string&)> appLogin) : appLogin_(std::move(appLogin)) {}

HRESULT AppLoginDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (count == 0) return S_OK;
  if (names == nullptr || ids == nullptr) return E_POINTER;
  // The names after the first would be the method's named parameters, of which it has none.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (names[0] == nullptr || ::CompareStringOrdinal(names[0], -1, kAppLoginName, -1, TRUE) != CSTR_EQUAL) {
    return DISP_E_UNKNOWNNAME;
  }
  ids[0] = kAppLoginDispId;
  return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT AppLoginDispatch::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO*, UINT* argumentError) {
  return GuardedCall("AppLogin", [&]() -> HRESULT {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (id != kAppLoginDispId) return DISP_E_MEMBERNOTFOUND;
    if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr) return E_INVALIDARG;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (params->cArgs != 1 || params->rgvarg == nullptr) {
      LOG_MAIN("AppLogin call refused, arguments: ", params->cArgs);
      return DISP_E_BADPARAMCOUNT;
    }
    const BSTR* text = TextArgument(params->rgvarg[0]);
    if (text == nullptr) {
      LOG_MAIN("AppLogin call refused, argument type: ", params->rgvarg[0].vt);
      if (argumentError != nullptr) *argumentError = 0;
      return DISP_E_TYPEMISMATCH;
    }
    const std::optional<std::string> utf8 = ExactUtf8(std::wstring_view(*text, ::SysStringLen(*text)));
    if (!utf8) {
      LOG_MAIN("AppLogin call refused, text with a NUL or a lone surrogate");
      if (argumentError != nullptr) *argumentError = 0;
      return E_INVALIDARG;
    }
    // A copy: the call may end the view, and with it this object's link to it.
    const std::function<bool(const std::string&)> appLogin = appLogin_;
    if (!appLogin) return E_UNEXPECTED;
    const bool answer = appLogin(*utf8);
    if (result != nullptr) {
      ::VariantInit(result);
      result->vt = VT_BOOL;
      result->boolVal = answer ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return S_OK;
  });
}

}  // namespace web
