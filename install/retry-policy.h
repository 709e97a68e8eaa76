#pragma once
// Which failures of a package download are worth another try within the same run, and how long
// to wait before it. A hiccup of the network or the server should not cost the player a restart;
// a failure that another try cannot mend should reach the player at once.
#include <curl/curl.h>

#include <chrono>
#include <optional>

namespace install {

inline constexpr int kDownloadRetries = 3;
// A server's Retry-After is waited for up to this long, never longer.
inline constexpr std::chrono::seconds kLongestRetryAfter{60};

// A refused or reset connection, a stall or a time-out, a name not resolved (the network may be
// coming back).
bool IsTransientFailure(CURLcode code);
// 408, 429 and the 5xx statuses of a server or gateway in trouble.
bool IsTransientStatus(long status);

// The wait before retry `retry` (1 for the first): `base`, twice and four times as long, each
// moved by up to a quarter either way by `jitter` (from -1 to 1); at least the server's
// Retry-After, as far as kLongestRetryAfter.
std::chrono::milliseconds RetryWait(int retry, std::chrono::milliseconds base, double jitter,
                                    std::optional<std::chrono::seconds> retryAfter);

}  // namespace install
