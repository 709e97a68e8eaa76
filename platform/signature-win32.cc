#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <wincrypt.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/sha256.h"
#include "platform/signature.h"

namespace platform {

namespace {

constexpr std::size_t kCoordinateSize = 32;  // P-256

struct LocalFreer {
  void operator()(void* memory) const { ::LocalFree(memory); }
};
template <class T>
using LocalPointer = std::unique_ptr<T, LocalFreer>;

struct KeyDestroyer {
  void operator()(BCRYPT_KEY_HANDLE key) const { ::BCryptDestroyKey(key); }
};
using KeyPointer = std::unique_ptr<void, KeyDestroyer>;

// The structure the system decodes `der` into as `type`, in memory it allocated; null when the
// bytes are not that structure.
template <class T>
LocalPointer<T> Decode(LPCSTR type, const BYTE* der, DWORD size) {
  void* decoded = nullptr;
  DWORD decodedSize = 0;
  if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, type, der, size, CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded,
                             &decodedSize)) {
    return nullptr;
  }
  return LocalPointer<T>(static_cast<T*>(decoded));
}

// The key's algorithm is EC and its parameters name P-256: any other curve would verify its own
// signatures just as well, and only the one we sign with counts.
bool IsP256Key(const CERT_PUBLIC_KEY_INFO& info) {
  static constexpr BYTE kP256[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
  const CRYPT_OBJID_BLOB& curve = info.Algorithm.Parameters;
  return info.Algorithm.pszObjId != nullptr && std::string_view(info.Algorithm.pszObjId) == szOID_ECC_PUBLIC_KEY &&
         curve.cbData == sizeof kP256 && std::equal(kP256, kP256 + sizeof kP256, curve.pbData);
}

KeyPointer ImportP256Key(std::string_view pem) {
  DWORD size = 0;
  const auto length = static_cast<DWORD>(pem.size());
  if (!::CryptStringToBinaryA(pem.data(), length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    return nullptr;
  }
  std::vector<BYTE> der(size);
  if (!::CryptStringToBinaryA(pem.data(), length, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
    return nullptr;
  }
  const auto info = Decode<CERT_PUBLIC_KEY_INFO>(X509_PUBLIC_KEY_INFO, der.data(), size);
  BCRYPT_KEY_HANDLE key = nullptr;
  if (!info || !IsP256Key(*info) || !::CryptImportPublicKeyInfoEx2(X509_ASN_ENCODING, info.get(), 0, nullptr, &key)) {
    return nullptr;
  }
  return KeyPointer(key);
}

// One coordinate of the decoded signature (little-endian, its high zero bytes possibly gone, a
// sign byte possibly kept) as the 32 big-endian bytes CNG takes; false when it does not fit.
bool PutCoordinate(const CRYPT_UINT_BLOB& value, BYTE* out) {
  DWORD used = value.cbData;
  while (used > 0 && value.pbData[used - 1] == 0) --used;
  if (used > kCoordinateSize) return false;
  std::fill(out, out + kCoordinateSize, BYTE{0});
  std::reverse_copy(value.pbData, value.pbData + used, out + kCoordinateSize - used);
  return true;
}

// The system's decoder stops at the end of the structure and would take bytes after it; a
// signature of P-256 is one short-form SEQUENCE and nothing else.
bool IsOneSequence(std::string_view der) {
  return der.size() >= 2 && der[0] == 0x30 && static_cast<unsigned char>(der[1]) < 0x80 &&
         static_cast<std::size_t>(der[1]) + 2 == der.size();
}

}  // namespace

SignatureVerdict VerifyEcdsaP256Sha256(std::string_view publicKeyPem, std::string_view message,
                                       std::string_view derSignature) {
  const KeyPointer key = ImportP256Key(publicKeyPem);
  if (!key) return SignatureVerdict::kUnusableKey;
  if (!IsOneSequence(derSignature)) return SignatureVerdict::kDamaged;
  const auto signature = Decode<CERT_ECC_SIGNATURE>(
      X509_ECC_SIGNATURE, reinterpret_cast<const BYTE*>(derSignature.data()), static_cast<DWORD>(derSignature.size()));
  BYTE pair[2 * kCoordinateSize];
  if (!signature || !PutCoordinate(signature->r, pair) || !PutCoordinate(signature->s, pair + kCoordinateSize)) {
    return SignatureVerdict::kDamaged;
  }
  Sha256 digest;
  digest.update(message.data(), message.size());
  unsigned char hash[Sha256::kSize];
  if (!digest.finish(hash)) return SignatureVerdict::kMismatch;
  const NTSTATUS status = ::BCryptVerifySignature(key.get(), nullptr, hash, sizeof hash, pair, sizeof pair, 0);
  return BCRYPT_SUCCESS(status) ? SignatureVerdict::kValid : SignatureVerdict::kMismatch;
}

}  // namespace platform
