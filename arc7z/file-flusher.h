#pragma once
// Puts the files an extraction writes on the disk beside the extraction, not in its way: each
// finished file, still open, is handed over here and flushed and closed on a thread of its own
// while the next items are written. drain() then waits only for the last ones.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/error.h"
#include "platform/file.h"

namespace arc7z {

class FileFlusher {
 public:
  FileFlusher() = default;
  FileFlusher(const FileFlusher&) = delete;
  FileFlusher& operator=(const FileFlusher&) = delete;
  // Flushes what is still queued; a failure then has nobody to tell.
  ~FileFlusher();

  // Takes over the open `file` written at `path` (which names it in a failure's text). Waits while
  // kMaxQueued files are queued: each holds a descriptor open.
  void add(platform::File file, std::wstring path);

  // Waits until every file added so far is flushed and closed. False, with the first path and
  // failure since the last drain, when one could not be.
  bool drain(std::wstring& failedPath, platform::Error& failure);

 private:
  static constexpr std::size_t kMaxQueued = 64;
  void flushQueued();

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::pair<platform::File, std::wstring>> queued_;
  std::size_t inFlight_ = 0;  // taken off the queue, not yet closed
  bool stopping_ = false;
  bool failed_ = false;
  std::wstring failedPath_;
  platform::Error failure_;
  std::thread thread_;  // started by the first add()
};

}  // namespace arc7z
