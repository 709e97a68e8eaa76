/*
 * Holds one observer for the whole process, which the backends tell of each call for attention;
 * one mutex guards both replacing and calling it.
 */
#include "platform/attention.h"

#include <mutex>

namespace platform {
namespace {

std::mutex g_observerMutex;
std::function<void(WindowId, const std::string&)> g_observer;

}  // namespace

void ObserveAttention(std::function<void(WindowId, const std::string& text)> observer) {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  g_observer = std::move(observer);
}

void detail::TellAttentionObserver(WindowId window, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  // The observer runs with the lock held, so it must not call ObserveAttention itself.
  if (g_observer) g_observer(window, text);
}

}  // namespace platform
