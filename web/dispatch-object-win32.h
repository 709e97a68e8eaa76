#pragma once
// What every automation object of the view answers alike: its reference count (it deletes itself
// when the last reference goes), no type information, and QueryInterface for IUnknown, IDispatch
// and, for an event sink, the event interface it stands for. Each object adds its names and Invoke.
#include <windows.h>
#include <oaidl.h>

namespace web {

class DispatchObject : public IDispatch {
 public:
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;

 protected:
  // Starts with one reference, the creator's. `eventInterface` is the dispinterface a sink
  // implements through Invoke, or null.
  explicit DispatchObject(const IID* eventInterface = nullptr) : eventInterface_(eventInterface) {}
  virtual ~DispatchObject() = default;

 private:
  const IID* eventInterface_;
  ULONG refs_ = 1;
};

}  // namespace web
