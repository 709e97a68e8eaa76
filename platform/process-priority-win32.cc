#include "platform/process-priority.h"

#include <windows.h>

namespace platform {

void RaiseToHighestPriority() {
  // Without the privilege for the real-time class the system grants the high class instead.
  ::SetPriorityClass(::GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
  ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

}  // namespace platform
