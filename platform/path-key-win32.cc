#include "platform/path-key.h"

#include <windows.h>

#include "platform/encoding.h"

namespace platform {

// NTFS and FAT compare names through an upper-case table; the invariant locale's upper case is
// that mapping for the characters names use.
std::string PathKey(std::string_view path) {
  std::wstring wide = Utf8ToWide(path);
  if (wide.empty()) return std::string();
  std::wstring upper(wide.size(), L'\0');
  const int units = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                                    upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (units <= 0) return std::string(path);
  upper.resize(static_cast<std::size_t>(units));
  return WideToUtf8(upper);
}

}  // namespace platform
