/*
 * Keeps track, for one package body, of which bytes the stream from the start may write, which
 * spans other connections hold, and how far the body is written without a gap. The stream grows
 * its claim through StreamMayReach and returns its unwritten tail through StreamStopped. Other
 * connections take spans with Claim and return unfinished tails with GiveBack, and both the stream
 * and Claim use those returned spans before any new piece. Wrote folds finished spans into the
 * contiguous start.
 */
#include "install/body-plan.h"

#include <algorithm>
#include <iterator>

namespace install {

// A piece of 0 becomes 1, so every claim advances. With start 0, total 100 and piece 16,
// streamEnd_ and frontier_ both start at 16.
BodyPlan::BodyPlan(std::uint64_t start, std::uint64_t total, std::uint64_t piece)
    : total_(total),
      piece_(std::max<std::uint64_t>(piece, 1)),
      streamEnd_(std::min(total, start + piece_)),
      frontier_(streamEnd_),
      contiguous_(start) {}

std::uint64_t BodyPlan::StreamMayReach(std::uint64_t end) {
  // With streamEnd_ and frontier_ at 16 and end 40, the claim grows to 32, then to 48, and 40 is
  // returned. Once another connection has claimed past the stream, only a returned span that
  // begins exactly at streamEnd_ extends it.
  while (streamEnd_ < end) {
    // A piece given back right where the stream is goes on with it, without a request.
    const auto back = std::find_if(givenBack_.begin(), givenBack_.end(),
                                   [this](const ByteSpan& span) { return span.first == streamEnd_; });
    if (back != givenBack_.end()) {
      streamEnd_ = back->end;
      givenBack_.erase(back);
    } else if (streamEnd_ == frontier_ && streamEnd_ < total_) {
      streamEnd_ = frontier_ = std::min(total_, streamEnd_ + piece_);
    } else {
      break;
    }
  }
  return std::min(end, streamEnd_);
}

void BodyPlan::StreamStopped(std::uint64_t at) {
  // Only the part not yet written goes back, and Claim hands it out before any new piece.
  if (at < streamEnd_) GiveBack({at, streamEnd_});
  streamEnd_ = at;
}

std::optional<ByteSpan> BodyPlan::Claim(bool toTheEnd) {
  if (!givenBack_.empty()) {
    const auto lowest = std::min_element(givenBack_.begin(), givenBack_.end(),
                                         [](const ByteSpan& a, const ByteSpan& b) { return a.first < b.first; });
    const ByteSpan span = *lowest;
    givenBack_.erase(lowest);
    return span;
  }
  if (frontier_ >= total_) return std::nullopt;
  const ByteSpan span{frontier_, toTheEnd ? total_ : std::min(total_, frontier_ + piece_)};
  frontier_ = span.end;
  return span;
}

void BodyPlan::GiveBack(ByteSpan rest) {
  if (rest.first < rest.end) givenBack_.push_back(rest);
}

void BodyPlan::Wrote(std::uint64_t first, std::uint64_t end) {
  if (first >= end) return;
  // A span beyond the gap waits in written_ until the gap before it is filled.
  if (first > contiguous_) {
    // Joined with a neighbour written before, so that the map holds one entry per gap.
    auto next = written_.find(end);
    if (next != written_.end()) {
      end = next->second;
      written_.erase(next);
    }
    auto before = written_.lower_bound(first);
    if (before != written_.begin() && std::prev(before)->second == first) {
      std::prev(before)->second = end;
    } else {
      written_[first] = end;
    }
    return;
  }
  // With contiguous_ 0 and written_ holding {32->48}, writing [0,32) sets contiguous_ to 32, and
  // the loop then absorbs and erases the entry at 32, giving 48.
  contiguous_ = std::max(contiguous_, end);
  for (auto next = written_.begin(); next != written_.end() && next->first <= contiguous_;
       next = written_.erase(next)) {
    contiguous_ = std::max(contiguous_, next->second);
  }
}

}  // namespace install
