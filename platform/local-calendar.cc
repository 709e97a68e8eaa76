// The local calendar, the same on every system over its zone rules (zone-rules.h).
#include "platform/clock.h"
#include "platform/zone-rules.h"

namespace platform {
namespace {

using zone_rules::Local;
using zone_rules::Midnight;
using zone_rules::OffsetAt;

// First moment in (low, high] whose offset differs from the offset at low; high when none does.
// Days hold at most one change, so the offset is a step function over the range.
std::int64_t FirstChange(std::int64_t low, std::int64_t high) {
  const long before = OffsetAt(low);
  while (high - low > 1) {
    const std::int64_t mid = low + (high - low) / 2;
    if (OffsetAt(mid) == before) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return high;
}

}  // namespace

LocalTime ToLocalTime(std::int64_t unixTime) {
  const std::tm lt = Local(unixTime);
  return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec};
}

LocalDay LocalDayOf(std::int64_t unixTime) {
  const std::tm lt = Local(unixTime);
  std::tm next = lt;
  next.tm_mday += 1;
  LocalDay day{Midnight(lt), Midnight(next)};
  // A zone that skips or repeats midnight itself can make mktime pick a neighbouring instant;
  // the day must still hold the moment it was computed for.
  if (day.start > unixTime) day.start = unixTime;
  if (day.end <= unixTime) day.end = unixTime + 1;
  return day;
}

WallClockSpan WallClockSpanOf(std::int64_t unixTime) {
  const std::tm lt = Local(unixTime);
  const long offset = OffsetAt(unixTime);
  const LocalDay day = LocalDayOf(unixTime);
  WallClockSpan span;
  span.zero = unixTime - (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec);
  span.year = lt.tm_year + 1900;
  span.month = lt.tm_mon + 1;
  span.day = lt.tm_mday;
  span.begin = day.start;
  if (OffsetAt(day.start) != offset) span.begin = FirstChange(day.start, unixTime);
  span.end = day.end;
  if (OffsetAt(day.end - 1) != offset) span.end = FirstChange(unixTime, day.end - 1);
  return span;
}

}  // namespace platform
