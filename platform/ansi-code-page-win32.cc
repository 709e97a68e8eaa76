#include "platform/ansi-code-page-win32.h"

#include <windows.h>

#include <algorithm>

#include "platform/encoding.h"

namespace platform {

std::optional<std::string> ToAnsiCodePage(std::string_view text) {
  if (text.empty()) return std::string();
  const std::wstring wide = platform::Utf8ToWide(text);
  const int units = static_cast<int>(wide.size());
  // No flags and no lossy-conversion report: a code page of UTF-8 (the system's UTF-8 option)
  // refuses both. Reading the bytes back tells every loss on every code page: a default
  // character or a best-fit look-alike reads back as another character.
  const int size = ::WideCharToMultiByte(CP_THREAD_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (::WideCharToMultiByte(CP_THREAD_ACP, 0, wide.data(), units, bytes.data(), size, nullptr, nullptr) != size) {
    return std::nullopt;
  }
  std::wstring back(wide.size() + 1, L'\0');
  back.resize(static_cast<std::size_t>(std::max(
      0, ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), size, back.data(), static_cast<int>(back.size())))));
  if (back != wide) return std::nullopt;
  return bytes;
}

}  // namespace platform
