#pragma once
// Work that meets a named pipe where it expects a file, run with a deadline: code that opens the
// pipe as a file waits for the other end without end, and a test of it must end all the same.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "support/wait.h"

namespace pipe_deadline {

// Whether a named pipe is at `path` (not a link to one).
inline bool IsPipe(const std::filesystem::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Runs `work` on a thread of its own; false when it is still running after `limit`. Work stuck on
// one of `pipes` is then let go, each pipe opened at both ends for a moment until the work ends,
// so that the test can report the hang and go on (a write to a pipe left without a reader then
// fails instead of ending the program).
inline bool EndsWithin(const std::function<void()>& work, std::chrono::milliseconds limit,
                       const std::vector<std::filesystem::path>& pipes) {
  std::atomic<bool> done{false};
  std::thread runner([&] {
    work();
    done = true;
  });
  const bool ended = testing_support::WaitUntil([&] { return done.load(); }, limit);
  if (!ended) ::signal(SIGPIPE, SIG_IGN);
  while (!done) {
    for (const auto& pipe : pipes) {
      const int fd = IsPipe(pipe) ? ::open(pipe.c_str(), O_RDWR | O_NONBLOCK) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (fd >= 0) ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  runner.join();
  return ended;
}

}  // namespace pipe_deadline
