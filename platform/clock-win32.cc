#include <windows.h>

#include <ctime>
#include <mutex>

#include "platform/clock.h"
#include "platform/zone-rules.h"

namespace platform {
namespace {

// 1601-01-01 to 1970-01-01 in 100-ns ticks.
constexpr std::uint64_t kFileTimeOf1970 = 116444736000000000ULL;

// The C runtime's zone state (TZ, else the system's zone) is shared by its calendar calls.
std::mutex& ZoneLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::uint64_t SystemTimeAsFileTime() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

std::int64_t UnixTimeNow() {
  return static_cast<std::int64_t>((SystemTimeAsFileTime() - kFileTimeOf1970) / 10000000ULL);
}

namespace zone_rules {

std::tm Local(std::int64_t unixTime) {
  const __time64_t t = unixTime;
  std::tm out{};
  std::lock_guard<std::mutex> guard(ZoneLock());
  _localtime64_s(&out, &t);
  return out;
}

// The runtime's tm has no offset field: the local wall clock read as UTC gives it.
long OffsetAt(std::int64_t unixTime) {
  std::tm lt = Local(unixTime);
  return static_cast<long>(_mkgmtime64(&lt) - unixTime);
}

std::int64_t Midnight(std::tm day) {
  day.tm_hour = 0;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = -1;  // let the zone rules decide, the day may differ from the one given
  std::lock_guard<std::mutex> guard(ZoneLock());
  return static_cast<std::int64_t>(_mktime64(&day));
}

}  // namespace zone_rules
}  // namespace platform
