#pragma once
// A package's bytes for the download tests, another body for each seed, and the digest a
// configuration gives of them.
#include <cstddef>
#include <string>

#include "platform/sha256.h"

namespace package_bytes {

inline std::string Bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251 + seed * 7) & 0xFF);
  return bytes;
}

inline std::string Sha256Of(const std::string& bytes) {
  platform::Sha256 digest;
  digest.update(bytes.data(), bytes.size());
  return digest.finishHex();
}

}  // namespace package_bytes
