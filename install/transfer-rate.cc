#include "install/transfer-rate.h"

#include <cmath>

namespace install {
namespace {

constexpr std::uint64_t kSecondsPerHour = 3600;
// Beyond this the hours say nothing more to the player than "a very long time".
constexpr std::uint64_t kLongestTimeShown = 99 * kSecondsPerHour + 59 * 60 + 59;

// Two digits, for the minutes and seconds after a larger unit.
std::string TwoDigits(std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Written from integers: the C library's number formatting follows the locale, which may put a
// comma where the player's system reads a point.
std::string FormatRate(double bytesPerSecond) {
  static constexpr const char* kUnits[] = {"B/s", "KB/s", "MB/s", "GB/s"};
  constexpr int kLastUnit = 3;
  double value = bytesPerSecond > 0 ? bytesPerSecond : 0;
  int unit = 0;
  // Tenths below 100 of a unit above bytes, whole numbers otherwise; the unit is chosen after the
  // rounding, so that 999.96 KB/s reads 1.0 MB/s and never 1000.0 KB/s.
  auto tenths = [&] {
    const long long t = std::llround(value * 10);
    return unit > 0 && t < 1000 ? t : std::llround(value) * 10;
  };
  while (unit < kLastUnit && tenths() >= 10000) {
    value /= 1000;
    ++unit;
  }
  const long long t = tenths();
  std::string text = std::to_string(t / 10);
  if (unit > 0 && t < 1000) text += "." + std::to_string(t % 10);
  return text + " " + kUnits[unit];
}

std::string FormatTimeLeft(double seconds) {
  if (seconds > static_cast<double>(kLongestTimeShown)) return "剩余 99+ 小时";
  const auto s = static_cast<std::uint64_t>(std::ceil(seconds));
  if (s < 60) return "剩余 " + std::to_string(s) + " 秒";
  if (s < kSecondsPerHour) return "剩余 " + std::to_string(s / 60) + " 分 " + TwoDigits(s % 60) + " 秒";
  return "剩余 " + std::to_string(s / kSecondsPerHour) + " 小时 " + TwoDigits(s % kSecondsPerHour / 60) + " 分";
}

}  // namespace

TransferRate::TransferRate(Clock::duration window, Clock::duration settle) : window_(window), settle_(settle) {}

void TransferRate::Add(Clock::time_point at, std::uint64_t received) {
  if (samples_.empty() || received < samples_.back().received || at < samples_.back().at) {
    samples_.clear();
    first_ = at;
  }
  samples_.push_back({at, received});
  // The oldest sample kept is the last one at or before the window's start, so that the average
  // always spans the whole window once there is one.
  while (samples_.size() > 2 && samples_[1].at <= at - window_) samples_.pop_front();
}

std::optional<double> TransferRate::BytesPerSecond() const {
  if (samples_.size() < 2 || samples_.back().at - first_ < settle_) return std::nullopt;
  const Sample& oldest = samples_.front();
  const Sample& newest = samples_.back();
  const std::chrono::duration<double> span = newest.at - oldest.at;
  if (span.count() <= 0) return std::nullopt;
  return static_cast<double>(newest.received - oldest.received) / span.count();
}

std::string FormatTransferFigures(std::optional<double> bytesPerSecond, std::optional<std::uint64_t> remaining) {
  if (!bytesPerSecond) return {};
  std::string text = FormatRate(*bytesPerSecond);
  if (*bytesPerSecond > 0 && remaining && *remaining > 0) {
    text += "  " + FormatTimeLeft(static_cast<double>(*remaining) / *bytesPerSecond);
  }
  return text;
}

}  // namespace install
