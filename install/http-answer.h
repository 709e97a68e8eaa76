#pragma once
// What a package transfer reads from the header lines of an HTTP answer: its status, the
// server's validator of the file, the part of the file the answer holds, and when the server asks
// to be tried again. Redirects are followed, so a transfer sees several answers; a status line
// begins the next one.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace install {

// "Content-Range: bytes first-last/total" of a 206 answer.
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t total = 0;
};

struct HttpAnswer {
  long status = 0;
  std::string etag;
  std::string lastModified;
  std::optional<std::uint64_t> contentLength;
  std::optional<ContentRange> contentRange;
  std::optional<std::chrono::seconds> retryAfter;
  bool acceptsByteRanges = false;  // "Accept-Ranges: bytes"
  bool headersEnded = false;

  // What tells one version of the file from another: a strong ETag, else Last-Modified (a weak
  // ETag cannot stand in an If-Range); empty when the server gives neither.
  std::string Validator() const;
};

// Takes one header line as libcurl hands it over, line end included; `now` dates a Retry-After.
void TakeHeaderLine(HttpAnswer& answer, std::string_view line, std::time_t now);

// A Content-Range value with a known total and first <= last < total; nothing otherwise.
std::optional<ContentRange> ParseContentRange(std::string_view value);

// A Retry-After of seconds or of an HTTP date (no less than 0 s from `now`); nothing when it is
// neither.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::time_t now);

}  // namespace install
