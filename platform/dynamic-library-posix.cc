#include "platform/dynamic-library.h"

#include <dlfcn.h>

namespace platform {
namespace {

// dlopen and dlsym have no number of their own: Windows' stands in, with the loader's sentence.
void KeepLoaderError(int code, Error* error) {
  const char* why = ::dlerror();
  if (error != nullptr) *error = Error{ErrorKind::kOther, code, why != nullptr ? why : ErrorText(code)};
}

}  // namespace

bool DynamicLibrary::load(const std::string& path, Error* error) {
  unload();
  // RTLD_LOCAL keeps the plug-in's exports (SysAllocString, VariantClear, ...) from binding
  // anything loaded later. RTLD_DEEPBIND would also protect the plug-in from our symbols, but
  // AddressSanitizer refuses it; the project simply exports no such names.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) KeepLoaderError(kErrorModuleNotFound, error);
  return handle_ != nullptr;
}

void* DynamicLibrary::symbol(const char* name, Error* error) const {
  ::dlerror();  // an earlier failure's words must not stand for this one
  void* address = handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
  if (address == nullptr) KeepLoaderError(kErrorProcedureNotFound, error);
  return address;
}

void DynamicLibrary::unload() {
  if (handle_ != nullptr) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
}

}  // namespace platform
