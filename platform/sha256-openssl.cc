/*
 * Digests through one OpenSSL EVP context made in the constructor; any failed step sets one flag,
 * after which updates do nothing and finish reports false.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

namespace platform {

struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
  bool failed = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  state_->failed = state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->context); }

void Sha256::update(const void* data, std::size_t size) {
  if (!state_->failed && EVP_DigestUpdate(state_->context, data, size) != 1) state_->failed = true;
}

bool Sha256::finish(unsigned char (&digest)[kSize]) {
  unsigned int length = 0;
  const bool finished = !state_->failed && EVP_DigestFinal_ex(state_->context, digest, &length) == 1 && length == kSize;
  // Marks the object spent, so a second finish also fails.
  state_->failed = true;
  return finished;
}

}  // namespace platform
