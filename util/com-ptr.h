#pragma once
// Holds one reference to a reference-counted COM-style object: a Windows interface or a 7-Zip
// plug-in's. Needs of T only AddRef() and Release(), so it builds without windows.h.
// Move-only: a second reference is taken on purpose, with share().
#include <cstddef>
#include <utility>

namespace util {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): a null pointer is an empty one
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already holds (a new object's first, an out-parameter's).
  static ComPtr adopt(T* object) {
    ComPtr p;
    p.object_ = object;
    return p;
  }
  // Takes a reference of its own to `object`.
  static ComPtr share(T* object) {
    if (object != nullptr) object->AddRef();
    return adopt(object);
  }

  void reset() {
    if (T* object = std::exchange(object_, nullptr)) object->Release();
  }
  // Gives the held reference away to the caller.
  T* detach() { return std::exchange(object_, nullptr); }
  // For an out-parameter that hands back a reference: lets go of the one held, and the callee
  // fills the pointer.
  T** put() {
    reset();
    return &object_;
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace util
