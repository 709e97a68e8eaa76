#pragma once
// The launcher's progress where the desktop shows it outside the window: the taskbar button on
// Windows, the launcher entry of the menu entry on Linux (docks and task managers draw it). It
// shows the share of the install done, the install's failure, or nothing.
#include <functional>

#include "platform/top-level-window.h"

namespace platform {

struct TaskbarProgress {
  enum class Mark { kNone, kProgress, kError };
  Mark mark = Mark::kNone;
  int permille = 0;  // the share done, 0 to 1000; kError keeps the share at which it failed
  bool operator==(const TaskbarProgress&) const = default;
};

// Shows `progress` for `window` (on Linux the entry is the launcher's whatever the window). GUI
// thread. Returns at once and changes nothing where the desktop has no taskbar, no session bus or
// nothing that draws the entry: the window shows the progress anyway.
void ShowTaskbarProgress(WindowId window, const TaskbarProgress& progress);

// For tests where no taskbar can be looked at (Wine draws none): `observer` sees every call of
// ShowTaskbarProgress before the system does. An empty one stops it.
void ObserveTaskbarProgress(std::function<void(WindowId, const TaskbarProgress&)> observer);

namespace detail {
// The backends' side of ObserveTaskbarProgress.
void TellTaskbarObserver(WindowId window, const TaskbarProgress& progress);
}  // namespace detail

}  // namespace platform
