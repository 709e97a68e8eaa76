#include "platform/message-box.h"

#include <windows.h>

#include "platform/encoding.h"

namespace platform {

void ShowWarningBox(const std::string& text, const std::string& caption) {
  // The box runs its own modal loop, which keeps the launcher's other windows drawn.
  ::MessageBoxW(nullptr, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace platform
