/*
 * Turns finish's 32 bytes into 64 lower-case hex digits, high nibble first (byte 0xA7 gives "a7");
 * failure gives empty.
 */
#include "platform/sha256.h"

namespace platform {

std::string Sha256::finishHex() {
  unsigned char digest[kSize];
  if (!finish(digest)) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

}  // namespace platform
