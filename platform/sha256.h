#pragma once
// SHA-256 digests from the system's maintained implementation, fed piece by piece as the bytes
// come, so that a file is digested while it is written rather than read again afterwards.
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  // The digest of everything given so far, as 64 lower-case hexadecimal digits; empty when the
  // system could not digest, which matches no digest. Once only: the object is spent afterwards.
  std::string finishHex();

  static constexpr std::size_t kSize = 32;
  // The digest's bytes, or false when the system could not give them; also once only.
  bool finish(unsigned char (&digest)[kSize]);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
