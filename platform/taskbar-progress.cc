/*
 * Keeps the single test observer behind a mutex; each backend's ShowTaskbarProgress hands it every
 * call first.
 */
#include "platform/taskbar-progress.h"

#include <mutex>

namespace platform {
namespace {

std::mutex g_observerMutex;
std::function<void(WindowId, const TaskbarProgress&)> g_observer;

}  // namespace

void ObserveTaskbarProgress(std::function<void(WindowId, const TaskbarProgress&)> observer) {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  g_observer = std::move(observer);
}

void detail::TellTaskbarObserver(WindowId window, const TaskbarProgress& progress) {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  // The observer runs under the lock, so an observer that calls ObserveTaskbarProgress would lock
  // the mutex again.
  if (g_observer) g_observer(window, progress);
}

}  // namespace platform
