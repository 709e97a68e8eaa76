#pragma once
// The checksum of the 7z format's start header, for tests that write one.
#include <cstddef>
#include <cstdint>

namespace install_test {

inline std::uint32_t Crc32(const unsigned char* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

inline void PutLittleEndian(unsigned char* at, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Makes the start header's checksum match the 20 bytes it covers.
inline void SealStartHeader(unsigned char* header) { PutLittleEndian(header + 8, Crc32(header + 12, 20), 4); }

}  // namespace install_test
