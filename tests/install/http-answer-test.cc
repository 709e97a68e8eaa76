/*
 * Checks how the install reads HTTP answers. Header lines fed one at a time must keep only the
 * last answer's headers after a redirect. Content-Range values must be taken only when well
 * formed, and Retry-After must be read as seconds or as a date measured from a given now.
 */
#include "install/http-answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using install::ParseRetryAfter;

TEST(HttpAnswer, ReadsTheHeadersOfTheLastAnswerOnly) {
  install::HttpAnswer answer;
  const std::vector<std::string> lines = {"HTTP/1.1 302 Found\r\n",
                                          "Location: /pkg\r\n",
                                          "ETag: \"redirect\"\r\n",
                                          "Retry-After: 5\r\n",
                                          "\r\n",
                                          "HTTP/1.1 206 Partial Content\r\n",
                                          "content-range: bytes 600-999/1000\r\n",
                                          "Content-Length: 400\r\n",
                                          "ETAG:  \"v1\" \r\n",
                                          "Last-Modified: Sat, 12 Dec 2026 10:00:00 GMT\r\n",
                                          "\r\n"};
  // The blank line ends the 302's headers, and the 206 status line after it starts the answer
  // over, so nothing set by the redirect carries into the final answer.
  for (const std::string& line : lines) install::TakeHeaderLine(answer, line, 0);
  EXPECT_EQ(answer.status, 206);
  EXPECT_TRUE(answer.headersEnded);
  // Header names match in any case and values are trimmed, so "ETAG:  \"v1\" " yields "\"v1\"".
  EXPECT_EQ(answer.etag, "\"v1\"");
  EXPECT_EQ(answer.contentLength, 400u);
  ASSERT_TRUE(answer.contentRange);
  EXPECT_EQ(answer.contentRange->first, 600u);
  EXPECT_EQ(answer.contentRange->total, 1000u);
  EXPECT_FALSE(answer.retryAfter) << "the redirect's Retry-After is not this answer's";
  EXPECT_EQ(answer.Validator(), "\"v1\"");
  answer.etag = "W/\"weak\"";
  EXPECT_EQ(answer.Validator(), "Sat, 12 Dec 2026 10:00:00 GMT") << "a weak ETag cannot stand in an If-Range";
}

TEST(HttpAnswer, TakesOnlyWellFormedRanges) {
  const struct {
    const char* value;
    bool valid;
  } kCases[] = {
      {"bytes 0-99/100", true},
      {"bytes 5-5/6", true},
      {"bytes 0-99/*", false},
      {"bytes */100", false},
      {"bytes 10-5/100", false},
      {"bytes 0-100/100", false},
      {"bytes -1-5/100", false},
      {"items 0-1/2", false},
      {"bytes 0-99/100x", false},
      {"bytes 0-99", false},
      {"bytes 99999999999999999999-1/2", false},
  };
  // Rejected: an unknown total, an end before the start or past the last byte (0-100 of 100),
  // negative or overflowing numbers, another unit, trailing text and a missing total.
  for (const auto& c : kCases) EXPECT_EQ(install::ParseContentRange(c.value).has_value(), c.valid) << c.value;
}

TEST(HttpAnswer, RetryAfterIsSecondsOrADate) {
  const std::time_t now = 1'800'000'000;  // 2027-01-15 08:00:00 UTC
  EXPECT_EQ(ParseRetryAfter("30", now), std::chrono::seconds(30));
  // With now at 08:00:00, a date at 08:00:45 gives 45 seconds; an earlier date gives zero, not a
  // negative wait.
  EXPECT_EQ(ParseRetryAfter("Fri, 15 Jan 2027 08:00:45 GMT", now), std::chrono::seconds(45));
  EXPECT_EQ(ParseRetryAfter("Fri, 15 Jan 2027 07:00:00 GMT", now), std::chrono::seconds(0)) << "a date gone by";
  EXPECT_FALSE(ParseRetryAfter("soon", now));
  EXPECT_FALSE(ParseRetryAfter("-5", now));
}

}  // namespace
