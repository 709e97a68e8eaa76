#include "platform/ansi-code-page.h"

#include <windows.h>

#include "platform/encoding.h"

namespace platform {

std::optional<std::string> ToAnsiCodePage(std::string_view text) {
  if (text.empty()) return std::string();
  const std::wstring wide = Utf8ToWide(text);
  const int units = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  const int size = ::WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, nullptr, 0, nullptr, &lossy);
  if (size <= 0 || lossy) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (::WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), units, bytes.data(), size, nullptr, &lossy) !=
          size ||
      lossy) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace platform
