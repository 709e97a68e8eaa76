/*
 * Decides how a request for the package is answered from its Range and If-Range headers, and
 * tracks which byte spans have gone out. AnswerRange turns one "bytes=" spec into a 200, 206 or
 * 416 answer. AsksForPart looks only at the header's last character. Coverage merges spans under
 * its mutex, so concurrent downloads can each report what they sent.
 */
#include "tools/demo/package-range.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace demo {
namespace {

// Accepts only a non-empty run of decimal digits that fits in 64 bits; "12x", "+5", " 5" or an
// overflowing value give nothing.
std::optional<std::uint64_t> Digits(std::string_view text) {
  std::uint64_t n = 0;
  const char* end = text.data() + text.size();
  if (text.empty()) return std::nullopt;
  const auto [at, error] = std::from_chars(text.data(), end, n);
  if (error != std::errc() || at != end) return std::nullopt;
  return n;
}

}  // namespace

RangeAnswer AnswerRange(std::string_view range, std::string_view if_range, std::string_view etag, std::uint64_t size) {
  // The whole file is bytes 0 to size-1; an empty package still answers 200, with first and last
  // both 0.
  const RangeAnswer whole{200, 0, size == 0 ? 0 : size - 1};
  constexpr std::string_view kUnit = "bytes=";
  // Several ranges, another unit or a range that does not parse: a server may send the whole file.
  if (range.substr(0, kUnit.size()) != kUnit || range.find(',') != std::string_view::npos) return whole;
  if (!if_range.empty() && if_range != etag) return whole;
  const std::string_view spec = range.substr(kUnit.size());
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const auto first = Digits(spec.substr(0, dash));
  const auto last = Digits(spec.substr(dash + 1));
  RangeAnswer part{206, 0, 0};
  // With size 1000, "bytes=-10" gives 990 to 999, and "bytes=-5000" is clamped to the whole 0 to
  // 999.
  if (!first) {  // the last n bytes
    if (!last) return whole;
    if (*last == 0 || size == 0) return {416};
    part.first = size - std::min(*last, size);
    part.last = size - 1;
    return part;
  }
  // A reversed "bytes=9-5" falls back to the whole file, while a start at or past the end, such as
  // "bytes=1000-" with size 1000, gets 416.
  if (last && *last < *first) return whole;
  if (*first >= size) return {416};
  part.first = *first;
  // An end past the file is clamped: "bytes=900-2000" with size 1000 sends 900 to 999.
  part.last = last ? std::min(*last, size - 1) : size - 1;
  return part;
}

// True for "bytes=0-31" and "bytes=-10", false for "bytes=32-" and for an absent header.
bool AsksForPart(std::string_view range) { return !range.empty() && range.back() != '-'; }

bool Coverage::Add(std::uint64_t first, std::uint64_t count) {
  std::lock_guard lock(mutex_);
  std::uint64_t start = first;
  std::uint64_t end = first + count;
  if (count > 0) {
    // Merge with every span that overlaps or touches [start, end).
    auto it = spans_.upper_bound(start);
    // With spans {[0,32)}, Add(32, 968) and size 1000: the span before start ends at 32 and
    // touches it, so both merge into [0,1000) and Add returns true.
    if (it != spans_.begin() && std::prev(it)->second >= start) --it;
    while (it != spans_.end() && it->first <= end) {
      start = std::min(start, it->first);
      end = std::max(end, it->second);
      it = spans_.erase(it);
    }
    spans_.emplace(start, end);
  }
  // A count of 0 changes nothing and only reports; complete means a single span that starts at 0
  // and reaches size_.
  return spans_.size() == 1 && spans_.begin()->first == 0 && spans_.begin()->second >= size_;
}

}  // namespace demo
