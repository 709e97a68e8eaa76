#pragma once
// The system's own view of the local time zone, the three calls the local calendar
// (local-calendar.cc) is built on. Internal to platform/: each system's clock file defines them.
#include <cstdint>
#include <ctime>

namespace platform::zone_rules {

// The local wall clock at a moment.
std::tm Local(std::int64_t unixTime);

// Seconds the local wall clock is ahead of UTC at a moment.
long OffsetAt(std::int64_t unixTime);

// The moment the local day `day` (its date fields) begins, by the zone's rules; the day may be
// given out of range (the 32nd of a month) and is then normalised.
std::int64_t Midnight(std::tm day);

}  // namespace platform::zone_rules
