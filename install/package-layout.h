#pragma once
// Where a 7z package keeps its header. The package opens with a start header of fixed size that
// names the region, at the package's end, which lists its items; with that region in hand the
// archive can be opened before its body has arrived.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace install {

inline constexpr std::size_t kStartHeaderSize = 32;

// The header region: [start, end) of the package.
struct HeaderRegion {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// What the start header says, once its signature and its own checksum hold.
struct StartHeader {
  std::uint64_t nextHeaderOffset = 0;  // from the start header's end
  std::uint64_t nextHeaderSize = 0;
};

// Nothing when `bytes` are not a sound 7z start header (another format, a damaged one).
std::optional<StartHeader> ReadStartHeader(std::span<const unsigned char, kStartHeaderSize> bytes);

// The region the start header names in a package of `total` bytes; nothing when it is empty or
// does not lie within the package.
std::optional<HeaderRegion> HeaderRegionOf(const StartHeader& header, std::uint64_t total);

}  // namespace install
