/*
 * Turns the header lines that libcurl delivers into an HttpAnswer, one line per call, and parses
 * the two header values that need more than copying. Small helpers trim blanks, compare names
 * without regard to case and read whole decimal numbers. A malformed value therefore yields
 * nothing instead of a partial figure.
 */
#include "install/http-answer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace install {
namespace {

// Strips spaces, tabs and line ends from both sides; text that is all blanks becomes empty.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  // The lengths must match too: the four-iterator std::equal is false when one name is only a
  // prefix of the other.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// All of `text` as a decimal number, nothing else around it.
std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A sign, a blank, trailing text or a value beyond 64 bits gives nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string HttpAnswer::Validator() const {
  // An ETag that begins with "W/" is weak, so Last-Modified is used instead, which may be empty.
  if (!etag.empty() && etag.rfind("W/", 0) != 0) return etag;
  return lastModified;
}

void TakeHeaderLine(HttpAnswer& answer, std::string_view line, std::time_t now) {
  // A status line starts a new answer, so a redirect's headers never carry over. The status comes
  // from the four characters after the first blank: "HTTP/1.1 206 Partial" gives "206 ", trimmed
  // to 206, and unreadable text leaves 0.
  if (line.rfind("HTTP/", 0) == 0) {
    answer = HttpAnswer{};
    const std::size_t blank = line.find(' ');
    if (blank != std::string_view::npos) {
      answer.status = static_cast<long>(Number(Trimmed(line.substr(blank + 1, 4))).value_or(0));
    }
    return;
  }
  line = Trimmed(line);
  if (line.empty()) {
    answer.headersEnded = true;
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  // The name is not trimmed, so a blank before the colon makes it match no header.
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = Trimmed(line.substr(colon + 1));
  if (SameName(name, "ETag")) {
    answer.etag = value;
  } else if (SameName(name, "Last-Modified")) {
    answer.lastModified = value;
  } else if (SameName(name, "Content-Length")) {
    answer.contentLength = Number(value);
  } else if (SameName(name, "Content-Range")) {
    answer.contentRange = ParseContentRange(value);
  } else if (SameName(name, "Accept-Ranges")) {
    answer.acceptsByteRanges = SameName(value, "bytes");
  } else if (SameName(name, "Retry-After")) {
    answer.retryAfter = ParseRetryAfter(value, now);
  }
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  constexpr std::string_view kUnit = "bytes ";
  if (value.size() < kUnit.size() || !SameName(value.substr(0, kUnit.size()), kUnit)) return std::nullopt;
  value.remove_prefix(kUnit.size());
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const auto first = Number(value.substr(0, dash));
  const auto last = Number(value.substr(dash + 1, slash - dash - 1));
  const auto total = Number(value.substr(slash + 1));
  if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::time_t now) {
  if (const auto seconds = Number(value)) {
    // Far beyond any wait the caller takes; the bound only keeps the figure from overflowing.
    return std::chrono::seconds(std::min<std::uint64_t>(*seconds, 1u << 30));
  }
  const std::string date(value);
  // When the value is not a number, curl_getdate reads it as a date and returns -1 if it cannot; a
  // date already past gives 0 seconds.
  const std::time_t when = curl_getdate(date.c_str(), nullptr);
  if (when == -1) return std::nullopt;
  return std::chrono::seconds(std::max<std::time_t>(when - now, 0));
}

}  // namespace install
