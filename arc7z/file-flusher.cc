/*
 * A single worker thread, started by the first add(), takes files off the queue one at a time and
 * flushes and closes each outside the lock, so add() and drain() never wait on the disk. One
 * condition variable wakes every waiter on each change, and each wait rechecks its own predicate.
 */
#include "arc7z/file-flusher.h"

namespace arc7z {

FileFlusher::~FileFlusher() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void FileFlusher::add(platform::File file, std::wstring path) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return queued_.size() < kMaxQueued; });
  queued_.emplace_back(std::move(file), std::move(path));
  if (!thread_.joinable()) thread_ = std::thread([this] { flushQueued(); });
  hold.unlock();
  changed_.notify_all();
}

bool FileFlusher::drain(std::wstring& failedPath, platform::Error& failure) {
  std::unique_lock<std::mutex> hold(lock_);
  // inFlight_ covers the file the worker has popped but not yet closed, so an empty queue alone
  // does not end this wait.
  changed_.wait(hold, [&] { return queued_.empty() && inFlight_ == 0; });
  if (!std::exchange(failed_, false)) return true;
  failedPath = std::exchange(failedPath_, std::wstring());
  failure = std::exchange(failure_, platform::Error());
  return false;
}

void FileFlusher::flushQueued() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [&] { return !queued_.empty() || stopping_; });
    // The worker returns only once the queue is empty, so the destructor's stop still lets every
    // queued file be flushed before the join.
    if (queued_.empty()) return;
    auto [file, path] = std::move(queued_.front());
    queued_.pop_front();
    ++inFlight_;
    hold.unlock();
    changed_.notify_all();
    platform::Error error;
    // A write the system took in but could not store (a full disk on a network file system) is
    // reported by the flush or the close.
    const bool done = file.flushData(&error) && file.close(&error);
    hold.lock();
    --inFlight_;
    if (!done && !failed_) {
      failed_ = true;
      failure_ = error;
      failedPath_ = std::move(path);
    }
    changed_.notify_all();
  }
}

}  // namespace arc7z
