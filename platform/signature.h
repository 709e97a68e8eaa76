#pragma once
// Detached ECDSA signatures (P-256 over SHA-256, the DER form `openssl dgst -sign` writes) checked
// by the system's maintained cryptography, never by code of our own.
#include <string_view>

namespace platform {

enum class SignatureVerdict {
  kValid,
  kMismatch,     // well formed, but not made by this key over these bytes
  kDamaged,      // not a DER ECDSA signature at all
  kUnusableKey,  // not one P-256 public key in PEM ("-----BEGIN PUBLIC KEY-----")
};

// Whether `derSignature` was made over `message` by the private half of `publicKeyPem`.
SignatureVerdict VerifyEcdsaP256Sha256(std::string_view publicKeyPem, std::string_view message,
                                       std::string_view derSignature);

}  // namespace platform
