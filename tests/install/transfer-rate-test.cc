// The download's figures for the player: the rate's smoothing and its start, what a resumed or
// restarted download counts, and the text at every size of rate and time left.
#include "install/transfer-rate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace install {
namespace {

using namespace std::chrono_literals;
using Clock = TransferRate::Clock;

const Clock::time_point kStart{};

// Samples every 200 ms, as the progress monitor takes them, of `perSecond` bytes a second from
// `base` on, over [from, to).
void Feed(TransferRate& rate, std::chrono::milliseconds from, std::chrono::milliseconds to, std::uint64_t base,
          std::uint64_t perSecond) {
  for (auto t = from; t < to; t += 200ms) {
    rate.Add(kStart + t, base + perSecond * static_cast<std::uint64_t>(t.count()) / 1000);
  }
}

TEST(TransferRate, NothingUntilTwoSecondsOfSamplesThenTheAverage) {
  TransferRate rate;
  Feed(rate, 0ms, 2000ms, 0, 1'000'000);
  EXPECT_EQ(rate.BytesPerSecond(), std::nullopt) << "1.8 s of samples";
  rate.Add(kStart + 2000ms, 2'000'000);
  ASSERT_TRUE(rate.BytesPerSecond().has_value());
  EXPECT_DOUBLE_EQ(*rate.BytesPerSecond(), 1'000'000);
}

// A burst of one poll moves the figure by a fraction of itself, and a change of pace shows in
// full only once the window has passed: the figure does not jump.
TEST(TransferRate, AveragesTheLastFiveSeconds) {
  TransferRate rate;
  Feed(rate, 0ms, 10'000ms, 0, 1'000'000);
  rate.Add(kStart + 10'000ms, 10'000'000 + 2'000'000);  // 2 MB more than the pace in one poll
  EXPECT_NEAR(*rate.BytesPerSecond(), 1'400'000, 1);
  // Twice the pace from 10 s on: halfway there after 2.5 s, all the way after 5 s.
  TransferRate change;
  Feed(change, 0ms, 10'000ms, 0, 1'000'000);
  for (auto t = 10'000ms; t <= 15'000ms; t += 200ms) {
    change.Add(kStart + t, 10'000'000 + 2'000'000 * static_cast<std::uint64_t>((t - 10'000ms).count()) / 1000);
    if (t == 12'600ms) {
      EXPECT_NEAR(*change.BytesPerSecond(), 1'520'000, 1);
    }
  }
  EXPECT_NEAR(*change.BytesPerSecond(), 2'000'000, 1);
}

// A download that continues 800 MB kept from before counts only what arrives now; one that
// starts over (its count goes back) waits two seconds again and counts from there.
TEST(TransferRate, CountsOnlyWhatThisTransferReceives) {
  TransferRate resumed;
  Feed(resumed, 0ms, 3000ms, 800'000'000, 500'000);
  EXPECT_DOUBLE_EQ(*resumed.BytesPerSecond(), 500'000);

  Feed(resumed, 3000ms, 5000ms, 0, 100'000);
  EXPECT_EQ(resumed.BytesPerSecond(), std::nullopt);
  resumed.Add(kStart + 5000ms, 500'000);
  EXPECT_DOUBLE_EQ(*resumed.BytesPerSecond(), 100'000);
}

TEST(TransferRate, AStalledDownloadFallsToZero) {
  TransferRate rate;
  Feed(rate, 0ms, 4000ms, 0, 1'000'000);
  for (auto t = 4000ms; t <= 9000ms; t += 200ms) rate.Add(kStart + t, 4'000'000);
  EXPECT_EQ(*rate.BytesPerSecond(), 0);
}

struct FiguresCase {
  std::optional<double> bytesPerSecond;
  std::optional<std::uint64_t> remaining;
  std::string text;
};

TEST(TransferFigures, Table) {
  const std::vector<FiguresCase> cases = {
      // No rate yet: nothing at all.
      {std::nullopt, 5'000'000, ""},
      // A rate of zero: a stalled download, with no time left to tell.
      {0.0, 5'000'000, "0 B/s"},
      // Units, figures and rounding at their edges.
      {999.4, 100, "999 B/s  剩余 1 秒"},
      {999.6, std::nullopt, "1.0 KB/s"},
      {12'345, std::nullopt, "12.3 KB/s"},
      {99'940, std::nullopt, "99.9 KB/s"},
      {99'960, std::nullopt, "100 KB/s"},
      {999'600, std::nullopt, "1.0 MB/s"},
      {12'300'000, std::nullopt, "12.3 MB/s"},
      {2'500'000'000, std::nullopt, "2.5 GB/s"},
      {5'000'000'000'000, std::nullopt, "5000 GB/s"},
      // Seconds, rounded up: a download is never "0 seconds" from its end.
      {1'000'000, 45'000'000, "1.0 MB/s  剩余 45 秒"},
      {1'000'000, 1, "1.0 MB/s  剩余 1 秒"},
      {1'000'000, 59'000'001, "1.0 MB/s  剩余 1 分 00 秒"},
      // Minutes and seconds; the example the player sees most.
      {12'300'000, 12'300'000ULL * 245, "12.3 MB/s  剩余 4 分 05 秒"},
      {1'000'000, 3'599'000'000, "1.0 MB/s  剩余 59 分 59 秒"},
      // Hours and minutes.
      {1'000'000, 3'600'000'000, "1.0 MB/s  剩余 1 小时 00 分"},
      {100'000, 100'000ULL * (2 * 3600 + 5 * 60 + 59), "100 KB/s  剩余 2 小时 05 分"},
      {1'000, 1'000ULL * 359'999, "1.0 KB/s  剩余 99 小时 59 分"},
      {1'000, 1'000ULL * 360'000, "1.0 KB/s  剩余 99+ 小时"},
      {0.5, 8'000'000'000, "1 B/s  剩余 99+ 小时"},
      // Unknown or nothing left: the rate alone.
      {12'300'000, std::nullopt, "12.3 MB/s"},
      {12'300'000, 0, "12.3 MB/s"},
  };
  for (const FiguresCase& c : cases) {
    EXPECT_EQ(FormatTransferFigures(c.bytesPerSecond, c.remaining), c.text)
        << (c.bytesPerSecond ? std::to_string(*c.bytesPerSecond) : "no rate") << " B/s, "
        << (c.remaining ? std::to_string(*c.remaining) : "unknown") << " bytes left";
  }
}

}  // namespace
}  // namespace install
