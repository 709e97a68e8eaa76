#include "platform/held-files.h"

#include <algorithm>
#include <thread>

#include "platform/error.h"

namespace platform {

bool RetryWhileHeld(const std::function<bool()>& step, const HoldPatience& patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience.limit;
  auto pause = patience.firstPause;
  for (bool last = false;; pause = std::min(pause * 2, patience.longestPause)) {
    if (step()) return true;
    if (last || !IsHeldByAnotherProgram(LastSystemErrorCode())) return false;
    // The last try comes at the deadline, not a whole pause after it; a pause cut shorter than
    // the system's sleeps take would otherwise turn into a spin up to it.
    const auto now = std::chrono::steady_clock::now();
    last = now + pause >= deadline;
    std::this_thread::sleep_for(last ? deadline - now : std::chrono::steady_clock::duration(pause));
  }
}

}  // namespace platform
