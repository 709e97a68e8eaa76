#include "install/retry-policy.h"

#include <gtest/gtest.h>

namespace {

using install::RetryWait;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RetryPolicy, WaitsGrowAndStayWithinTheirJitter) {
  const milliseconds base(1000);
  EXPECT_EQ(RetryWait(1, base, 0.0, std::nullopt), milliseconds(1000));
  EXPECT_EQ(RetryWait(2, base, 0.0, std::nullopt), milliseconds(2000));
  EXPECT_EQ(RetryWait(3, base, 0.0, std::nullopt), milliseconds(4000));
  EXPECT_EQ(RetryWait(1, base, -1.0, std::nullopt), milliseconds(750));
  EXPECT_EQ(RetryWait(3, base, 1.0, std::nullopt), milliseconds(5000));
}

TEST(RetryPolicy, RetryAfterIsHonouredUpToAMinute) {
  const milliseconds base(1000);
  EXPECT_EQ(RetryWait(1, base, 0.0, seconds(10)), milliseconds(10'000));
  EXPECT_EQ(RetryWait(1, base, 0.0, seconds(3600)), milliseconds(60'000));
  EXPECT_EQ(RetryWait(3, base, 0.0, seconds(1)), milliseconds(4000)) << "never shorter than the growing wait";
}

TEST(RetryPolicy, OnlyWhatAnotherTryMayMendIsTransient) {
  for (const CURLcode code : {CURLE_COULDNT_CONNECT, CURLE_PARTIAL_FILE, CURLE_OPERATION_TIMEDOUT, CURLE_RECV_ERROR,
                              CURLE_GOT_NOTHING, CURLE_SEND_ERROR, CURLE_COULDNT_RESOLVE_HOST}) {
    EXPECT_TRUE(install::IsTransientFailure(code)) << code;
  }
  for (const CURLcode code : {CURLE_WRITE_ERROR, CURLE_UNSUPPORTED_PROTOCOL, CURLE_TOO_MANY_REDIRECTS,
                              CURLE_PEER_FAILED_VERIFICATION, CURLE_HTTP_RETURNED_ERROR}) {
    EXPECT_FALSE(install::IsTransientFailure(code)) << code;
  }
  for (const long status : {408, 429, 500, 502, 503, 504}) EXPECT_TRUE(install::IsTransientStatus(status)) << status;
  for (const long status : {400, 401, 403, 404, 410, 416, 501, 505})
    EXPECT_FALSE(install::IsTransientStatus(status)) << status;
}

}  // namespace
