#pragma once
// Which bytes of a package body each connection fetches, and how much of it has arrived whole
// from its start. The body's first connection streams from the start and claims the bytes ahead
// of it a piece at a time, so that a connection added later can take the next piece past every
// claim; a piece a connection could not finish goes back to be taken first. Not thread-safe: the
// download holds its own lock around it.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace install {

// Bytes [first, end) of the package.
struct ByteSpan {
  std::uint64_t first = 0;
  std::uint64_t end = 0;

  bool operator==(const ByteSpan&) const = default;
};

class BodyPlan {
 public:
  // The body from `start` (the bytes kept from before end there) to `total`, in pieces of `piece`.
  BodyPlan(std::uint64_t start, std::uint64_t total, std::uint64_t piece);

  // How far the stream from the start may write, asked before each block that would reach
  // `end`: its claim grows by a piece while nobody has claimed the next one, or by a piece given
  // back just there. Less than `end` once the bytes after its claim belong to another connection.
  std::uint64_t StreamMayReach(std::uint64_t end);
  // The stream has stopped at `at`: what it claimed beyond goes back.
  void StreamStopped(std::uint64_t at);

  // The next span for a connection: one given back, else the next piece past every claim, or
  // with `toTheEnd` all that is left past them (for a connection left alone).
  std::optional<ByteSpan> Claim(bool toTheEnd = false);
  // A connection stopped short of the end of its span: `rest` goes back.
  void GiveBack(ByteSpan rest);

  // Bytes [first, end) are written.
  void Wrote(std::uint64_t first, std::uint64_t end);

  std::uint64_t Contiguous() const { return contiguous_; }
  std::uint64_t Total() const { return total_; }
  // Bytes that no connection has claimed yet, nor given back.
  std::uint64_t Unclaimed() const { return total_ - frontier_; }
  bool HasWork() const { return !givenBack_.empty() || frontier_ < total_; }
  bool Complete() const { return contiguous_ == total_; }

 private:
  const std::uint64_t total_;
  const std::uint64_t piece_;
  std::uint64_t streamEnd_;
  std::uint64_t frontier_;  // every byte before it is claimed, written or given back
  std::vector<ByteSpan> givenBack_;
  std::map<std::uint64_t, std::uint64_t> written_;  // beyond the contiguous start: first -> end
  std::uint64_t contiguous_;
};

}  // namespace install
