#pragma once
// Loading a shared library at run time. Failures carry Windows' error numbers, which callers
// print and map: on Windows the loader's own, elsewhere (where the loader has none) Windows' number
// for a module not found or a procedure not found.
#include <span>
#include <string>

#include "platform/error.h"

namespace platform {

inline constexpr int kErrorModuleNotFound = 126;
inline constexpr int kErrorProcedureNotFound = 127;

// Makes every system library the process loads from now on come from the system's own folder,
// never from the program's folder or the current one, where anyone who can write there could
// plant one. Called first thing in a program's entry point. On Windows the libraries the program
// imports and that are not KnownDLLs are delay-loaded, from System32 only, for the same reason.
// Elsewhere the loader never looks into the program's folder: nothing to do.
void LoadSystemLibrariesFromSystemFolderOnly();

class DynamicLibrary {
 public:
  // What loadIfHolds found.
  enum class Check { kLoaded, kDiffers, kFailed };

  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary() { unload(); }

  // Loads the library (UTF-8 path; a bare name is a system library, which on Windows comes from
  // System32 only) with its symbols kept local, and on Windows its own imports from System32 only. False on failure,
  // with `*error` holding the failure's number (kErrorModuleNotFound where the loader gives none) and the loader's
  // words (the system's text for that number on Windows, the loader's own sentence, which names the file, elsewhere).
  bool load(const std::string& path, Error* error = nullptr);
  // Loads the library at `path` only when the file holds exactly `expected`, and loads the very
  // file it compared: on Linux through the descriptor it read, on Windows while its handle keeps
  // anyone from writing, renaming or deleting the file. kDiffers, with nothing loaded, when the
  // file holds anything else, is no plain file or cannot be read (missing); kFailed, with `*error`
  // as load() fills it, when the matching file does not load.
  Check loadIfHolds(const std::string& path, std::span<const unsigned char> expected, Error* error = nullptr);
  // The address of an exported symbol, or nullptr with `*error` holding kErrorProcedureNotFound.
  void* symbol(const char* name, Error* error = nullptr) const;
  void unload();

 private:
  void* handle_ = nullptr;
};

}  // namespace platform
