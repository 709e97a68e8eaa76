#pragma once
// The download's speed and the time it has left, for the player's eye: a rate that moves slowly
// enough to be read, and its text ("12.3 MB/s  剩余 4 分 05 秒"). No toolkit, no clock of its own:
// the caller hands in when each sample was taken.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace install {

class TransferRate {
 public:
  using Clock = std::chrono::steady_clock;

  // The rate is the average over the last `window`, and there is none before `settle` of samples
  // exist: the first seconds of a transfer (connecting, a server's burst) say little of its pace.
  explicit TransferRate(Clock::duration window = std::chrono::seconds(5),
                        Clock::duration settle = std::chrono::seconds(2));

  // `received`: the bytes this transfer has received so far. Only growth counts, so a download
  // that continues a kept part may count from any base; a count that goes back (the download
  // started over) starts the samples afresh.
  void Add(Clock::time_point at, std::uint64_t received);

  // Bytes per second, or nothing while the samples span less than `settle`.
  std::optional<double> BytesPerSecond() const;

 private:
  struct Sample {
    Clock::time_point at;
    std::uint64_t received;
  };
  Clock::duration window_;
  Clock::duration settle_;
  Clock::time_point first_{};
  std::deque<Sample> samples_;  // the newest last; the oldest at or just before the window's start
};

// "12.3 MB/s  剩余 4 分 05 秒" (UTF-8): the rate in B/s, KB/s, MB/s or GB/s (powers of 1000) with
// three figures at most, then, where the rate is above zero and `remaining` is known and above
// zero, the time left rounded up to the second: "剩余 45 秒", "剩余 4 分 05 秒" below an hour,
// "剩余 2 小时 05 分" from an hour on, "剩余 99+ 小时" beyond 99 hours. Nothing without a rate.
std::string FormatTransferFigures(std::optional<double> bytesPerSecond, std::optional<std::uint64_t> remaining);

}  // namespace install
