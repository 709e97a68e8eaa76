#pragma once
// The system's way to call the player to the launcher's window when something awaits them there:
// the taskbar button flashes (Windows) or the window carries the urgency hint (Linux), and on
// Linux a desktop notification says why, where a notification service runs.
#include <functional>
#include <string>

#include "platform/top-level-window.h"

namespace platform {

// Calls the player to `window` unless it is in front already (shown, not minimized and active);
// true when it called. `title` and `text` are the notification's (Windows shows none: the
// window's own box or status line says it). GUI thread; never blocks, and a desktop without a
// session bus or notification service only loses the notification.
bool CallForAttention(WindowId window, const std::string& title, const std::string& text);

// For tests where the flashing cannot be seen (Wine): `observer` sees each call that calls the
// player, with its text. An empty one stops it.
void ObserveAttention(std::function<void(WindowId, const std::string& text)> observer);

namespace detail {
// The backends' side of ObserveAttention.
void TellAttentionObserver(WindowId window, const std::string& text);
}  // namespace detail

}  // namespace platform
