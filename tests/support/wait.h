#pragma once
// Waiting for a condition that another thread or process makes true.
#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// How long a test waits for an event before it counts as never coming. The test command runs on
// two cores shared with builds, fuzzers and clang-tidy, which can hold a step back for many
// seconds; the limit only ends a broken test, so it is generous, and it stays well inside CTest's
// limit per test and the Windows pass's limit per program.
inline constexpr std::chrono::milliseconds kEventLimit = std::chrono::seconds(60);

// Polls `done` every `step`; false when `limit` passed first.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kEventLimit,
                      std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace testing_support
