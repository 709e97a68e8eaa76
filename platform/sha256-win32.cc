#include "platform/sha256.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

namespace platform {

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool failed = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // The hash object's memory is left to the system (no buffer of our own), as Windows 7 allows.
  state_->failed =
      !BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(::BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() {
  if (state_->hash != nullptr) ::BCryptDestroyHash(state_->hash);
  if (state_->algorithm != nullptr) ::BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::update(const void* data, std::size_t size) {
  // The call takes at most a ULONG of bytes at once.
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  while (!state_->failed && size > 0) {
    const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    state_->failed = !BCRYPT_SUCCESS(::BCryptHashData(state_->hash, bytes, piece, 0));
    bytes += piece;
    size -= piece;
  }
}

bool Sha256::finish(unsigned char (&digest)[kSize]) {
  const bool finished = !state_->failed && BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash, digest, kSize, 0));
  state_->failed = true;
  return finished;
}

}  // namespace platform
