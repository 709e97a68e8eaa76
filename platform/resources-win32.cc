#include "platform/resources.h"

#include <windows.h>

#include <string>

namespace platform {

std::optional<std::span<const unsigned char>> FindEmbeddedResource(std::string_view type, int id, Error* error) {
  // The resources are linked into the executable from its resource script; a resource stays
  // loaded, and its bytes in place, for as long as the module is.
  const HMODULE module = ::GetModuleHandleW(nullptr);
  const std::wstring typeName(type.begin(), type.end());  // the type names are ASCII ("PNG", "DLL")
  const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), typeName.c_str());
  if (found == nullptr) return FailWithSystemError(std::nullopt, error);
  const DWORD size = ::SizeofResource(module, found);
  const HGLOBAL loaded = ::LoadResource(module, found);
  const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (bytes == nullptr) return FailWithSystemError(std::nullopt, error);
  return std::span<const unsigned char>(static_cast<const unsigned char*>(bytes), size);
}

}  // namespace platform
