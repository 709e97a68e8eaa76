#include <windows.h>

#include "platform/attention.h"

namespace platform {

bool CallForAttention(WindowId window, const std::string&, const std::string& text) {
  const auto own = reinterpret_cast<HWND>(window);
  if (!::IsWindow(own)) return false;
  if (!::IsIconic(own) && ::GetForegroundWindow() == own) return false;
  detail::TellAttentionObserver(window, text);
  // The button flashes until the player brings the window to the front, then stops by itself.
  FLASHWINFO flash{sizeof flash, own, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
  ::FlashWindowEx(&flash);
  return true;
}

}  // namespace platform
