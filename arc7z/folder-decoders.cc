/*
 * Runs a pool of decode workers over a shared cursor into the folder list. Each worker (the
 * calling thread is decoder 0) takes the next folder under one mutex and adds its decoder memory
 * to the held total. It then decodes outside the lock, gives the memory back and wakes the waiting
 * workers. The first failure is kept and rethrown after all threads have joined.
 */
#include "arc7z/folder-decoders.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace arc7z {

void decodeFoldersAtOnce(const std::vector<PackedFolder>& folders, const DecodeLimits& limits, std::atomic<bool>& stop,
                         const std::function<void(unsigned decoder, const PackedFolder& folder)>& decode,
                         unsigned& mostAtOnce, const std::function<void()>& failed) {
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next = 0;
  UInt64 held = 0;
  unsigned running = 0;
  mostAtOnce = 0;
  std::exception_ptr failure;

  const auto work = [&](unsigned decoder) {
    for (;;) {
      const PackedFolder* folder = nullptr;
      {
        std::unique_lock<std::mutex> hold(lock);
        // Waits while the next folder would push the held total past the budget; running == 0 lets
        // a single folder exceed it. Example: with a budget of 1024 MiB and two 600 MiB folders,
        // the second waits until the first gives its 600 back.
        changed.wait(hold, [&] {
          return stop || next == folders.size() || running == 0 ||
                 held + folders[next].decoderMemory <= limits.memoryBudget;
        });
        if (stop || next == folders.size()) return;
        folder = &folders[next++];
        held += folder->decoderMemory;
        mostAtOnce = std::max(mostAtOnce, ++running);
      }
      try {
        decode(decoder, *folder);
      } catch (...) {
        bool first = false;
        {
          const std::lock_guard<std::mutex> hold(lock);
          // A decode that fails after the stop is one that heeded it.
          if (!stop) {
            failure = std::current_exception();
            first = true;
          }
          stop = true;
        }
        if (first && failed) failed();
      }
      {
        const std::lock_guard<std::mutex> hold(lock);
        held -= folder->decoderMemory;
        --running;
      }
      changed.notify_all();
    }
  };

  // No more threads than folders, and at least one. With 3 folders and 8 decoders, 3 work; the
  // loop starts at 1 because this thread is decoder 0.
  const unsigned count = static_cast<unsigned>(
      std::min<std::size_t>(std::max(1u, limits.decoders), std::max<std::size_t>(folders.size(), 1)));
  std::vector<std::thread> threads;
  threads.reserve(count - 1);
  for (unsigned decoder = 1; decoder < count; ++decoder) {
    try {
      threads.emplace_back(work, decoder);
    } catch (const std::system_error&) {  // no thread to be had: fewer decode at once
      break;
    }
  }
  work(0);
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace arc7z
