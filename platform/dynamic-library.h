#pragma once
// Loading a shared library at run time. Failures carry Windows' error numbers, which callers
// print and map: on Windows the loader's own, elsewhere (where the loader has none) Windows' number
// for a module not found or a procedure not found.
#include <string>

#include "platform/error.h"

namespace platform {

inline constexpr int kErrorModuleNotFound = 126;
inline constexpr int kErrorProcedureNotFound = 127;

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary() { unload(); }

  // Loads the library (UTF-8 path) with its symbols kept local. False on failure, with `*error`
  // holding the failure's number (kErrorModuleNotFound where the loader gives none) and the
  // loader's words (the system's text for that number on Windows, the loader's own sentence, which
  // names the file, elsewhere).
  bool load(const std::string& path, Error* error = nullptr);
  // The address of an exported symbol, or nullptr with `*error` holding kErrorProcedureNotFound.
  void* symbol(const char* name, Error* error = nullptr) const;
  void unload();

 private:
  void* handle_ = nullptr;
};

}  // namespace platform
