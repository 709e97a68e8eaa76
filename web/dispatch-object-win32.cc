/*
 * Gives the view's automation objects their shared reference counting, QueryInterface and empty
 * type information; each subclass adds GetIDsOfNames and Invoke.
 */
#include "web/dispatch-object-win32.h"

namespace web {

HRESULT DispatchObject::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  // A sink also answers for its event interface, so a connection point that queries for that IID
  // accepts it.
  if (riid == IID_IUnknown || riid == IID_IDispatch || (eventInterface_ != nullptr && riid == *eventInterface_)) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG DispatchObject::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT DispatchObject::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return DISP_E_BADINDEX;
}

}  // namespace web
