/*
 * Checks an ECDSA P-256/SHA-256 signature with OpenSSL in three steps: read the PEM key and hold
 * it to the P-256 curve, require exactly one DER ECDSA structure, then let EVP_DigestVerify hash
 * and check the message. The verdict comes from the first step that fails.
 */
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

#include "platform/signature.h"

namespace platform {

namespace {

// Turns an OpenSSL free function into a deleter, so each unique_ptr below releases its object with
// the matching call on every return.
template <auto Free>
struct Freer {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using ContextPointer = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX_free>>;

KeyPointer ReadP256Key(std::string_view pem) {
  const std::unique_ptr<BIO, Freer<BIO_free>> source(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!source) return nullptr;
  KeyPointer key(PEM_read_bio_PUBKEY(source.get(), nullptr, nullptr, nullptr));
  if (!key || !EVP_PKEY_is_a(key.get(), "EC")) return nullptr;
  // Any other curve would verify its own signatures just as well; only the one we sign with counts.
  char curve[32] = {};
  if (EVP_PKEY_get_group_name(key.get(), curve, sizeof curve, nullptr) != 1 || std::string(curve) != "prime256v1") {
    return nullptr;
  }
  return key;
}

// Whether the bytes are one DER ECDSA signature and nothing after it.
bool IsDerSignature(std::string_view der) {
  const auto* next = reinterpret_cast<const unsigned char*>(der.data());
  const std::unique_ptr<ECDSA_SIG, Freer<ECDSA_SIG_free>> signature(
      d2i_ECDSA_SIG(nullptr, &next, static_cast<long>(der.size())));
  // d2i moves next past the bytes it parsed, so a valid signature followed by one extra byte
  // leaves next one short of the end and is refused.
  return signature && next == reinterpret_cast<const unsigned char*>(der.data()) + der.size();
}

}  // namespace

SignatureVerdict VerifyEcdsaP256Sha256(std::string_view publicKeyPem, std::string_view message,
                                       std::string_view derSignature) {
  const KeyPointer key = ReadP256Key(publicKeyPem);
  if (!key) return SignatureVerdict::kUnusableKey;
  if (!IsDerSignature(derSignature)) return SignatureVerdict::kDamaged;
  const ContextPointer context(EVP_MD_CTX_new());
  // A context that cannot be made or set up counts as a mismatch, not as a bad key.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
    return SignatureVerdict::kMismatch;
  }
  const int verified =
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(derSignature.data()), derSignature.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
  return verified == 1 ? SignatureVerdict::kValid : SignatureVerdict::kMismatch;
}

}  // namespace platform
