#include "install/package-layout.h"

#include <array>

namespace install {
namespace {

constexpr std::array<unsigned char, 6> kSignature = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

std::uint64_t LittleEndian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// The checksum the format uses (CRC-32, reflected, 0xEDB88320); the start header is 20 bytes, so
// no table is worth keeping.
std::uint32_t Crc32(const unsigned char* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

std::optional<StartHeader> ReadStartHeader(std::span<const unsigned char, kStartHeaderSize> bytes) {
  for (std::size_t i = 0; i < kSignature.size(); ++i) {
    if (bytes[i] != kSignature[i]) return std::nullopt;
  }
  // Bytes 6-7 are the format's version; 8-11 the checksum of the 20 bytes after it.
  if (Crc32(bytes.data() + 12, 20) != static_cast<std::uint32_t>(LittleEndian(bytes.data() + 8, 4))) {
    return std::nullopt;
  }
  return StartHeader{LittleEndian(bytes.data() + 12, 8), LittleEndian(bytes.data() + 20, 8)};
}

std::optional<HeaderRegion> HeaderRegionOf(const StartHeader& header, std::uint64_t total) {
  // Compared without sums, which a hostile header could make wrap around.
  if (header.nextHeaderSize == 0 || total < kStartHeaderSize) return std::nullopt;
  const std::uint64_t room = total - kStartHeaderSize;
  if (header.nextHeaderOffset > room || header.nextHeaderSize > room - header.nextHeaderOffset) return std::nullopt;
  const std::uint64_t start = kStartHeaderSize + header.nextHeaderOffset;
  return HeaderRegion{start, start + header.nextHeaderSize};
}

}  // namespace install
