#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string DigestInPieces(const std::string& bytes, std::size_t piece) {
  platform::Sha256 digest;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    digest.update(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  return digest.finishHex();
}

// The published test vectors, whole and in pieces of every kind of size: a digest made while a
// download arrives block by block must be the digest of the whole file.
TEST(Sha256, GivesThePublishedDigestsWhateverThePieces) {
  const struct {
    std::string bytes;
    const char* hex;
  } kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : kCases) {
    for (const std::size_t piece : {std::size_t{1} << 30, std::size_t{1}, std::size_t{63}, std::size_t{100'000}}) {
      if (piece == 1 && c.bytes.size() > 1000) continue;
      EXPECT_EQ(DigestInPieces(c.bytes, piece), c.hex) << c.bytes.size() << " bytes in pieces of " << piece;
    }
  }
}

}  // namespace
