/*
 * Sorts download failures into those worth another try and works out the wait before each try. The
 * two classifiers answer from fixed lists of curl codes and HTTP statuses. RetryWait grows a base
 * wait per retry, spreads it by jitter, and lets a server's Retry-After lengthen it.
 */
#include "install/retry-policy.h"

#include <algorithm>

namespace install {

bool IsTransientFailure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return true;
    default: return false;
  }
}

bool IsTransientStatus(long status) {
  switch (status) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504: return true;
    default: return false;
  }
}

std::chrono::milliseconds RetryWait(int retry, std::chrono::milliseconds base, double jitter,
                                    std::optional<std::chrono::seconds> retryAfter) {
  // Retries 1, 2 and 3 give factors 1, 2 and 4. The exponent is clamped to 0..10, so retry 0 or
  // below counts as the first and the factor never passes 1024.
  const double growth = static_cast<double>(1 << std::clamp(retry - 1, 0, 10));
  const double spread = 1.0 + 0.25 * std::clamp(jitter, -1.0, 1.0);
  std::chrono::milliseconds wait(static_cast<long long>(static_cast<double>(base.count()) * growth * spread));
  // Retry-After only lengthens the wait: a server asking for 300 s is waited 60 s.
  if (retryAfter) wait = std::max<std::chrono::milliseconds>(wait, std::min(*retryAfter, kLongestRetryAfter));
  return wait;
}

}  // namespace install
